/*
 * Paints avatar shapes onto a caller's QPainter. Each painting function saves the painter, turns
 * on antialiasing, draws and restores, so the caller's pen, brush and clip come back unchanged.
 * The placeholder and kind circles pick a theme gradient through wrapIndex and stretch it over the
 * box with gradientBrush. The Saved sign strokes bookmarkPath over a fixed two-colour vertical
 * fill. Most sizes follow the box; the dot's border and the desktop dot box go through
 * ui_scale::px instead.
 */
#include "widgets/avatar_painters.h"

#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"
#include "widgets/text_layout.h"

#include <QLinearGradient>

#include <cmath>

namespace avatar_paint {

// The gradient's begin and end are fractions of the box: begin (0,0) and end (1,1) on a box at
// (10,10) of side 40 run from (10,10) to (50,50).
QBrush gradientBrush(const LinearGradient& g, const QRectF& box) {
    // One colour gives a solid brush with no gradient.
    if (g.colors.size() == 1) return g.colors.front();
    QLinearGradient brush(box.left() + g.begin.x() * box.width(), box.top() + g.begin.y() * box.height(),
                          box.left() + g.end.x() * box.width(), box.top() + g.end.y() * box.height());
    // Stops are spread evenly, so three colours sit at 0, 0.5 and 1.
    for (int i = 0; i < g.colors.size(); ++i)
        brush.setColorAt(g.colors.size() == 1 ? 0 : double(i) / (g.colors.size() - 1), g.colors[i]);
    return brush;
}

int wrapIndex(int index, int n) {
    // C++ % keeps the dividend's sign, so -1 % 7 is -1; adding n and taking % again gives 6. n ≤ 0
    // answers 0 rather than dividing by zero.
    return n <= 0 ? 0 : ((index % n) + n) % n;
}

void placeholder(QPainter& p, const QRectF& box, const RavlenColors& colors, const TextStyle& initialsStyle, int index,
                 const QString& initials) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Without gradients the circle is filled with whatever brush the painter already has.
    if (!colors.avatarGradients.isEmpty())
        p.setBrush(gradientBrush(colors.avatarGradients[wrapIndex(index, int(colors.avatarGradients.size()))], box));
    p.drawEllipse(box);
    TextStyle style = initialsStyle;
    // A box 40 wide gives initials of size 14.
    style.size = 0.35 * box.width();
    p.setFont(style.font());
    // The style's own colour wins; onAccent is used only when the style has none.
    p.setPen(style.color.value_or(colors.onAccent));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, initials);
    p.restore();
}

void picture(QPainter& p, const QRectF& box, const QImage& image) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(box);
    p.setClipPath(circle);
    // Cover: the shorter side fills the square, the longer is cropped evenly.
    const double s = std::min(image.width(), image.height());
    // A 300 × 200 image gives s = 200 and the source (50, 0, 200, 200).
    const QRectF source((image.width() - s) / 2, (image.height() - s) / 2, s, s);
    p.drawImage(box, image, source);
    p.restore();
}

QPainterPath bookmarkPath(const QRectF& area) {
    const double s = std::min(area.width(), area.height());
    const QPointF o(area.center().x() - s / 2, area.center().y() - s / 2);
    const double w = 0.05 * s;
    // For s = 104: w = 5.2, bw = 35.36 and bh = 44.72.
    const double bw = 0.39 * s - w, bh = 0.48 * s - w;  // inset by w / 2 on every side
    const double left = o.x() + (s - bw) / 2, top = o.y() + (s - bh) / 2;
    const double right = left + bw, bottom = top + bh;
    // r is 3 when s is 104.
    const double r = s * 3.0 / 104.0;
    QPainterPath path;
    // The outline runs from the bottom-left corner up, across the rounded top and down the right
    // side to the notch, then closes back.
    path.moveTo(left, bottom);
    path.lineTo(left, top + r);
    path.arcTo(QRectF(left, top, 2 * r, 2 * r), 180, -90);
    path.lineTo(right - r, top);
    path.arcTo(QRectF(right - 2 * r, top, 2 * r, 2 * r), 90, -90);
    path.lineTo(right, bottom);
    // The notch point sits at the centre, raised by 0.46 of half the width: 8.13 when s is 104.
    path.lineTo((left + right) / 2, bottom - 0.46 * (bw / 2));
    path.closeSubpath();
    return path;
}

void savedAvatar(QPainter& p, const QRectF& box, const RavlenColors& colors) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(box.center().x(), box.top(), box.center().x(), box.bottom());
    fill.setColorAt(0, colors.savedAvatarTop);
    fill.setColorAt(1, colors.savedAvatarBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(box);
    // The pen width equals w in bookmarkPath, so the stroke centred on the inset outline reaches
    // exactly 0.39 s × 0.48 s.
    QPen pen(colors.onAccent, 0.05 * std::min(box.width(), box.height()));
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(bookmarkPath(box));
    p.restore();
}

void kindAvatar(QPainter& p, const QRectF& box, const RavlenColors& colors, int index, const QString& icon,
                double iconSize) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (!colors.avatarGradients.isEmpty())
        p.setBrush(gradientBrush(colors.avatarGradients[wrapIndex(index, int(colors.avatarGradients.size()))], box));
    p.drawEllipse(box);
    // The icon square is centred on the box but sized by the caller, not by the box.
    const QRectF square(box.center().x() - iconSize / 2, box.center().y() - iconSize / 2, iconSize, iconSize);
    glyph_icons::paintMaterialIcon(p, icon, square, colors.onAccent);
    p.restore();
}

void archiveAvatar(QPainter& p, const QRectF& box, const RavlenColors& colors) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.archiveAvatarFill);
    p.drawEllipse(box);
    // The archive icon is half the circle's diameter.
    const double icon = box.width() / 2;
    glyph_icons::paintMaterialIcon(p, QStringLiteral("archive"),
                                   QRectF(box.center().x() - icon / 2, box.center().y() - icon / 2, icon, icon),
                                   colors.onAccent);
    p.restore();
}

void dot(QPainter& p, const QRectF& box, const QColor& fill, const QColor& border) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(border);
    p.drawEllipse(box);
    p.setBrush(fill);
    const double b = ui_scale::px(2);
    // The border colour shows only as the ring left between the outer circle and this one, inset
    // by b on each side.
    p.drawEllipse(box.adjusted(b, b, -b, -b));
    p.restore();
}

QRectF desktopDotBox(double size) {
    // For size 40 this is (29, 27, 12, 12) before each value is scaled on its own.
    return {ui_scale::px(size - 11), ui_scale::px(size - 13), ui_scale::px(12), ui_scale::px(12)};
}

}  // namespace avatar_paint
