#pragma once

// The language of the system's own texts: every display text exists in English and Russian.

#include <QString>

enum class UiLanguage { english, russian };

namespace ui_language {

// Russian for a locale code of Russian ("ru", "ru_RU", "ru-RU"), else English.
UiLanguage ofLocale(const QString& code);

} // namespace ui_language
