/*
 * Holds the list's timed motions, each moved forward by ticks from a shared clock. Tween
 * interpolates between two values. TabSlider moves the folder pages during a drag or an automatic
 * slide and reports where they settle. archive_pull tracks how far the list is pulled past its
 * top, and SectionFolds animates sections folding and unfolding. TabSlider and SectionFolds keep a
 * ticker only while something moves.
 */
#include "features/chat_list/list_motion.h"

#include "features/chat_list/tab_slide.h"
#include "widgets/curves.h"

#include <algorithm>
#include <cmath>

double Tween::at(double nowMs) const {
    // A zero or negative duration gives the end value at once. From 0 to 100 over 200 ms with no
    // curve, 50 ms in gives 25; past the end the value stays at 100.
    const double t = durationMs <= 0 ? 1 : std::clamp((nowMs - startMs) / durationMs, 0.0, 1.0);
    return from + (to - from) * (curve ? curve(t) : t);
}

// ---- TabSlider ---------------------------------------------------------------------------

TabSlider::~TabSlider() {
    stop();
}

void TabSlider::stop() {
    if (ticker_) clock_.removeTicker(ticker_);
    ticker_ = 0;
}

// The tween starts from the current value, so a new motion picks up where the last one stopped. On
// the final tick the ticker is removed before onChange and done run.
void TabSlider::animate(double to, double ms, double (*curve)(double), std::function<void()> done) {
    stop();
    tween_ = Tween{value_, to, clock_.nowMs(), ms, curve};
    ticker_ = clock_.addTicker([this, done = std::move(done)](double now) {
        value_ = tween_.at(now);
        const bool finished = tween_.doneAt(now);
        if (finished) stop();
        if (onChange) onChange();
        if (finished) done();
    });
}

void TabSlider::slideTo(const QString& id, const QStringList& tabIds, const QString& current) {
    // While a slide is under way, further requests are ignored.
    if (target_) return;
    target_ = id;
    autoSliding_ = true;
    value_ = 0;
    // A target later in the list moves the pages left (negative); an earlier or unknown one moves
    // them right.
    const bool next = tabIds.indexOf(id) > tabIds.indexOf(current);
    if (onChange) onChange();
    animate(next ? -pageWidth : pageWidth, tab_slide::autoSlideMs, tab_slide::quinticOut,
            [this, id] { slid(id, true); });
}

void TabSlider::slid(const QString& id, bool select) {
    // A completion for a target that has since been replaced is ignored.
    if (target_ != id) return;
    value_ = 0;
    target_.reset();
    autoSliding_ = false;
    caught_ = false;
    if (onChange) onChange();
    if (onSlid) onSlid(id, select);
}

void TabSlider::down() {
    // A press during a settling slide holds the pages where they are, unless they are at an end.
    if (!target_ || autoSliding_ || !animating()) return;
    const double d = std::abs(value_);
    // A catch happens only between 1 px from rest and 1 px from a full page; a slide that is
    // nearly finished either way keeps going.
    if (d >= 1 && pageWidth - d >= 1) {
        stop();
        caught_ = true;
    }
}

void TabSlider::drag(double dx, const QStringList& tabIds, const QString& current) {
    if (autoSliding_) return;
    const double v = value_ + dx;
    const int neighbour = tab_slide::neighbourOf(int(tabIds.indexOf(current)), v, int(tabIds.size()));
    // Returning to zero, or moving towards a side with no neighbour, clears the target; otherwise
    // the offset is clamped to one page each way.
    if (v != 0 && neighbour >= 0) {
        target_ = tabIds[neighbour];
        value_ = std::clamp(v, -pageWidth, pageWidth);
    } else {
        value_ = 0;
        target_.reset();
    }
    if (onChange) onChange();
}

void TabSlider::end(double velocity) {
    if (!target_ || autoSliding_) return;
    const bool wasCaught = caught_;
    caught_ = false;
    // tab_slide::release picks where to settle and for how long. A settle that stays on the
    // current page reports select false.
    const auto settle = tab_slide::release(value_, pageWidth, velocity, ratio, wasCaught);
    const QString id = *target_;
    animate(settle.target, settle.durationMs, tab_slide::quinticOut,
            [this, id, stay = settle.stay] { slid(id, !stay); });
}

