/*
 * Maps a locale code to a UI language by its part before the first "_" or "-", ignoring case.
 */
#include "data/strings/ui_language.h"

using namespace Qt::StringLiterals;

namespace ui_language {

UiLanguage ofLocale(const QString& code) {
    const auto language = code.section(u'_', 0, 0).section(u'-', 0, 0);
    return language.compare(u"ru"_s, Qt::CaseInsensitive) == 0 ? UiLanguage::russian : UiLanguage::english;
}

}  // namespace ui_language
