#pragma once

// Which language the application speaks: the setting, or the system's preferred locales
// resolved against English and Russian.

#include "data/stores/app_settings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A locale as the system names it: language, optional script and region. Deprecated
// language codes read as their current ones ("iw" as "he").
struct LocaleTag {
    QString language;
    QString script;
    QString region;

    bool operator==(const LocaleTag&) const = default;
    bool languageOnly() const { return script.isEmpty() && region.isEmpty(); }
    QString name() const;  // "en", "de-DE", "sr-Latn-RS"

    // "de-DE", "de_DE", "de_DE.UTF-8", "sr-Latn-RS", "uk".
    static LocaleTag parse(const QString& text);
};

namespace locales {

// English, then Russian: English first makes it the fallback of every resolution.
const QList<LocaleTag>& supportedAppLocales();

// The languages whose speakers get Russian when their list holds neither English nor Russian.
const QStringList& russianFallbackLanguages();

// The application locale for the system's preferred list (absent counts as empty): always
// language-only, English or Russian.
LocaleTag appLocaleFor(const std::optional<QList<LocaleTag>>& preferred);

// The resolution of the root views: ignores the supported list.
LocaleTag resolveAppLocale(const std::optional<QList<LocaleTag>>& preferred, const QList<LocaleTag>& supported);

// The system's preferred list as the platform reports it.
QList<LocaleTag> systemPreferredLocales();

// The language in force: the setting when fixed, else the system's list resolved.
LocaleTag appLocaleOf(AppLanguage setting, const std::optional<QList<LocaleTag>>& preferred);

}  // namespace locales
