/*
 * Draws icons from the bundled icon font by writing the icon's name as text, which the font turns
 * into a glyph. Names ending in "_outlined" lose that suffix first. materialIcon paints through
 * paintMaterialIcon into a double-resolution transparent pixmap.
 */
#include "widgets/glyph_icons.h"

#include "theme/fonts.h"
#include "widgets/interface_scale.h"

#include <QPixmap>

namespace glyph_icons {

QString fontName(const QString& name) {
    QString plain = name;
    // Nine is the length of "_outlined": "home_outlined" becomes "home".
    if (plain.endsWith(u"_outlined")) plain.chop(9);
    return plain;
}

void paintMaterialIcon(QPainter& p, const QString& name, const QRectF& box, const QColor& color) {
    QFont font(fonts::kIconFamily.toString());
    font.setPixelSize(std::max(1, int(box.height() + 0.5)));
    // Stops Qt from taking missing glyphs from other fonts, which would draw the name's letters
    // instead.
    font.setStyleStrategy(QFont::NoFontMerging);
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, fontName(name));
    p.restore();
}

QIcon materialIcon(const QString& name, double size, const QColor& color) {
    const double logical = ui_scale::px(size);
    // Example: size 24 gives a 48×48 pixmap at ratio 2, i.e. 24 logical pixels.
    QPixmap pixmap(QSize(int(logical * 2 + 0.5), int(logical * 2 + 0.5)));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintMaterialIcon(p, name, QRectF(0, 0, logical, logical), color);
    p.end();
    return QIcon(pixmap);
}

}  // namespace glyph_icons
