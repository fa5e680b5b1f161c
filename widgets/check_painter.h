#pragma once

// The sent and read ticks of messages. The geometry is a pure function of the size so the
// second tick can be shown never to touch the first.

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QSizeF>

namespace check_mark {

// The box of CheckMark (doubled off) or DoubleCheck: size or size + 5.5·size/14 wide,
// min(size, 12) high.
QSizeF boxOf(double size, bool doubled);

struct Ticks {
    double strokeWidth = 0;
    QPointF firstShortEnd, firstCorner, firstLongEnd;
    // Only when doubled.
    QPointF secondShortEnd, secondCorner, secondLongEnd;
    double secondShortLength = 0;  // the shortened leg, in pixels
};

// The tick paths in an area of `area` for a nominal `size`.
Ticks ticksIn(QSizeF area, double size, bool doubled);

void paint(QPainter& p, QSizeF area, double size, bool doubled, const QColor& color);

}  // namespace check_mark
