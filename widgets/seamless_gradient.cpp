/*
 * Splits a multi-stop linear gradient into two-colour bands and paints them inside a path.
 * gradientBands projects the bounding rectangle's corners onto the from→to axis to find which
 * evenly spaced segments it touches. paintSeamlessGradient fills the first band over the whole
 * bounds, then fills each later band over a large square reaching forward from its start line, so
 * each later band overpaints the earlier ones without a gap.
 */
#include "widgets/seamless_gradient.h"

#include <QLinearGradient>

#include <algorithm>
#include <cmath>

namespace seamless_gradient {

QList<GradientBand> gradientBands(const QRectF& rect, QPointF from, QPointF to, const QList<QColor>& colors) {
    const int n = int(colors.size());
    if (n < 2) return {};
    const int m = n - 1;
    const QPointF D = to - from;
    const auto segment = [&](int i) {
        return GradientBand{from + D * (double(i) / m), from + D * (double(i + 1) / m), colors[i], colors[i + 1]};
    };
    const double length2 = D.x() * D.x() + D.y() * D.y();
    if (length2 == 0) return {segment(m - 1)};
    double lo = 1e300, hi = -1e300;
    for (const QPointF corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
        const QPointF v = corner - from;
        const double t = (v.x() * D.x() + v.y() * D.y()) / length2;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    // With three colours (m = 2), corners projecting to 0.3..0.8 give first = floor(0.6) = 0 and
    // last = ceil(1.6) − 1 = 1; values past the ends clamp to segment 0 or m − 1.
    const int first = std::clamp(int(std::floor(lo * m)), 0, m - 1);
    const int last = std::clamp(int(std::ceil(hi * m)) - 1, 0, m - 1);
    QList<GradientBand> bands{segment(first)};
    for (int i = first + 1; i <= last; ++i) bands.append(segment(i));
    return bands;
}

namespace {

QBrush bandBrush(const GradientBand& band, double alpha) {
    QLinearGradient g(band.start, band.end);
    QColor a = band.startColor, b = band.endColor;
    a.setAlphaF(a.alphaF() * alpha);
    b.setAlphaF(b.alphaF() * alpha);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    g.setSpread(QGradient::PadSpread);
    return g;
}

}  // namespace

void paintSeamlessGradient(QPainter& p, const QPainterPath& path, QPointF from, QPointF to, const QList<QColor>& colors,
                           double alpha) {
    if (colors.isEmpty()) return;
    if (colors.size() < 2) {
        QColor c = colors.front();
        c.setAlphaF(c.alphaF() * alpha);
        p.fillPath(path, c);
        return;
    }
    const QRectF B = path.boundingRect();
    const QList<GradientBand> bands = gradientBands(B, from, to, colors);
    if (bands.size() == 1) {
        p.fillPath(path, bandBrush(bands.front(), alpha));
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(path);
    p.fillRect(B, bandBrush(bands.front(), alpha));
    QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    // This point is reached only with two or more bands, which needs a nonzero axis, so len is not
    // zero; n is the unit normal to the axis.
    d /= len;
    const QPointF n(-d.y(), d.x());
    for (int i = 1; i < bands.size(); ++i) {
        const QPointF s = bands[i].start;
        double reach = 0;
        for (const QPointF corner : {B.topLeft(), B.topRight(), B.bottomLeft(), B.bottomRight()})
            reach = std::max(reach, std::hypot(corner.x() - s.x(), corner.y() - s.y()));
        // The farthest corner from the band's start, plus one, sizes the square so it covers every
        // point of the bounds beyond the start line.
        reach += 1;
        QPolygonF quad{s + n * reach, s - n * reach, s - n * reach + d * reach, s + n * reach + d * reach};
        QPainterPath half;
        half.addPolygon(quad);
        p.fillPath(half, bandBrush(bands[i], alpha));
    }
    p.restore();
}

}  // namespace seamless_gradient
