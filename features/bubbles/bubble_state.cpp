/*
 * Derives bubble outlines and picture corner radii from a message's place in its run, and drives
 * two per-bubble timings on a `FrameClock`. `BubbleMorphs` keeps the last outline for each id.
 * `built` records a tail change as a fade source, `frameDone` starts that fade's clock on its
 * first painted frame and drops it when off screen or finished, and `fadeOf` gives painting the
 * eased progress. `BubbleTaps` holds at most one pending timer, so a second tap inside the window
 * cancels the menu.
 */
#include "features/bubbles/bubble_state.h"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>

namespace bubble_state {

bool mediaBackground(const ChatMessage& m, bool mobileLook, int albumSize) {
    // Qualifies only single image, video or gif messages on the mobile look, with no text and no
    // reactions, and only when there is a picture to show.
    if (!mobileLook || albumSize >= 2 || !m.text.isEmpty() || !m.reactions.isEmpty()) return false;
    switch (m.kind) {
    case MessageKind::image:
    case MessageKind::video: return m.attachment.has_value();
    case MessageKind::gif: return m.attachment.has_value() || m.gif.has_value();
    default: return false;
    }
}

BubbleShape shapeOf(bool mine, bool firstInRun, bool lastInRun, bool media, double radius) {
    // The tail goes on the last bubble of a run unless media fills the bubble.
    return BubbleShape{mine, lastInRun && !media, !firstInRun, !lastInRun, radius};
}

namespace {

// Tail-side corners are the left ones of others' messages and the right ones of own.
Corners sided(bool mine, double farTop, double tailTop, double farBottom, double tailBottom) {
    return mine ? Corners{farTop, tailTop, farBottom, tailBottom} : Corners{tailTop, farTop, tailBottom, farBottom};
}

}  // namespace

Corners photoRadius(double R, bool mine, bool firstInRun, bool lastInRun, bool atBottom, bool hasCaption, bool atTop) {
    // Inner corners sit 2 inside the bubble radius where they meet the bubble's edge, and drop to
    // 4 or 3 elsewhere. Example: R 16 gives big 14; a tail-top corner that is not first in run is
    // 3.
    const double big = R > 2 ? R - 2 : R;
    const double four = std::min(big, 4.0), three = std::min(big, 3.0);
    const double farTop = atTop ? big : four;
    const double tailTop = firstInRun ? (atTop ? big : four) : three;
    const double farBottom = atBottom ? big : four;
    double tailBottom;
    if (!mine && hasCaption) tailBottom = three;
    else if (!lastInRun && !hasCaption) tailBottom = three;
    else tailBottom = atBottom ? big : four;
    return sided(mine, farTop, tailTop, farBottom, tailBottom);
}

Corners pictureRadius(double R, bool mine, bool firstInRun, bool atBottom, bool atTop) {
    // A NaN radius falls back to 6 for the inner corners.
    const double six = std::isnan(R) ? 6 : std::min(R, 6.0);
    return sided(mine, atTop ? R : six, atTop && firstInRun ? R : six, atBottom ? R : six, six);
}

double morphEase(double t) {
    // The curve is built once, on the first call.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.19919472913616398, 0.010644531250000006),
                                QPointF(0.27920937042459737, 0.91025390625), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

}  // namespace bubble_state

void BubbleMorphs::built(const QString& id, const BubbleShape& shape, bool motion) {
    auto it = kept_.find(id);
    if (it == kept_.end()) {
        kept_.insert(id, Kept{shape, std::nullopt, -1});
        return;
    }
    // Only a change of tail or bottom join starts a fade. Other changes, such as the radius,
    // replace the shape silently.
    if (it->shape.tail == shape.tail && it->shape.joinedBelow == shape.joinedBelow) {
        it->shape = shape;
        return;
    }
    // A new change fades from the previous stored shape and restarts the clock at the next painted
    // frame.
    it->from = motion ? std::optional(it->shape) : std::nullopt;
    it->shape = shape;
    it->start = -1;
}

void BubbleMorphs::frameDone(const QSet<QString>& painted) {
    const double now = clock_.nowMs();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (!it->from) continue;
        // Dropping the fade of an unpainted bubble means it comes back on screen already in its
        // final shape.
        if (!painted.contains(it.key()) || (it->start >= 0 && now - it->start >= bubble_state::kMorphMs)) {
            it->from.reset();
            it->start = -1;
        } else if (it->start < 0) {
            it->start = now;
        }
    }
}

std::optional<BubbleMorphs::Fade> BubbleMorphs::fadeOf(const QString& id) const {
    const auto it = kept_.find(id);
    if (it == kept_.end() || !it->from || *it->from == it->shape) return std::nullopt;
    // Before the first painted frame, the progress is 0.
    const double t = it->start < 0 ? 0 : (clock_.nowMs() - it->start) / bubble_state::kMorphMs;
    if (t >= 1) return std::nullopt;
    return Fade{*it->from, bubble_state::morphEase(t)};
}

bool BubbleMorphs::running() const {
    return std::any_of(kept_.begin(), kept_.end(), [](const Kept& k) { return k.from.has_value(); });
}

BubbleTaps::~BubbleTaps() {
    if (timer_) clock_.cancelTimer(*timer_);
}

void BubbleTaps::tapped(const std::function<void()>& onMenu, const std::function<void()>& onDoubleTap) {
    // With no double-tap action, the menu opens at once.
    if (!onDoubleTap) return onMenu();
    if (!timer_) {
        // The callback captures this, which is why the destructor cancels a pending timer.
        timer_ = clock_.startTimer(bubble_state::kDoubleTapMs, [this, onMenu] {
            timer_.reset();
            onMenu();
        });
        return;
    }
    // A second tap within the window: the pending menu is cancelled and the double-tap action runs
    // instead.
    clock_.cancelTimer(*timer_);
    timer_.reset();
    onDoubleTap();
}
