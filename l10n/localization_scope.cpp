/*
 * Keeps a shared text table attached to a widget subtree and swaps it when the resolved language
 * changes. LanguageHost resolves its setting against the preferred list from its Links, and
 * installs the Qt base translator for non-English languages. It then passes the looked-up table to
 * the scope of its root widget, which retunes the root's QLocale and notifies the subtree. Views
 * find their table by walking up to the nearest scope that holds one.
 */
#include "l10n/localization_scope.h"

#include "data/providers/settings_controller.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>

#include <stdexcept>

using namespace Qt::StringLiterals;

LocalizationScope::LocalizationScope(QWidget* view) : QObject(view), view_(view) {
    setObjectName(u"localization-scope"_s);
}

LocalizationScope* LocalizationScope::of(QWidget* view) {
    // Only direct children are searched, so a scope of a descendant widget is never reused for
    // this view.
    if (auto* scope = view->findChild<LocalizationScope*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
    return new LocalizationScope(view);
}

const LocalizationScope* LocalizationScope::nearest(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        const auto* scope = w->findChild<LocalizationScope*>(QString(), Qt::FindDirectChildrenOnly);
        // Scopes without a table yet are skipped, so lookups fall through to an ancestor.
        if (scope && scope->table_) return scope;
    }
    return nullptr;
}

void LocalizationScope::setTable(std::shared_ptr<const AppLocalizations> table) {
    // A null table or one with the same locale name is ignored, so repeated rechecks send no
    // events and emit nothing.
    if (!table || (table_ && table_->localeName() == table->localeName())) return;
    table_ = std::move(table);
    if (view_) {
        view_->setLocale(QLocale(table_->isRussian() ? QLocale::Russian : QLocale::English));
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(view_, &change);
        for (QWidget* w : view_->findChildren<QWidget*>()) QCoreApplication::sendEvent(w, &change);
    }
    Q_EMIT changed();
}

namespace l10n {

const AppLocalizations& of(const QWidget* view) {
    const LocalizationScope* scope = LocalizationScope::nearest(view);
    if (!scope) throw std::logic_error("no text table above this view");
    return scope->table();
}

std::shared_ptr<const AppLocalizations> tableFor(AppLanguage setting) {
    // Resolves against the system list directly, not through any LanguageHost's Links.
    return app_localizations::lookupAppLocalizations(
        locales::appLocaleOf(setting, locales::systemPreferredLocales()).name());
}

}  // namespace l10n

LanguageHost::LanguageHost(QWidget* root, AppLanguage setting, Links links)
    : root_(root), setting_(setting), links_(std::move(links)) {
    recheck();
    if (qApp) qApp->installEventFilter(this);
}

LanguageHost::~LanguageHost() {
    if (qApp) qApp->removeEventFilter(this);
    if (toolkit_) QCoreApplication::removeTranslator(toolkit_.get());
}

void LanguageHost::follow(prov::Container& container) {
    // Applies the stored setting at once, then reacts only to changes of the language field.
    settingChanged(container.read(app_settings::settingsProvider).language);
    listening_ =
        container.listen(app_settings::settingsProvider.select([](const AppSettings& s) { return s.language; }),
                         [this](AppLanguage language) { settingChanged(language); });
}

void LanguageHost::settingChanged(AppLanguage setting) {
    setting_ = setting;
    recheck();
}

void LanguageHost::recheck() {
    const LocaleTag next = locales::appLocaleOf(setting_, links_.preferred());
    const bool changed = next != locale_;
    // locale_ starts as an empty tag and resolution yields en or ru, so the first recheck always
    // applies toolkit texts.
    locale_ = next;
    if (changed) applyToolkitTexts();
    // Runs on every recheck; setTable drops the table when its locale name is unchanged.
    if (root_) LocalizationScope::of(root_)->setTable(app_localizations::lookupAppLocalizations(locale_.name()));
}

void LanguageHost::applyToolkitTexts() {
    if (!links_.toolkitTexts) return;
    if (toolkit_) {
        // The previous translator is removed before it is destroyed and before a new one loads.
        QCoreApplication::removeTranslator(toolkit_.get());
        toolkit_.reset();
    }
    if (locale_.language == u"en") return;  // the toolkit's texts are English already
    auto translator = std::make_unique<QTranslator>();
    // If loading fails, no toolkit translator stays installed and the toolkit's texts stay
    // English.
    if (translator->load(u"qtbase_"_s + locale_.language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        toolkit_ = std::move(translator);
    }
}

bool LanguageHost::eventFilter(QObject* watched, QEvent* event) {
    // The system's languages changed while the setting follows them.
    if (watched == qApp && event->type() == QEvent::LocaleChange && setting_ == AppLanguage::system) recheck();
    return QObject::eventFilter(watched, event);
}
