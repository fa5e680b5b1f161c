#include "widgets/badge_painters.h"

#include <cmath>
#include <numbers>

namespace badge_paint {

namespace {
double side(const QRectF& a) {
    return std::min(a.width(), a.height());
}
}  // namespace

QPainterPath rosette(const QRectF& area) {
    const double s = side(area);
    const QPointF c = area.center();
    QPainterPath path;
    for (int i = 0; i <= 144; ++i) {
        const double a = 2 * std::numbers::pi * i / 144;
        const double r = s / 2 * (0.91 + 0.09 * std::cos(8 * a));
        const QPointF point = c + r * QPointF(std::cos(a - std::numbers::pi / 2), std::sin(a - std::numbers::pi / 2));
        if (i == 0) path.moveTo(point);
        else path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

QPolygonF verifiedTick(const QRectF& area) {
    const double s = side(area);
    const QPointF o = area.center() - QPointF(s / 2, s / 2);
    return QPolygonF{o + QPointF(0.29 * s, 0.52 * s), o + QPointF(0.44 * s, 0.665 * s),
                     o + QPointF(0.72 * s, 0.37 * s)};
}

void verifiedBadge(QPainter& p, const QRectF& area, const QColor& fill, const QColor& tick) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(rosette(area));
    QPen pen(tick, 0.12 * side(area), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(verifiedTick(area));
    p.restore();
}

double ringAndDisc(QPainter& p, const QRectF& area, const QColor& fill, const QColor& ring) {
    const double s = side(area);
    const QPointF c = area.center();
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawEllipse(c, s / 2, s / 2);
    const double r = s / 2 - 0.11 * s;
    p.setBrush(fill);
    p.drawEllipse(c, r, r);
    return r;
}

QPolygonF paperPlane(QPointF c, double r) {
    const QPointF corner = c - QPointF(r, r);
    QPolygonF plane;
    for (const auto& [x, y] :
         {std::pair{0.2, 0.5}, {0.78, 0.27}, {0.67, 0.75}, {0.49, 0.64}, {0.43, 0.74}, {0.41, 0.6}})
        plane << corner + QPointF(x * 2 * r, y * 2 * r);
    return plane;
}

void telegramBadge(QPainter& p, const QRectF& area, const QColor& fill, const QColor& glyph, const QColor& ring) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double r = ringAndDisc(p, area, fill, ring);
    p.setBrush(glyph);
    p.drawPolygon(paperPlane(area.center(), r));
    p.restore();
}

void whatsAppBadge(QPainter& p, const QRectF& area, const QColor& fill, const QColor& glyph, const QColor& ring) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double r = ringAndDisc(p, area, fill, ring);
    const QPointF c = area.center();
    const double b = 0.62 * r;
    // The bubble: a circle with a short tail towards the lower left.
    QPainterPath bubble;
    bubble.arcMoveTo(QRectF(c.x() - b, c.y() - b, 2 * b, 2 * b), 235);
    bubble.arcTo(QRectF(c.x() - b, c.y() - b, 2 * b, 2 * b), 235, -340);
    bubble.lineTo(c + QPointF(-1.05 * b, 1.05 * b));
    bubble.closeSubpath();
    p.setPen(QPen(glyph, 0.14 * r, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bubble);
    // The handset, filled, in the centred square of side 1.5 × 0.62 r.
    const double h = 1.5 * b / 2;
    QPainterPath handset;
    handset.moveTo(c + QPointF(-0.62 * h, -0.78 * h));
    handset.cubicTo(c + QPointF(-0.95 * h, -0.45 * h), c + QPointF(-0.55 * h, 0.55 * h),
                    c + QPointF(0.45 * h, 0.82 * h));
    handset.lineTo(c + QPointF(0.72 * h, 0.5 * h));
    handset.lineTo(c + QPointF(0.35 * h, 0.22 * h));
    handset.lineTo(c + QPointF(0.12 * h, 0.4 * h));
    handset.cubicTo(c + QPointF(-0.2 * h, 0.25 * h), c + QPointF(-0.38 * h, -0.05 * h),
                    c + QPointF(-0.38 * h, -0.15 * h));
    handset.lineTo(c + QPointF(-0.2 * h, -0.38 * h));
    handset.lineTo(c + QPointF(-0.42 * h, -0.8 * h));
    handset.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(glyph);
    p.drawPath(handset);
    p.restore();
}

void instagramBadge(QPainter& p, const QRectF& area, const QColor& fill, const QColor& glyph, const QColor& ring) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double r = ringAndDisc(p, area, fill, ring);
    const QPointF c = area.center();
    const double sq = 1.12 * r, stroke = 0.13 * r;
    p.setPen(QPen(glyph, stroke));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(c.x() - sq / 2, c.y() - sq / 2, sq, sq), 0.3 * sq, 0.3 * sq);
    p.drawEllipse(c, 0.23 * sq, 0.23 * sq);
    p.setPen(Qt::NoPen);
    p.setBrush(glyph);
    const double d = 0.6 * stroke;
    p.drawEllipse(c + QPointF(0.27 * sq, -0.27 * sq), d, d);
    p.restore();
}

}  // namespace badge_paint