void TabSlider::cancel() {
    // A caught slide that is not moving would stay where it is, so it is settled with zero
    // velocity.
    if (caught_ && !animating()) end(0);
}

void TabSlider::reset() {
    // Resets quietly, without calling onChange or onSlid.
    stop();
    value_ = 0;
    target_.reset();
    autoSliding_ = false;
    caught_ = false;
}

// ---- The archive pull --------------------------------------------------------------------

namespace archive_pull {

Pull follow(const Pull& pull, const Scroll& scroll, bool active) {
    // When inactive, the pull is returned unchanged.
    if (!active) return pull;
    using Kind = Scroll::Kind;
    Pull next = pull;
    if (scroll.kind == Kind::overscrollByDrag) {
        // Only a positive overscroll adds to the distance.
        next.distance += std::max(0.0, scroll.overscroll);
    } else if (scroll.kind == Kind::end || (scroll.kind == Kind::update && pull.distance > 0)) {
        // The finger lifted: a long enough pull leaves the row in view.
        if (pull.distance > 0) {
            if (pull.distance >= threshold) next.revealed = true;
            next.distance = 0;
        }
    } else if (pull.revealed && scroll.offset > threshold) {
        next.revealed = false;
    }
    return next;
}

double hintHeight(double distance) {
    // The hint grows with the pull and stops at threshold.
    return std::clamp(distance, 0.0, threshold);
}

QString hintText(double distance, bool russian) {
    if (distance >= threshold)
        return russian ? QStringLiteral("Отпустите для вывода архива") : QStringLiteral("Release for archive");
    return russian ? QStringLiteral("Тяните для вывода архива") : QStringLiteral("Swipe down for archive");
}

}  // namespace archive_pull

// ---- SectionFolds ------------------------------------------------------------------------

int SectionFolds::rowsWhileRolling(int rowCount, double screenHeight) {
    // Counts the rows that span the screen at 48 px each, plus one: 700 px gives 15 + 1 = 16,
    // capped by rowCount.
    return std::min(rowCount, int(std::ceil(screenHeight / 48)) + 1);
}

SectionFolds::~SectionFolds() {
    if (ticker_) clock_.removeTicker(ticker_);
}

void SectionFolds::follow(const QString& id, bool folded, bool motion) {
    auto it = folds_.find(id);
    if (it == folds_.end()) {
        // A section seen for the first time is recorded in its state without motion.
        folds_.insert(id, Fold{folded, folded ? 0.0 : 1.0, std::nullopt});
        return;
    }
    if (it->folded == folded) return;
    it->folded = folded;
    // The target is 0 for folded and 1 for open; unfolding from a shown value of 0.4 runs for 0.6
    // of durationMs.
    const double to = folded ? 0 : 1;
    if (!motion) {
        it->shown = to;
        it->run.reset();
        return;
    }
    // Like a controller turned round midway: the rest of the way in its share of the time.
    it->run = Tween{it->shown, to, clock_.nowMs(), durationMs * std::abs(to - it->shown), nullptr};
    // One ticker serves all the folds.
    if (!ticker_) ticker_ = clock_.addTicker([this](double now) { tick(now); });
}

void SectionFolds::tick(double nowMs) {
    bool running = false;
    for (auto& fold : folds_) {
        if (!fold.run) continue;
        fold.shown = fold.run->at(nowMs);
        if (fold.run->doneAt(nowMs)) fold.run.reset();
        else running = true;
    }
    // The ticker is removed once no fold is moving, and onChange still fires for the final values.
    if (!running) {
        clock_.removeTicker(ticker_);
        ticker_ = 0;
    }
    if (onChange) onChange();
}

std::optional<double> SectionFolds::rolling(const QString& id) const {
    const auto it = folds_.constFind(id);
    if (it == folds_.cend() || !it->run) return std::nullopt;
    // A value is given only while the fold moves, eased; a fold at rest gives nullopt.
    return curves::easeOut(it->shown);
}
