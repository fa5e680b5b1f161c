#pragma once

// The language of the system's own texts: every display text exists in English and Russian.

#include <QString>

#include <type_traits>
#include <utility>

enum class UiLanguage { english, russian };

namespace ui_language {

// Russian for a locale code of Russian ("ru", "ru_RU", "ru-RU"), else English.
UiLanguage ofLocale(const QString& code);

// The one way a display text is chosen: the English or the Russian one of a pair.
inline QString choose(UiLanguage language, QString english, QString russian) {
    return language == UiLanguage::russian ? std::move(russian) : std::move(english);
}

// The same for what goes with a text (plural forms, a locale name). Texts themselves
// take the overload above, so an unfinished string expression is never kept.
template <typename Other>
requires(!std::is_convertible_v<Other, QString>) Other choose(UiLanguage language, Other english, Other russian) {
    return language == UiLanguage::russian ? std::move(russian) : std::move(english);
}

}  // namespace ui_language
