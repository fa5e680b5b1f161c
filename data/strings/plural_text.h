#pragma once

// Choosing among the plural forms of a counted text by the language's plural rules.

#include "data/strings/ui_language.h"

#include <QString>

namespace plural_text {

enum class PluralForm { one, few, many, other };

// The one-form for exactly 1; otherwise the CLDR plural category of the language
// (English: other; Russian: one, few or many for whole numbers).
PluralForm formOf(UiLanguage language, qint64 count);

// The forms a counted text gives; a form left empty falls back to `other`.
struct Forms {
    QString one;
    QString other;
    QString few = {};
    QString many = {};
};

// The form of `forms` that `count` takes in `language`.
QString pick(UiLanguage language, qint64 count, const Forms& forms);

// The count in decimal digits followed by its form: "3 hours", "5 дней".
QString counted(UiLanguage language, qint64 count, const Forms& forms);

}  // namespace plural_text
