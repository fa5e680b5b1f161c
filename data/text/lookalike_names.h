#pragma once

// Whether a name from a bridged network imitates the maker's own names. Shown
// names that do are marked with their network, so they cannot pass for the service.

#include <QString>

namespace telegram {

// The folded form of a text: lower-cased, compatibility forms (full-width, circled,
// mathematical letters) made plain, accents and everything but letters dropped, and
// Cyrillic and Greek letters that look Latin replaced by the Latin letter.
QString normalized(const QString& text);

// True when the folded name begins with a folded guarded name; false when it folds to nothing.
bool looksLikeRavlen(const QString& name);

}  // namespace telegram
