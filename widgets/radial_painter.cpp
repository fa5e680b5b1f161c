/*
 * Paints a circular progress indicator: an optional filled disc, an arc that starts at startAngle
 * and runs clockwise for the progress, and an optional cross. shouldRepaint compares the angle,
 * the progress and the two colours with those of the previous painter.
 */
#include "widgets/radial_painter.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace radial_progress {

double RadialPainter::sweep() const {
    // Example: progress 0 still draws a 4-degree stub, so the round-capped arc never disappears;
    // 0.5 gives 180 degrees.
    return std::max(progress * 360.0, 4.0);
}

void RadialPainter::paint(QPainter& p, QSizeF size) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size.width() / 2, size.height() / 2);
    // A fully transparent fill skips the disc.
    if (fill.alpha() > 0) {
        const double r = std::min(size.width(), size.height()) / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(c, r, r);
    }
    QPen pen(arc, strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The arc runs on the oval inset by `inset` on every side.
    const QRectF oval = QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset);
    // QPainterPath angles grow counter-clockwise; ours grow clockwise with y downwards.
    QPainterPath path;
    path.arcMoveTo(oval, -startAngle);
    path.arcTo(oval, -startAngle, -sweep());
    p.drawPath(path);
    if (crossHalf > 0) {
        p.drawLine(c + QPointF(-crossHalf, -crossHalf), c + QPointF(crossHalf, crossHalf));
        p.drawLine(c + QPointF(crossHalf, -crossHalf), c + QPointF(-crossHalf, crossHalf));
    }
    p.restore();
}

bool RadialPainter::shouldRepaint(const RadialPainter& previous) const {
    // A NaN on either side always counts as a change.
    const auto differ = [](double a, double b) { return std::isnan(a) || std::isnan(b) || a != b; };
    // Only the start angle, the progress and the arc and fill colours are compared.
    return differ(startAngle, previous.startAngle) || differ(progress, previous.progress) || arc != previous.arc ||
           fill != previous.fill;
}

}  // namespace radial_progress
