/*
 * Records the language found for each chat, and gives a language code's name in English or Russian
 * by looking it up in a fixed table.
 */
#include "data/strings/chat_languages.h"

#include "data/strings/ui_language.h"

#include <QHash>

using namespace Qt::StringLiterals;

// value() gives an empty string for an unknown chat, so contains() is needed to tell an unknown
// chat apart from one stored with an empty code. The state is only set when something changes.
void ChatLanguages::found(const QString& chatId, const QString& languageCode) {
    if (state().value(chatId) == languageCode && state().contains(chatId)) return;
    auto next = state();
    next.insert(chatId, languageCode);
    setState(std::move(next));
}

namespace languages {
namespace {

struct Names {
    const char16_t* code;
    const char16_t* english;
    const char16_t* russian;
};

// lookUp returns the first match, so order matters only for repeated codes. "he" and "iw" both
// give Hebrew, and "zh-TW" is matched exactly before any base-code lookup.
const Names table[] = {
    {u"en", u"English", u"Английский"},
    {u"ru", u"Russian", u"Русский"},
    {u"uk", u"Ukrainian", u"Украинский"},
    {u"de", u"German", u"Немецкий"},
    {u"fr", u"French", u"Французский"},
    {u"es", u"Spanish", u"Испанский"},
    {u"it", u"Italian", u"Итальянский"},
    {u"pt", u"Portuguese", u"Португальский"},
    {u"tr", u"Turkish", u"Турецкий"},
    {u"pl", u"Polish", u"Польский"},
    {u"cs", u"Czech", u"Чешский"},
    {u"sr", u"Serbian", u"Сербский"},
    {u"kk", u"Kazakh", u"Казахский"},
    {u"uz", u"Uzbek", u"Узбекский"},
    {u"az", u"Azerbaijani", u"Азербайджанский"},
    {u"hy", u"Armenian", u"Армянский"},
    {u"ka", u"Georgian", u"Грузинский"},
    {u"he", u"Hebrew", u"Иврит"},
    {u"iw", u"Hebrew", u"Иврит"},
    {u"ar", u"Arabic", u"Арабский"},
    {u"zh-CN", u"Chinese", u"Китайский"},
    {u"zh", u"Chinese", u"Китайский"},
    {u"zh-TW", u"Chinese (Traditional)", u"Китайский (традиционный)"},
    {u"ja", u"Japanese", u"Японский"},
    {u"ko", u"Korean", u"Корейский"},
    {u"hi", u"Hindi", u"Хинди"},
    {u"vi", u"Vietnamese", u"Вьетнамский"},
    {u"th", u"Thai", u"Тайский"},
    {u"id", u"Indonesian", u"Индонезийский"},
    {u"nl", u"Dutch", u"Нидерландский"},
    {u"sv", u"Swedish", u"Шведский"},
    {u"fi", u"Finnish", u"Финский"},
    {u"el", u"Greek", u"Греческий"},
    {u"ro", u"Romanian", u"Румынский"},
    {u"hu", u"Hungarian", u"Венгерский"},
    {u"bg", u"Bulgarian", u"Болгарский"},
    {u"be", u"Belarusian", u"Белорусский"},
    {u"da", u"Danish", u"Датский"},
    {u"no", u"Norwegian", u"Норвежский"},
    {u"lt", u"Lithuanian", u"Литовский"},
    {u"lv", u"Latvian", u"Латышский"},
    {u"et", u"Estonian", u"Эстонский"},
    {u"sk", u"Slovak", u"Словацкий"},
    {u"sl", u"Slovenian", u"Словенский"},
    {u"hr", u"Croatian", u"Хорватский"},
    {u"ky", u"Kyrgyz", u"Киргизский"},
    {u"tg", u"Tajik", u"Таджикский"},
    {u"tk", u"Turkmen", u"Туркменский"},
    {u"mn", u"Mongolian", u"Монгольский"},
    {u"fa", u"Persian", u"Персидский"},
    {u"ms", u"Malay", u"Малайский"},
    {u"tl", u"Filipino", u"Тагальский"},
    {u"ca", u"Catalan", u"Каталанский"},
    {u"la", u"Latin", u"Латынь"},
};

// The search is linear and compares the whole code with case, so "EN" does not match "en".
const Names* lookUp(const QString& code) {
    for (const auto& n : table)
        if (code == QStringView(n.code)) return &n;
    return nullptr;
}

}  // namespace

// An exact match is tried first, then the part before the first "-". For example, "pt-BR" falls
// back to "pt" and gives Portuguese. A code found neither way is returned in upper case, so
// "xx-yy" gives "XX-YY".
QString languageName(const QString& interfaceLanguage, const QString& code) {
    // Only the bare code: "ru_RU" is not an interface language here.
    const UiLanguage language = interfaceLanguage == u"ru"_s ? UiLanguage::russian : UiLanguage::english;
    const Names* found = lookUp(code);
    if (!found) found = lookUp(code.section(u'-', 0, 0));
    if (!found) return code.toUpper();
    return QString::fromUtf16(ui_language::choose(language, found->english, found->russian));
}

// For example, a locale named "ru_RU" gives "ru" and so the Russian names.
QString languageName(const QLocale& interfaceLocale, const QString& code) {
    // The language part of the locale's name ("ru_RU" -> "ru").
    return languageName(interfaceLocale.name().section(u'_', 0, 0), code);
}

}  // namespace languages
