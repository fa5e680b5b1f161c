#pragma once

// A multi-stop linear gradient drawn as two-colour bands without seams: each band after
// the first is laid over the half of the area from its start line on, so no anti-aliased
// gap can show at a boundary.

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPainterPath>

struct GradientBand {
    QPointF start, end;
    QColor startColor, endColor;

    bool operator==(const GradientBand&) const = default;
};

namespace seamless_gradient {

// The bands covering `rect` for the colours spread evenly from `from` to `to`: segment i of
// m = n − 1 runs from from + D·i/m to from + D·(i+1)/m. A zero axis gives the last segment
// alone; otherwise the segments from the first to the last that the rectangle reaches,
// clamped to the ends.
QList<GradientBand> gradientBands(const QRectF& rect, QPointF from, QPointF to, const QList<QColor>& colors);

void paintSeamlessGradient(QPainter& p, const QPainterPath& path, QPointF from, QPointF to, const QList<QColor>& colors,
                           double alpha = 1);

}  // namespace seamless_gradient
