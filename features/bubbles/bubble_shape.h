#pragma once

// The outline of a message bubble: a rounded rectangle with a tail at the bottom corner on
// the sender's side, whose corners shrink where it joins a neighbour of its run. The same
// outline is painted, handed to the message menu and flown after a send.

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QSizeF>

#include <optional>

struct BubbleShape {
    bool mine = false;
    bool tail = false;
    bool joinedAbove = false;
    bool joinedBelow = false;
    double radius = 16;

    bool operator==(const BubbleShape&) const = default;
};

struct BubbleRowGaps {
    double top = 0;
    double bottom = 0;
    bool operator==(const BubbleRowGaps&) const = default;
};

namespace bubble_painter {

// The tail strip on the sender's side; the content stands this far from that edge.
inline constexpr double kTail = 6;

QPainterPath pathOf(QSizeF size, const BubbleShape& shape);
// The vertical insets of a message row from its place in its run.
BubbleRowGaps bubbleRowGaps(bool firstInRun, bool lastInRun);

struct Fill {
    QColor color;   // the flat fill (first colour of a gradient list)
    QColor shadow;  // nothing when transparent
    std::optional<QColor> overlay;
};
// One outline at `topLeft`: the shadow 1 below, the fill, the overlay.
void paintShape(QPainter& p, QPointF topLeft, QSizeF size, const BubbleShape& shape, const Fill& fill);

}  // namespace bubble_painter
