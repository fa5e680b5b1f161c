#pragma once

// The text table in force over a view and its subtree, and the host that keeps it in
// step with the language setting and the system's preferred languages. A change of table
// sends QEvent::LanguageChange to every widget of the subtree, which then takes its texts
// again; the toolkit's own texts follow through its translations.

#include "data/stores/app_settings.h"
#include "l10n/app_localizations.h"
#include "l10n/locales.h"
#include "platform/providers/container.h"

#include <QObject>
#include <QPointer>
#include <QTranslator>
#include <QWidget>

#include <functional>
#include <memory>

class LocalizationScope final : public QObject {
    Q_OBJECT

public:
    static LocalizationScope* of(QWidget* view);
    static const LocalizationScope* nearest(const QWidget* view);

    const AppLocalizations& table() const { return *table_; }
    std::shared_ptr<const AppLocalizations> shared() const { return table_; }
    // A table of the same locale as the current one is kept (never reloaded).
    void setTable(std::shared_ptr<const AppLocalizations> table);

Q_SIGNALS:
    void changed();

private:
    explicit LocalizationScope(QWidget* view);

    QPointer<QWidget> view_;
    std::shared_ptr<const AppLocalizations> table_;
};

namespace l10n {

// The table of the nearest scope at or above the view. Under the root views there is
// always one; asking outside of one throws std::logic_error.
const AppLocalizations& of(const QWidget* view);

// The inline choice: the Russian form exactly when the table is the Russian one.
inline QString choose(const AppLocalizations& table, const QString& english, const QString& russian) {
    return table.isRussian() ? russian : english;
}
inline QString choose(const QWidget* view, const QString& english, const QString& russian) {
    return choose(of(view), english, russian);
}

// The table for the stored setting, where no view is at hand (notifications, push reader).
std::shared_ptr<const AppLocalizations> tableFor(AppLanguage setting);

}  // namespace l10n

class LanguageHost final : public QObject {
    Q_OBJECT

public:
    struct Links {
        std::function<QList<LocaleTag>()> preferred = locales::systemPreferredLocales;
        // Installs the toolkit's own translations for the language; false leaves them out.
        bool toolkitTexts = true;
    };

    LanguageHost(QWidget* root, AppLanguage setting, Links links);
    LanguageHost(QWidget* root, AppLanguage setting) : LanguageHost(root, setting, Links{}) {}
    ~LanguageHost() override;

    void follow(prov::Container& container);
    void settingChanged(AppLanguage setting);
    // Resolves again, e.g. after the system reported a new preferred list.
    void recheck();

    const LocaleTag& locale() const { return locale_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyToolkitTexts();

    QPointer<QWidget> root_;
    AppLanguage setting_;
    Links links_;
    LocaleTag locale_;
    std::unique_ptr<QTranslator> toolkit_;
    prov::Listening listening_;
};
