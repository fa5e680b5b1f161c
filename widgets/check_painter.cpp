/*
 * Derives tick geometry from a nominal size in units of size/14 and centres it in the area. It
 * then strokes one or two polylines with round caps and joins.
 */
#include "widgets/check_painter.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace check_mark {

QSizeF boxOf(double size, bool doubled) {
    // At size 14 a double check is 19.5×12.
    return {doubled ? size + 5.5 * size / 14 : size, std::min(size, 12.0)};
}

Ticks ticksIn(QSizeF area, double size, bool doubled) {
    const double u = size / 14;
    Ticks t;
    t.strokeWidth = 1.7 * u;
    const double w = t.strokeWidth;
    const QPointF L(-3.6 * u, -3.6 * u), R(7.7 * u, -8.3 * u);
    const double e = 3.6 * u + 7.7 * u + w + (doubled ? 5.5 * u : 0);
    // At size 14 in a 14×12 area, u = 1, w = 1.7 and the span e = 13, which puts the corner at
    // (5.95, 9.23).
    const QPointF corner((area.width() - e) / 2 + w / 2 + 3.6 * u, (area.height() - size) / 2 + size * 19 / 24 - w / 2);
    t.firstCorner = corner;
    t.firstShortEnd = corner + L;
    t.firstLongEnd = corner + R;
    if (doubled) {
        const QPointF P = corner + QPointF(5.5 * u, 0);
        const double lLen = std::hypot(L.x(), L.y()), rLen = std::hypot(R.x(), R.y());
        const QPointF Lh = L / lLen, Rh = R / rLen;
        const QPointF n(-Rh.y(), Rh.x());
        const auto dot = [](QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); };
        // Shortened so its stroke ends half a unit clear of the first tick's long leg.
        const double g = std::max(0.0, (dot(n, P - corner) - w - 0.5 * u) / (-dot(n, Lh)));
        t.secondCorner = P;
        t.secondShortEnd = P + Lh * g;
        t.secondLongEnd = P + R;
        t.secondShortLength = g;
    }
    return t;
}

void paint(QPainter& p, QSizeF area, double size, bool doubled, const QColor& color) {
    const Ticks t = ticksIn(area, size, doubled);
    // save and restore keep the pen, brush and hint from leaking to the caller.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, t.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{t.firstShortEnd, t.firstCorner, t.firstLongEnd});
    if (doubled) p.drawPolyline(QPolygonF{t.secondShortEnd, t.secondCorner, t.secondLongEnd});
    p.restore();
}

}  // namespace check_mark
