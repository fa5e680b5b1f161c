/*
 * Turns platform locale strings into tags and resolves a preferred-language list to English or
 * Russian. LocaleTag::parse normalises each system name, systemPreferredLocales collects them in
 * order, and appLocaleOf either takes a fixed setting or hands the list to appLocaleFor. That
 * function uses basicResolution when any entry's language is supported; otherwise it picks Russian
 * or English from the first entry alone.
 */
#include "l10n/locales.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

// Expects an already lower-cased code, as parse passes it; codes outside the table come back
// unchanged.
QString currentCode(QString language) {
    // The standard replacements of the language-subtag registry for retired codes.
    static const QList<std::pair<QString, QString>> retired = {
        {u"iw"_s, u"he"_s}, {u"in"_s, u"id"_s},  {u"ji"_s, u"yi"_s}, {u"jw"_s, u"jv"_s},
        {u"mo"_s, u"ro"_s}, {u"tl"_s, u"fil"_s}, {u"sh"_s, u"sr"_s},
    };
    for (const auto& [old, now] : retired)
        if (language == old) return now;
    return language;
}

bool supportedLanguage(const QString& language) {
    for (const auto& l : locales::supportedAppLocales())
        if (l.language == language) return true;
    return false;
}

LocaleTag languageTag(const QString& language) {
    return LocaleTag{language, {}, {}};
}

// The basic resolution of a preferred list against the two language-only supported locales.
LocaleTag basicResolution(const QList<LocaleTag>& preferred) {
    // A supported entry with a script or region is held for one step, and the next entry wins only
    // if it is a supported language-only tag. Example: [de, ru-RU, en] holds ru at ru-RU and
    // returns en. [ru-RU, ru-BY] returns ru. [ru-RU, en] returns ru at once, since the first entry
    // is not followed by another ru entry.
    std::optional<LocaleTag> matched;
    for (qsizetype i = 0; i < preferred.size(); ++i) {
        const LocaleTag& p = preferred[i];
        if (p.languageOnly() && supportedLanguage(p.language)) return languageTag(p.language);
        if (matched) return *matched;
        if (supportedLanguage(p.language)) {
            matched = languageTag(p.language);
            const bool nextSameLanguage = i + 1 < preferred.size() && preferred[i + 1].language == p.language;
            if (i == 0 && !nextSameLanguage) return *matched;
        }
    }
    // Without a match, which happens only when no entry is supported, the result is the head of
    // the supported list, English.
    return matched.value_or(locales::supportedAppLocales().first());
}

}  // namespace

QString LocaleTag::name() const {
    QString out = language;
    if (!script.isEmpty()) out += u'-' + script;
    if (!region.isEmpty()) out += u'-' + region;
    return out;
}

LocaleTag LocaleTag::parse(const QString& text) {
    // Drops any encoding or modifier suffix, so de_DE.UTF-8 becomes de-DE; input that leaves no
    // parts yields a tag with every field empty.
    QString t = text.section(u'.', 0, 0).section(u'@', 0, 0);
    t.replace(u'_', u'-');
    const QStringList parts = t.split(u'-', Qt::SkipEmptyParts);
    LocaleTag tag;
    if (parts.isEmpty()) return tag;
    tag.language = currentCode(parts[0].toLower());
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& p = parts[i];
        // A four-letter part counts as a script only before any script or region and is
        // title-cased. A region is two letters, or three starting with a digit, upper-cased, and
        // only the first counts. Other parts are ignored.
        if (p.size() == 4 && tag.script.isEmpty() && tag.region.isEmpty())
            tag.script = p.left(1).toUpper() + p.mid(1).toLower();
        else if ((p.size() == 2 || (p.size() == 3 && p.at(0).isDigit())) && tag.region.isEmpty())
            tag.region = p.toUpper();
    }
    return tag;
}

namespace locales {

const QList<LocaleTag>& supportedAppLocales() {
    static const QList<LocaleTag> list = [] {
        QList<LocaleTag> out{languageTag(u"en"_s)};
        // en is skipped because it already heads the list, which keeps English first.
        for (const QString& code : {u"en"_s, u"ru"_s})
            if (code != u"en") out.append(languageTag(code));
        return out;
    }();
    return list;
}

const QStringList& russianFallbackLanguages() {
    static const QStringList list{u"uk"_s, u"be"_s, u"kk"_s, u"ky"_s, u"uz"_s, u"hy"_s, u"az"_s, u"ka"_s, u"tg"_s};
    return list;
}

LocaleTag appLocaleFor(const std::optional<QList<LocaleTag>>& preferredList) {
    const QList<LocaleTag> preferred = preferredList.value_or(QList<LocaleTag>{});
    for (const auto& p : preferred)
        if (supportedLanguage(p.language)) return basicResolution(preferred);
    if (preferred.isEmpty()) return languageTag(u"en"_s);
    // Only the first preferred language decides the fallback.
    return languageTag(russianFallbackLanguages().contains(preferred.first().language) ? u"ru"_s : u"en"_s);
}

LocaleTag resolveAppLocale(const std::optional<QList<LocaleTag>>& preferred, const QList<LocaleTag>&) {
    return appLocaleFor(preferred);
}

QList<LocaleTag> systemPreferredLocales() {
    QList<LocaleTag> out;
    for (const QString& name : QLocale::system().uiLanguages()) {
        const LocaleTag tag = LocaleTag::parse(name);
        // Keeps the platform's order and drops names without a language and repeated tags.
        if (!tag.language.isEmpty() && !out.contains(tag)) out.append(tag);
    }
    return out;
}

LocaleTag appLocaleOf(AppLanguage setting, const std::optional<QList<LocaleTag>>& preferred) {
    switch (setting) {
    // A one-entry list holding a supported language-only tag resolves to that tag, so a fixed
    // setting ignores the system list.
    case AppLanguage::en: return resolveAppLocale(QList<LocaleTag>{languageTag(u"en"_s)}, supportedAppLocales());
    case AppLanguage::ru: return resolveAppLocale(QList<LocaleTag>{languageTag(u"ru"_s)}, supportedAppLocales());
    case AppLanguage::system: break;
    }
    return appLocaleFor(preferred);
}

}  // namespace locales
