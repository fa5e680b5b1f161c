/*
 * Holds the platform line shared by both tables and the factory that picks a table by the language
 * part of a locale name.
 */
#include "l10n/app_localizations.h"

#include "l10n/locales.h"
#include "l10n/plural.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

QString AppLocalizations::adminAppLine(const QString& platform, const QString& version) const {
    // An unlisted platform falls to the `other` entry's dash. There is no language branch here, so
    // English and Russian read alike.
    const QString word = l10n::select(platform, {
                                                    {u"android"_s, u"Android"_s},
                                                    {u"windows"_s, u"Windows"_s},
                                                    {u"ios"_s, u"iOS"_s},
                                                    {u"macos"_s, u"macOS"_s},
                                                    {u"linux"_s, u"Linux"_s},
                                                    {u"other"_s, u"—"_s},
                                                });
    return word + u' ' + version;
}

namespace app_localizations {

std::shared_ptr<const AppLocalizations> lookupAppLocalizations(const QString& locale) {
    // Only the language part is compared, so a locale name whose language is en or ru gets that
    // table.
    const QString language = LocaleTag::parse(locale).language;
    // Each call builds a new table; since a table holds nothing but its locale, the pointer may be
    // kept and shared.
    if (language == u"en") return std::make_shared<const AppLocalizationsEn>();
    if (language == u"ru") return std::make_shared<const AppLocalizationsRu>();
    // Any other language throws instead of falling back to English.
    const QString message = u"AppLocalizations.delegate failed to load unsupported locale \""_s + locale +
                            u"\". The tables hold English and Russian only."_s;
    throw std::invalid_argument(message.toStdString());
}

}  // namespace app_localizations
