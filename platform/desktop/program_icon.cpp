/*
 * Paints the program icon, a rounded square with a diagonal gradient and a white letter built from
 * three quadrilaterals, either into any painter or into a new square image.
 */
#include "platform/desktop/program_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace program_icon {

void paint(QPainter& p, const QRectF& rect, double radius) {
    // The painter's state is saved and restored, so the antialiasing hint does not stay set for
    // the caller.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    QLinearGradient fill(rect.topLeft(), rect.bottomRight());
    fill.setColorAt(0, QColor(0x45, 0xB6, 0xFF));
    fill.setColorAt(1, QColor(0x2B, 0x6C, 0xF6));
    p.fillPath(shape, fill);
    // The letter is a path, not text: the program and the library have different fonts at hand.
    const double side = std::min(rect.width(), rect.height());
    // The letter sits in the centred square of the shorter side: for a 100 by 60 rect the side is
    // 60 and the origin (20, 0), so at(0.28, 0.26) lands at (36.8, 15.6).
    const QPointF origin = rect.center() - QPointF(side / 2, side / 2);
    const auto at = [&](double x, double y) { return origin + QPointF(x * side, y * side); };
    QPainterPath letter;
    // Winding fill keeps the parts where the diagonal overlaps the two bars filled instead of
    // cancelling out.
    letter.setFillRule(Qt::WindingFill);
    letter.addPolygon(QPolygonF{at(0.28, 0.26), at(0.40, 0.26), at(0.40, 0.74), at(0.28, 0.74)});
    letter.addPolygon(QPolygonF{at(0.60, 0.26), at(0.72, 0.26), at(0.72, 0.74), at(0.60, 0.74)});
    letter.addPolygon(QPolygonF{at(0.28, 0.26), at(0.40, 0.26), at(0.72, 0.74), at(0.60, 0.74)});
    p.fillPath(letter, Qt::white);
    p.restore();
}

QImage image(int size) {
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    // The transparent fill leaves the area outside the rounded corners clear; with size 64 the
    // corner radius is 14.08.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    paint(p, QRectF(0, 0, size, size), size * 0.22);
    return picture;
}

}  // namespace program_icon
