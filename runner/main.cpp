#include "platform/engine/messenger.h"
#include "runner/app_library.h"
#include "runner/quit_signals.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

int fail(const QString& why) {
    std::fprintf(stderr, "RavlenChat: %s\n", why.toLocal8Bit().constData());
    return 1;
}

// Native popups are placed by screen position, which only X11 allows; under
// Wayland the program runs through XWayland. Without any display Qt would abort,
// so that case ends with a message instead.
bool choosePlatform() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return true;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!choosePlatform()) return fail(u"no display to open the window on (DISPLAY is not set)"_s);

    QApplication application(argc, argv);
    QApplication::setApplicationName(u"RavlenChat"_s);
    QApplication::setOrganizationName(u"Ravlen"_s);

    const QString libraryPath = QDir(QCoreApplication::applicationDirPath()).filePath(u"data/libapp.so"_s);
    QString whyNot;
    const auto library = AppLibrary::load(libraryPath, &whyNot);
    if (!library) return fail(whyNot);

    engine::InProcessMessenger messenger;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (const int code = library->start(arguments, messenger.guest()); code != 0) {
        fail(u"the application did not start (code %1)"_s.arg(code));
        return code;
    }

    quitOnTerminationSignals();
    const int code = QApplication::exec();
    library->stop();
    return code;
}
