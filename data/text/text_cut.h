#pragma once

// Cutting texts by UTF-16 units without splitting a surrogate pair, and making
// texts safe to draw.

#include <QString>

namespace text_cut {

QString cutText(const QString& text, int limit);
// The first `count` characters (code points), drawable.
QString firstCharacters(const QString& text, int count = 1);
// Every lone surrogate unit replaced by U+FFFD.
QString drawable(const QString& text);

}  // namespace text_cut
