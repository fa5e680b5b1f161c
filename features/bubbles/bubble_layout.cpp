/*
 * Lays out a bubble in two passes. It first measures every non-follow part at the content width to
 * find the widest, then decides whether the meta fits after the last text line and fixes the
 * bubble width W. Next it re-measures stretch and follow parts at W while stacking all parts.
 * Finally the meta goes by the mobile TimePlace rules, at the last line's end, or on a line of its
 * own. underBubble separately fits a button row under a finished bubble.
 */
#include "features/bubbles/bubble_layout.h"

#include <algorithm>

namespace bubble_layout {

Result compute(const Input& in, bool dry) {
    const double w1 = std::min(in.maxWidth, in.contentMaxWidth);
    QList<Measured> measured;
    double d = in.minWidth;
    for (const Part& part : in.parts) {
        // Follow parts get an empty size here so they cannot widen d; they are measured only at W
        // below.
        measured.push_back(part.follow ? Measured{} : part.measure(w1));
        d = std::max(d, measured.last().size.width());
    }
    double width = d;
    bool metaInline = false, inQuote = false;
    std::optional<QPointF> end;
    QSizeF meta;
    if (in.meta) {
        meta = QSizeF(std::min(in.meta->width(), w1), in.meta->height());
        if (!dry && !in.parts.isEmpty() && !in.metaOwnLine) {
            end = measured.last().lineEnd;
            inQuote = measured.last().endsInQuote;
            if (in.parts.last().follow) end.reset();  // not laid out at the measuring pass
        }
        double limit = in.maxWidth;
        if (in.place) limit = std::min(limit, in.place->maxWidth);
        // Example: a last line ending at x 150, gap 8 and meta width 40 need 198. Within a limit
        // of 200 the meta goes inline and the width becomes at least 198.
        if (end && end->x() + kMetaGap + meta.width() <= limit) {
            metaInline = true;
            width = std::max(d, end->x() + kMetaGap + meta.width());
        } else {
            width = std::max(d, meta.width());
        }
    }
    // The upper bound is never below minWidth, because std::clamp requires low <= high even when
    // minWidth exceeds maxWidth.
    const double W = std::clamp(width, in.minWidth, std::max(in.minWidth, in.maxWidth));

    Result r;
    double h = 0, lastTop = 0;
    for (qsizetype i = 0; i < in.parts.size(); ++i) {
        const Part& part = in.parts[i];
        Measured m = measured[i];
        if (part.stretch) {
            m = part.measure(W);
            m.size.setWidth(W);
        } else if (part.follow) {
            m = part.measure(W);
            m.size.setWidth(std::min(m.size.width(), W));
        }
        lastTop = h;
        r.parts.push_back(QRectF(QPointF(0, h), m.size));
        h += m.size.height();
    }
    if (in.place) {
        // The mobile placement adds an extra gap when the meta sits on its own line, a larger one
        // after a quote. The meta is then lifted from the bottom by lift.
        if (in.meta && !metaInline) h += inQuote ? in.place->quoteGap : in.place->ownLineGap;
        h += in.place->bottom;
        if (in.meta) r.meta = QPointF(W - meta.width(), h - in.place->lift - meta.height());
    } else if (in.meta && metaInline) {
        // An inline meta's bottom meets the bottom of the last line, but never rises above the
        // bubble top; the height grows if the meta would stick out.
        const double y = std::max(0.0, lastTop + end->y() - meta.height());
        r.meta = QPointF(W - meta.width(), y);
        h = std::max(h, y + meta.height());
    } else if (in.meta) {
        r.meta = QPointF(W - meta.width(), h);
        h += meta.height();
    }
    r.size = QSizeF(W, h);
    r.metaInline = metaInline;
    return r;
}

// The 6 is the tail strip on each side. Example: a 200x50 bubble, maxWidth 300 and widthOf(194) =
// 250 give u = 250 and s = 256. For an own message the bubble sits at x 56 and the row spans x 0
// to 250.
Under underBubble(QSizeF bubble, double maxWidth, bool own, const std::function<double(double)>& widthOf,
                  const std::function<double(double)>& heightAt) {
    const double inner = std::max(0.0, bubble.width() - 6);
    const double avail = std::max(0.0, maxWidth - 6);
    const double u = std::min(avail, std::max(inner, widthOf(inner)));
    const double uh = heightAt(u);
    const double s = std::min(maxWidth, std::max(bubble.width(), u + 6));
    Under r;
    r.size = QSizeF(s, bubble.height() + uh);
    r.bubble = own ? QPointF(s - bubble.width(), 0) : QPointF(0, 0);
    r.under = QRectF(own ? s - 6 - u : 6, bubble.height(), u, uh);
    return r;
}

}  // namespace bubble_layout
