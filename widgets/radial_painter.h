#pragma once

// One frame of the round transfer progress: a disc, an arc from a start angle and a cancel
// cross in the middle. An immutable value; the view makes a new one per frame and repaints
// only when shouldRepaint says the picture differs.

#include <QColor>
#include <QPainter>
#include <QSizeF>

namespace radial_progress {

struct RadialPainter {
    QColor fill;
    QColor arc;
    double startAngle = 0;  // degrees, clockwise from three o'clock
    double progress = 0;    // 0..1, already clamped
    double strokeWidth = 3;
    double inset = 4;
    double crossHalf = 7;

    // The arc's sweep: progress · 360, at least 4 degrees so a stub shows at 0.
    double sweep() const;
    void paint(QPainter& p, QSizeF size) const;
    // The angle, progress or a colour differ (a NaN differs from everything).
    bool shouldRepaint(const RadialPainter& previous) const;
};

}  // namespace radial_progress
