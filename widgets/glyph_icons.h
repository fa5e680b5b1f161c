#pragma once

// The Material Design icons of the bundled icon font, named by their names (the font's
// ligatures): drawn into a square or made into an icon for stock buttons.

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QString>

namespace glyph_icons {

// The font's name of an icon: the outlined variants the font lacks fall back to the plain one.
QString fontName(const QString& name);

// Draws the icon filling the square `box` in `color`.
void paintMaterialIcon(QPainter& p, const QString& name, const QRectF& box, const QColor& color);

// An icon of `size` logical pixels (drawn at twice the pixels for sharp scaling).
QIcon materialIcon(const QString& name, double size, const QColor& color);

}  // namespace glyph_icons
