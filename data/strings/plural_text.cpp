/*
 * Maps a count to a plural category with the ICU plural rules of English or Russian, then picks
 * the matching text from a Forms set. formOf does the mapping. pick calls formOf and falls back to
 * the other form when the chosen form is empty. counted puts the decimal count in front of pick's
 * result. The rule objects are built lazily, once per language, and every later call shares them.
 */
#include "data/strings/plural_text.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace plural_text {
namespace {

std::unique_ptr<icu::PluralRules> rulesFor(const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(locale), status));
    // On failure the result is null, and formOf then answers other for every count except 1.
    if (U_FAILURE(status)) return nullptr;
    return rules;
}

const icu::PluralRules* rulesOf(UiLanguage language) {
    // Built once per language; PluralRules::select is const and may be shared.
    static const auto english = rulesFor("en");
    static const auto russian = rulesFor("ru");
    return ui_language::choose(language, english.get(), russian.get());
}

}  // namespace

PluralForm formOf(UiLanguage language, qint64 count) {
    // Exactly 1 returns one before ICU is asked, so this holds even when the rules failed to load.
    if (count == 1) return PluralForm::one;
    const auto* rules = rulesOf(language);
    if (!rules) return PluralForm::other;
    const icu::UnicodeString keyword = rules->select(static_cast<double>(count));
    if (keyword == icu::UnicodeString(u"one")) return PluralForm::one;
    if (keyword == icu::UnicodeString(u"few")) return PluralForm::few;
    if (keyword == icu::UnicodeString(u"many")) return PluralForm::many;
    return PluralForm::other;
}

QString pick(UiLanguage language, qint64 count, const Forms& forms) {
    const QString* chosen = &forms.other;
    switch (formOf(language, count)) {
    case PluralForm::one: chosen = &forms.one; break;
    case PluralForm::few: chosen = &forms.few; break;
    case PluralForm::many: chosen = &forms.many; break;
    case PluralForm::other: break;
    }
    return chosen->isEmpty() ? forms.other : *chosen;
}

QString counted(UiLanguage language, qint64 count, const Forms& forms) {
    return QString::number(count) + pick(language, count, forms);
}

}  // namespace plural_text
