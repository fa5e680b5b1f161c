/*
 * Keeps one process-wide AppLinks that forwards app links from the command line and reports each
 * return of the application to the front. The instance is made on the first call to shared() and
 * follows the application's state signal.
 */
#include "app/app_links.h"

#include <QGuiApplication>

AppLinks::AppLinks() = default;
AppLinks::~AppLinks() = default;

AppLinks& AppLinks::shared() {
    // Made once and never deleted. Without a QGuiApplication, active_ stays true and resumed never
    // fires.
    static AppLinks* links = [] {
        auto* made = new AppLinks();
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            made->active_ = app->applicationState() == Qt::ApplicationActive;
            QObject::connect(app, &QGuiApplication::applicationStateChanged, made,
                             [made](Qt::ApplicationState state) { made->noteActive(state == Qt::ApplicationActive); });
        }
        return made;
    }();
    return *links;
}

bool AppLinks::isAppLink(const QString& argument) {
    // The scheme must be followed directly by ':'. The comparison is case-sensitive.
    return argument.startsWith(scheme) && argument.mid(scheme.size()).startsWith(u':');
}

void AppLinks::takeCommandLine(const QStringList& arguments) {
    for (const auto& argument : arguments)
        if (isAppLink(argument)) links_.add(argument);
}

void AppLinks::noteActive(bool active) {
    // Fires only on an inactive-to-active change, not on repeated active reports.
    const bool wasActive = std::exchange(active_, active);
    if (active && !wasActive) resumed_.add(true);
}
