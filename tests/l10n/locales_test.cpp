/*
 * Checks how a list of preferred locale tags becomes the app locale, which is one of the two
 * supported locales, en and ru, and how LocaleTag parses tag text. The tags helper runs each C
 * string through LocaleTag::parse, so every case goes through the same parser that system input
 * would. The tables pin the rules: English when it is listed or nothing matches, Russian for
 * Russian or for a fallback language in first place, and a fixed setting that overrides the system
 * list.
 */
#include "l10n/locales.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Parses each name in order; an empty initializer list gives an empty QList, which the first case
// relies on.
QList<LocaleTag> tags(std::initializer_list<const char*> names) {
    QList<LocaleTag> out;
    for (const char* n : names) out.append(LocaleTag::parse(QString::fromLatin1(n)));
    return out;
}

}  // namespace

TEST(AppLocale, ThePreferredListResolvesToEnglishOrRussian) {
    struct Case {
        std::initializer_list<const char*> preferred;
        const char* expected;
        const char* why;
    };
    // Each case's why is streamed into the failure message, so a broken rule is named. For
    // example, de-DE then uk-UA gives en, because a fallback language counts only in first place.
    const Case cases[] = {
        {{}, "en", "empty list"},
        {{"uk-UA"}, "ru", "a fallback language first"},
        {{"de-DE", "uk-UA"}, "en", "only the first language counts for the fallback"},
        {{"uk-UA", "en-US"}, "en", "English in the list beats the fallback"},
        {{"fr-FR", "ru-RU"}, "ru", "a later match by language"},
        {{"de-DE", "ru-RU", "en"}, "en", "a language-only entry beats an earlier match by language"},
        {{"ru-RU", "en"}, "ru", "a first match stands when the next entry has another language"},
        {{"en-GB", "ru"}, "en", "the first entry matched, the next has another language"},
        {{"ru-RU", "ru-UA", "en"}, "ru", "the next entry has the same language: the match waits and then wins"},
        {{"ka_GE.UTF-8"}, "ru", "system locale names"},
        {{"ky-KG", "pl"}, "ru", "the fallback set"},
        {{"pl-PL"}, "en", "anything else"},
        {{"zh-Hans-CN", "ru"}, "ru", "a script is no language-only entry"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(locales::appLocaleFor(tags(c.preferred)).name(), QString::fromLatin1(c.expected)) << c.why;
    // No list at all, given as nullopt, also gives en.
    EXPECT_EQ(locales::appLocaleFor(std::nullopt).name(), u"en"_s);
}

TEST(AppLocale, TheSettingFixesTheLanguageOrFollowsTheSystem) {
    struct Case {
        AppLanguage setting;
        std::initializer_list<const char*> system;
        const char* expected;
    };
    // A fixed setting wins over any system list; system follows the list, so be-BY goes to ru
    // through the fallback set.
    const Case cases[] = {
        {AppLanguage::ru, {"en-US"}, "ru"},
        {AppLanguage::en, {"ru-RU"}, "en"},
        {AppLanguage::system, {"en-US"}, "en"},
        {AppLanguage::system, {"be-BY"}, "ru"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(locales::appLocaleOf(c.setting, tags(c.system)).name(), QString::fromLatin1(c.expected));
}

TEST(AppLocale, SupportedLocalesPutEnglishFirst) {
    // Order matters: en must come first.
    EXPECT_EQ(locales::supportedAppLocales(), tags({"en", "ru"}));
}

TEST(LocaleTag, ParsesSystemNamesAndRetiredCodes) {
    struct Case {
        const char* text;
        LocaleTag tag;
    };
    // Worked cases: the underscore form loses its encoding suffix, a script is kept, iw becomes
    // he, a numeric region stays, and an upper-case language is lowered.
    const Case cases[] = {
        {"de_DE.UTF-8", {u"de"_s, {}, u"DE"_s}},
        {"sr-Latn-RS", {u"sr"_s, u"Latn"_s, u"RS"_s}},
        {"iw-IL", {u"he"_s, {}, u"IL"_s}},
        {"es-419", {u"es"_s, {}, u"419"_s}},
        {"UK", {u"uk"_s, {}, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(LocaleTag::parse(QString::fromLatin1(c.text)), c.tag) << c.text;
}
