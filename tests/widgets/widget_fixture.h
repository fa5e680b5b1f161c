#pragma once

// Views under a theme and a text table, as the root view places them.

#include "data/stores/app_settings.h"
#include "l10n/localization_scope.h"
#include "theme/fonts.h"
#include "theme/theme_scope.h"

#include <QWidget>

namespace widgettest {

inline void loadFonts() {
    static const bool loaded = [] {
        fonts::loadAppFonts(QStringLiteral(RAVLEN_BUILD_DIR "/data/fonts"));
        return true;
    }();
    (void)loaded;
}

inline ThemeData themeOf(bool dark) {
    return dark ? theme::darkTheme(true) : theme::lightTheme(true);
}

// A root under the desktop theme of that brightness and the table of that language.
inline void place(QWidget* root, bool dark = false, AppLanguage language = AppLanguage::en) {
    loadFonts();
    ThemeScope::of(root)->setTheme(themeOf(dark));
    LocalizationScope::of(root)->setTable(l10n::tableFor(language));
}

}  // namespace widgettest
