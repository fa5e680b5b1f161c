#pragma once

// The fonts the program brings along in its data/fonts folder (copied there at build
// time): Open Sans, Roboto, Noto Color Emoji and the Material icons.

#include <QString>
#include <QStringList>

namespace fonts {

// data/fonts beside the program.
QString programFontsFolder();

// Registers every font file of the folder with the application and makes the emoji
// family the text styles fall back to an alias of the colour emoji font. Answers the
// families registered; empty when the folder holds none.
QStringList loadAppFonts(const QString& folder = programFontsFolder());

// The family of the Material icons, whose glyphs are named by ligatures ("search", "close").
inline constexpr QStringView kIconFamily = u"Material Icons";

}  // namespace fonts
