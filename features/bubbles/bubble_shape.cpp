/*
 * Builds a bubble's outline path and paints it. `pathOf` clamps the corner radii, traces the
 * outline clockwise from the top left with either a tail or a rounded bottom-left corner, and
 * mirrors the path for own messages so the tail lands on the right. `paintShape` fills that path
 * with a 1-down shadow, the colour and an optional overlay.
 */
#include "features/bubbles/bubble_shape.h"

#include <algorithm>

namespace bubble_painter {

QPainterPath pathOf(QSizeF size, const BubbleShape& shape) {
    const double W = size.width(), H = size.height();
    // Corners are capped at 17 and at half the width (less the tail strip) or half the height. On
    // a joined side, a corner larger than 6 drops to 6. Example: W 40, H 20 gives m = 10, so a
    // radius of 16 becomes 10.
    const double b = std::clamp(shape.radius, 0.0, 17.0);
    const double m = std::clamp(std::min((W - kTail) / 2, H / 2), 0.0, 17.0);
    const double R = std::clamp(b, 0.0, m);
    const double A = std::clamp(shape.joinedAbove && b > 6 ? 6.0 : b, 0.0, m);
    const double B = std::clamp(shape.joinedBelow && b > 6 ? 6.0 : b, 0.0, m);

    QPainterPath path;
    path.moveTo(kTail + A, 0);
    path.lineTo(W - R, 0);
    path.arcTo(QRectF(W - 2 * R, 0, 2 * R, 2 * R), 90, -90);
    path.lineTo(W, H - R);
    path.arcTo(QRectF(W - 2 * R, H - 2 * R, 2 * R, 2 * R), 0, -90);
    if (shape.tail) {
        const double tipX = 6.0 - 5.4;
        const double g = std::clamp(H - 11, A, H);
        // When the bubble is too short for the curved tail below the top corner, a straight line
        // from the tip back to the edge replaces the arc.
        if (H - 11 < A) {
            path.lineTo(tipX, H);
            path.lineTo(kTail, g);
        } else {
            path.lineTo(tipX, H);
            // The oval left −7, top H − 21, right 6, bottom H − 1 from 83° sweeping −83° clockwise
            // with y down; QPainterPath counts angles counter-clockwise, so the signs turn.
            path.arcTo(QRectF(-7, H - 21, 13, 20), -83, 83);
        }
    } else {
        path.lineTo(kTail + B, H);
        path.arcTo(QRectF(kTail, H - 2 * B, 2 * B, 2 * B), -90, -90);
    }
    path.lineTo(kTail, A);
    path.arcTo(QRectF(kTail, 0, 2 * A, 2 * A), 180, -90);
    path.closeSubpath();
    // Maps x to W − x, which moves the left tail strip to the right side.
    if (shape.mine) return QTransform(-1, 0, 0, 1, W, 0).map(path);
    return path;
}

BubbleRowGaps bubbleRowGaps(bool firstInRun, bool lastInRun) {
    const double bottom = !lastInRun ? 1 : firstInRun ? 3 : 4;
    return {firstInRun ? 3.0 : 1.0, bottom};
}

void paintShape(QPainter& p, QPointF topLeft, QSizeF size, const BubbleShape& shape, const Fill& fill) {
    const QPainterPath path = pathOf(size, shape).translated(topLeft);
    if (fill.shadow.alpha() > 0) p.fillPath(path.translated(0, 1), fill.shadow);
    p.fillPath(path, fill.color);
    if (fill.overlay && fill.overlay->alpha() > 0) p.fillPath(path, *fill.overlay);
}

}  // namespace bubble_painter
