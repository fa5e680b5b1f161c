/*
 * Lays out message rows around an anchor row and drives scrolling, paging back, the unread line,
 * seen tracking, the down button, jumps to a message, and the arrive, leave and resize animations.
 * On each frame layOut places the anchor and older rows upward from the line above the input and
 * newer rows downward, and offset_ moves both; minExtent_ and maxExtent_ bound offset_. update
 * takes new inputs, plans motion batches before rebuilding shown_, and keeps the anchor.
 * Animations register tickers and gaps in shifts_, which change only where rows are drawn.
 * Deferred callbacks capture alive_ and return early once the state is destroyed.
 */
#include "features/message_list/message_list_state.h"

#include "platform/async/detach.h"
#include "platform/async/promise.h"
#include "widgets/curves.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCacheExtent = 250;  // rows laid out beyond the viewport on each side
// The extra height given to the row that carries the unread line.
constexpr double kLineHeight = 40;

}  // namespace

MessageListState::MessageListState(FrameClock& clock, Measure measure, MessageListInputs inputs)
    : clock_(clock), measure_(std::move(measure)), in_(std::move(inputs)) {
    // shown_ starts as a copy of the input items; keyIndex_ must be rebuilt whenever shown_
    // changes, because indexOf reads only keyIndex_.
    shown_ = *in_.items;
    rebuildKeys();
    // Layout runs from the frame listener, so changed() only needs to request a frame.
    frameListener_ = clock_.addFrameListener([this] { layOut(); });
    clock_.requestFrame();
}

MessageListState::~MessageListState() {
    *alive_ = false;
    clock_.removeFrameListener(frameListener_);
    for (auto id : tickers_) clock_.removeTicker(id);
    for (auto id : {openTimer_, stickyHide_, lightTimer_, dragEnd_}) clock_.cancelTimer(id);
}

void MessageListState::changed() {
    clock_.requestFrame();
    if (onChanged_) onChanged_();
}

FrameClock::Id MessageListState::addTicker(std::function<void(double)> tick) {
    const auto id = clock_.addTicker(std::move(tick));
    // Tickers are tracked so the destructor can remove any that are still running.
    tickers_.insert(id);
    return id;
}

void MessageListState::removeTicker(FrameClock::Id id) {
    clock_.removeTicker(id);
    tickers_.remove(id);
}

void MessageListState::rebuildKeys() {
    keyIndex_.clear();
    keyIndex_.reserve(shown_.size());
    // A key that occurs twice keeps its later index, because insert replaces the earlier entry.
    for (int i = 0; i < shown_.size(); ++i) keyIndex_.insert(chat_items::keyOf(shown_[i]), i);
}

int MessageListState::indexOf(const QString& key) const {
    return keyIndex_.value(key, -1);
}

double MessageListState::bottomInset() const {
    const double newestGap = shown_.isEmpty() ? 0 : chat_items::gapUnder(shown_.first());
    // The input height, plus 16 of fixed padding, plus the gap under the newest row. Example:
    // input 50 and gap 4 give 70.
    return in_.inputHeight + 9 + 7 + newestGap;
}

void MessageListState::setViewport(double width, double height) {
    // Only a width change drops the cached heights, since rows wrap by width; a height change just
    // lays the rows out again.
    if (width != width_) invalidateHeights();
    width_ = width;
    height_ = height;
    changed();
}

void MessageListState::invalidateHeights() {
    heights_.clear();
    knownSum_ = 0;
    changed();
}

void MessageListState::invalidateHeights(const QSet<QString>& keys) {
    for (const auto& k : keys)
        if (auto it = heights_.find(k); it != heights_.end()) knownSum_ -= *it, heights_.erase(it);
    if (!keys.isEmpty()) changed();
}

double MessageListState::estimate() const {
    // The average measured height, or 60 before anything is measured; it stands in for rows that
    // have not been laid out.
    return heights_.isEmpty() ? 60 : knownSum_ / double(heights_.size());
}

const MessageListState::Batch* MessageListState::batchOf(const QString& key) const {
    // Searches from the last appended batch backwards, so a key found in several batches gets the
    // newest one.
    for (auto it = batches_.crbegin(); it != batches_.crend(); ++it)
        if (it->arrivals.contains(key) || it->leavers.contains(key)) return &*it;
    return nullptr;
}

// Returns the space a row takes in layout: its cached or freshly measured height, plus the unread
// line when the row carries it, or 0 while it leaves in a batch. Along the way it opens a leave
// gap or starts a resize animation.
double MessageListState::measure(int index) {
    const ChatItem& item = shown_[index];
    const QString key = chat_items::keyOf(item);
    double h;
    if (auto it = heights_.find(key); it != heights_.end()) {
        h = *it;
    } else {
        h = measure_(item, key);
        heights_.insert(key, h);
        knownSum_ += h;
    }
    // The line adds height only while lineKey_ still names this row; resetting lineKey_ removes it
    // at the next measure.
    if (lineRowKey_ == key && lineKey_ == key) h += kLineHeight;
    const Batch* batch = batchOf(key);
    const bool leaving = batch && batch->leavers.contains(key) && !batch->arrivals.contains(key);
    if (leaving) {
        if (!leaveGaps_.contains(key)) {
            endResize(key);
            // The gap starts at minus the row's last laid-out height, so rows do not jump at the
            // moment this row stops taking space.
            const double old = sizes_.contains(key) ? sizes_[key].height : h;
            const int id = batch->id;
            auto alive = alive_;
            leaveGaps_.insert(key, shifts_.open(
                                       key, segmentOf(index), -old,
                                       [this, alive, id] {
                                           if (!*alive) return 0.0;
                                           for (const auto& b : batches_)
                                               if (b.id == id) return 1 - chat_motion::motionCurve(b.t(clock_.nowMs()));
                                           return 0.0;
                                       },
                                       false));
        }
        return 0;  // a leaving row takes no space; its gap closes the space it leaves
    }
    // A row that no longer leaves, for example because it arrived again, closes its leave gap and
    // takes space again.
    if (auto it = leaveGaps_.find(key); it != leaveGaps_.end()) shifts_.close(*it), leaveGaps_.erase(it);
    noteRowHeight(key, index, h, batch && batch->arrivals.contains(key));
    return h;
}

int MessageListState::segmentOf(int index) const {
    // Segment 1 holds the anchor and the older rows (higher indices); segment 0 holds the newer
    // rows.
    return index >= anchorIndex_ ? 1 : 0;
}

int MessageListState::segmentPlace(int index) const {
    // The distance from the anchor within its segment. With anchor 5: index 5 gives 0, index 7
    // gives 2, and index 4 gives 0 in segment 0.
    return index >= anchorIndex_ ? index - anchorIndex_ : anchorIndex_ - index - 1;
}

void MessageListState::noteRowHeight(const QString& key, int index, double h, bool entering) {
    auto& s = sizes_[key];
    const bool known = s.width > 0;
    if (entering) {
        for (auto& b : batches_)
            if (b.arrivals.contains(key)) b.enterHeights[b.arrivals[key]] = h;
        endResize(key);
    } else if (auto r = resizes_.find(key); r != resizes_.end()) {
        // While a resize runs at the same width, a new target more than half a pixel away restarts
        // it from the height shown now, so the motion continues without a jump.
        if (s.width == width_ && std::abs(h - r->target) > 0.5) {
            // The shown height is the target minus what the resize gap still shifts.
            double shownNow = r->target;
            for (const auto& g : shifts_.gaps())
                if (g.id == r->gap) shownNow = r->target - g.shift();
            startResize(key, index, shownNow, h);
        } else if (s.width != width_) {
            // A width change during a resize ends it at once, because heights from another width
            // are not comparable.
            endResize(key);
        }
    } else if (in_.chatMotion && opened_ && !placing_ && known && s.width == width_ && std::abs(h - s.height) > 0.5 &&
               painted_.contains(key)) {
        // A row never painted, or laid at another width, takes its new height at once.
        startResize(key, index, s.height, h);
    }
    // Stored after the checks above, because they compare the new height against the previous one.
    s.height = h;
    s.width = width_;
}

void MessageListState::startResize(const QString& key, int index, double from, double to) {
    // Animates a height change over 250 ms. A gap of to minus from, easing back to 0, sits in the
    // row's segment, so neighbouring rows move smoothly.
    endResize(key);
    Resize r;
    r.target = to;
    r.start = clock_.nowMs();
    auto alive = alive_;
    const double start = r.start;
    r.gap = shifts_.open(
        key, segmentOf(index), to - from,
        [this, alive, start] {
            if (!*alive) return 0.0;
            return 1 - chat_motion::motionCurve((clock_.nowMs() - start) / 250.0);
        },
        segmentOf(index) == 0 && stick_ && !dragging_ && nearBottom());
    // Each tick checks painted_; clearing it here and after every tick means only a paint made
    // since then counts.
    painted_.remove(key);
    r.ticker = addTicker([this, alive, key](double now) {
        if (!*alive) return;
        auto it = resizes_.find(key);
        if (it == resizes_.end()) return;
        // After 250 ms the resize ends and its gap closes.
        if (now - it->start >= 250) return endResize(key);
        if (!painted_.contains(key)) {
            // A row that is not on screen stops animating after its second missed frame.
            if (it->missed) return endResize(key);
            it->missed = true;
        }
        painted_.remove(key);
        changed();
    });
    resizes_.insert(key, r);
}

void MessageListState::endResize(const QString& key) {
    auto it = resizes_.find(key);
    if (it == resizes_.end()) return;
    // Removing the ticker and closing the gap together means the row then shows its plain measured
    // height.
    removeTicker(it->ticker);
    shifts_.close(it->gap);
    resizes_.erase(it);
    changed();
}

void MessageListState::layOutPass() {
    // Places rows around the anchor at the current offset and computes the extents. Rows beyond
    // kCacheExtent are not measured; they are counted at the estimate or their cached height.
    rows_.clear();
    const int n = int(shown_.size());
    if (n == 0) {
        minExtent_ = maxExtent_ = offset_ = 0;
        return;
    }
    const double lineY = height_ - bottomInset();
    const double est = estimate();
    // The anchor segment grows up from the anchor line.
    double y = lineY + offset_;
    double olderSum = 0;
    int last = anchorIndex_ - 1;
    for (int i = anchorIndex_; i < n; ++i) {
        // Stops once rows lie above the upper cache edge; the rest are counted in the estimate
        // below.
        if (y < -kCacheExtent) break;
        const double h = measure(i);
        const double top = y - h;
        // Every measured row is summed, but only rows whose top lies above the lower cache edge
        // are kept.
        if (top < height_ + kCacheExtent) rows_.append(Row{i, chat_items::keyOf(shown_[i]), top, h});
        olderSum += h;
        y = top;
        last = i;
    }
    // Unlaid older rows count at the estimate. Example: n 50 and last 20 leave 29 rows, which at
    // 60 each add 1740.
    olderSum += (n - 1 - last) * est;
    // The newer segment grows down from it.
    y = lineY + offset_;
    double newerSum = 0;
    for (int i = anchorIndex_ - 1; i >= 0; --i) {
        if (y > height_ + kCacheExtent) {
            // Newer rows past the lower cache edge use their cached height when known, otherwise
            // the estimate.
            for (int k = i; k >= 0; --k) newerSum += heights_.value(chat_items::keyOf(shown_[k]), est);
            break;
        }
        const double h = measure(i);
        if (y + h > -kCacheExtent) rows_.append(Row{i, chat_items::keyOf(shown_[i]), y, h});
        newerSum += h;
        y += h;
    }
    // minExtent_ is minus the newer content height, which is how far down the view can scroll.
    // maxExtent_ is how far the older content plus topInset and 4 exceeds the space above the
    // line. Both bounds include 0.
    minExtent_ = std::min(0.0, -newerSum);
    maxExtent_ = std::max(0.0, olderSum + topInset() + 4 - lineY);
}

void MessageListState::layOut() {
    // An empty list resets everything, and fillScreen can still ask for older messages.
    if (shown_.isEmpty()) {
        anchorKey_.reset();
        rows_.clear();
        minExtent_ = maxExtent_ = offset_ = 0;
        fillScreen();
        return;
    }
    anchorIndex_ = anchorKey_ ? indexOf(*anchorKey_) : -1;
    if (!opened_) {
        // open may set anchorKey_ to the unread row, so the index is looked up again afterwards.
        open();
        anchorIndex_ = anchorKey_ ? indexOf(*anchorKey_) : -1;
    }
    // An anchor that is unset or no longer shown falls back to the newest row.
    if (anchorIndex_ < 0) {
        anchorKey_ = chat_items::keyOf(shown_.first());
        anchorIndex_ = 0;
    }
    const double prevMin = minExtent_, prevMax = maxExtent_;
    const bool had = haveExtents_;
    layOutPass();
    haveExtents_ = height_ > 0;
    double next = offset_;
    // Stuck to the bottom: the view stays glued to the newest row while the content changes.
    if (had && (minExtent_ != prevMin || maxExtent_ != prevMax) && stick_ && !dragging_ && offset_ <= prevMin + 5)
        next = minExtent_;
    next = std::clamp(next, minExtent_, maxExtent_);
    if (next != offset_) {
        offset_ = next;
        // A second pass is needed because which rows are kept and their tops depend on offset_.
        layOutPass();
    }
    // Paint positions: every motion is a shift of where a row is drawn.
    const double slide = slideShift();
    const double lower = shifts_.lower();
    const auto placeOf = [this](const QString& key) {
        const int i = indexOf(key);
        return i < 0 ? -1 : segmentPlace(i);
    };
    for (auto& r : rows_) {
        const int seg = segmentOf(r.index);
        const double before = shifts_.isEmpty() ? 0 : shifts_.before(seg, segmentPlace(r.index), placeOf);
        // Older-segment rows move by +before and newer-segment rows by -before, plus the arrival
        // slide and shifts_.lower().
        r.paintTop = r.top + (seg == 1 ? before : -before) + slide + lower;
        r.shownHeight = r.height;
        r.growsUp = seg == 1;
        if (auto it = resizes_.find(r.key); it != resizes_.end())
            for (const auto& g : shifts_.gaps())
                if (g.id == it->gap) r.shownHeight = r.height - g.shift();
        if (const Batch* b = batchOf(r.key); b && b->leavers.contains(r.key) && !b->arrivals.contains(r.key)) {
            r.leaving = true;
            r.contentHeight = sizes_.contains(r.key) ? sizes_[r.key].height : 0;
            // A leaving row fades over the first 48% of its batch; at t 0.24 its opacity is 0.5.
            r.opacity = std::clamp(1 - b->t(clock_.nowMs()) / 0.48, 0.0, 1.0);
        } else {
            r.contentHeight = r.height;
        }
    }
    fillScreen();
}

std::optional<MessageListState::Row> MessageListState::rowBoxOf(const QString& key) const {
    // Only rows kept by the last pass and with height count, so a leaving row, which has height 0,
    // has no box.
    for (const auto& r : rows_)
        if (r.key == key && r.height > 0) return r;
    return std::nullopt;
}

// ---- new inputs -------------------------------------------------------------------

void MessageListState::update(MessageListInputs next) {
    // The previous shown list, ghosts included, is kept to diff against.
    const QList<ChatItem> previousShown = shown_;
    const double oldGap = shown_.isEmpty() ? 0 : chat_items::gapUnder(shown_.first());
    const bool itemsChanged = next.items != in_.items;
    const bool wasConnected = in_.connected;
    const bool wasJump = in_.jumpPending;
    const ChatItems previousItems = in_.items;
    in_ = std::move(next);
    if (itemsChanged) {
        ++itemsGeneration_;
        // Motion is planned before shown_ is rebuilt, because leavers are checked against the row
        // boxes of the last layout.
        planMotion(*previousItems);
        shown_ = showWithGhosts(previousShown, *in_.items);
        rebuildKeys();
        // Rows whose message object changed are measured again; the others keep their height.
        QSet<QString> stale;
        for (const auto& old : previousShown) {
            if (old.isDate()) continue;
            const QString key = chat_items::keyOf(old);
            const int i = indexOf(key);
            if (i < 0) continue;
            const auto& now = shown_[i];
            // A row is measured again when its message, album or run position changed; other rows
            // keep their cached height.
            if (now.message != old.message || now.album != old.album || now.firstInRun != old.firstInRun ||
                now.lastInRun != old.lastInRun)
                stale.insert(key);
        }
        // The row under a new newest row changes its gaps.
        invalidateHeights(stale);
        const double d = (shown_.isEmpty() ? 0 : chat_items::gapUnder(shown_.first())) - oldGap;
        // Away from the bottom, the offset moves by the change in the newest row's gap, so the
        // rows on screen stay put. Example: a gap going from 4 to 10 adds 6.
        if (d != 0 && hasPosition() && !atBottom()) offset_ += d;
        // Resolves the promise a waiting showMessage holds, so it can look for its message again.
        if (itemsChanged_) std::exchange(itemsChanged_, std::nullopt)->resolve();
        auto alive = alive_;
        // Runs after the frame, once the extents reflect the new items.
        clock_.afterFrame([this, alive] {
            if (*alive && hasPosition() && maxExtent_ > 0) onScroll();
        });
    }
    // Reconnecting clears the paging give-up state and tries to fill the screen again.
    if (!wasConnected && in_.connected) askAgain();
    // When a pending jump finishes, the sticky date and seen state are recomputed.
    if (wasJump && !in_.jumpPending) scheduleSticky();
    changed();
    if (shown_.isEmpty()) return;
    const QString k = chat_items::keyOf(shown_.first());
    const std::optional<QString> k0 =
        previousShown.isEmpty() ? std::nullopt : std::optional<QString>(chat_items::keyOf(previousShown.first()));
    // A changed first key means there is a new newest row.
    const bool newest = k != k0;
    const bool own = newest && shown_.first().isMessage() && shown_.first().message->isMine;
    if (own) lineKey_.reset();  // the unread line goes once the user writes
    // At the bottom, with the anchor on the old newest row, the anchor moves to the new newest
    // row, so the view keeps showing the newest.
    if (newest && atBottom() && anchorKey_ == k0) {
        anchorKey_ = k;
        return;
    }
    keepAnchor(previousShown);
    if (!newest || atBottom()) return;
    const bool near = nearBottom();
    auto alive = alive_;
    // Own messages, and messages arriving near the bottom, scroll down after the frame. Otherwise
    // the row just newer than the old newest becomes the unseen marker, and the down button shows.
    if (own || near) {
        clock_.afterFrame([this, alive] {
            if (*alive) jumpTo(minExtent_);
        });
    } else if (!unseenKey_ && k0) {
        const int a = indexOf(*k0);
        if (a > 0) unseenKey_ = chat_items::keyOf(shown_[a - 1]);
    }
    if (!own && !near)
        clock_.afterFrame([this, alive] {
            if (*alive) showDown();
        });
}

void MessageListState::keepAnchor(const QList<ChatItem>& previous) {
    // When the anchor row is gone, picks the nearest row from the previous list that still exists.
    // With none, the anchor stays unset, and layOut falls back to the newest row.
    if (!anchorKey_ || indexOf(*anchorKey_) >= 0) return;
    const QString old = *anchorKey_;
    anchorKey_.reset();
    int n = -1;
    for (int i = 0; i < previous.size(); ++i)
        if (chat_items::keyOf(previous[i]) == old) n = i;
    if (n < 0) return;
    // Older rows first: the reading position stays where history is.
    for (int i = n + 1; i < previous.size(); ++i)
        if (const QString k = chat_items::keyOf(previous[i]); indexOf(k) >= 0) return void(anchorKey_ = k);
    for (int i = n - 1; i >= 0; --i)
        if (const QString k = chat_items::keyOf(previous[i]); indexOf(k) >= 0) return void(anchorKey_ = k);
}

// ---- scrolling ----------------------------------------------------------------------

void MessageListState::userScroll(double delta) {
    // A positive delta moves toward older messages.
    if (!hasPosition() || delta == 0) return;
    // Bumping scrollGeneration_ makes any running animateTo stop on its next tick.
    ++scrollGeneration_;
    const bool starting = !dragging_;
    dragging_ = true;
    clock_.cancelTimer(dragEnd_);
    auto alive = alive_;
    // A wheel has no release: a pause ends its scroll.
    dragEnd_ = clock_.startTimer(150, [this, alive] {
        if (*alive) userScrollEnded();
    });
    // When the content does not fill the viewport, paging restarts with fresh attempts.
    if (starting && maxExtent_ <= 0) {
        fillExhausted_ = false;
        fillAttempts_ = 0;
        loadOlder();
    }
    stickyShown_ = true;
    clock_.cancelTimer(stickyHide_);
    // The rule takes movement toward newer messages, hence -delta.
    rule_.scrolled(newestOnScreen(), -delta);
    syncDown();
    if (in_.onUserScroll) in_.onUserScroll(delta > 0);
    offset_ = std::clamp(offset_ + delta, minExtent_, maxExtent_);
    layOut();
    onScroll();
    // Within 200 of the oldest edge, older messages are requested.
    if (maxExtent_ > 0 && offset_ >= maxExtent_ - 200) loadOlder();
    changed();
}

void MessageListState::userScrollEnded() {
    clock_.cancelTimer(dragEnd_);
    dragging_ = false;
    if (!stickyShown_) return;
    clock_.cancelTimer(stickyHide_);
    auto alive = alive_;
    // The sticky header hides 500 ms after scrolling stops; scrolling again cancels this timer.
    stickyHide_ = clock_.startTimer(500, [this, alive] {
        if (!*alive) return;
        stickyShown_ = false;
        changed();
    });
}

void MessageListState::jumpTo(double offset) {
    if (!hasPosition()) return;
    // jumpTo does not bump scrollGeneration_, which lets animateTo drive the offset through it.
    offset_ = std::clamp(offset, minExtent_, maxExtent_);
    layOut();
    onScroll();
    if (maxExtent_ > 0 && offset_ >= maxExtent_ - 200) loadOlder();
    changed();
}

QCoro::Task<void> MessageListState::animateTo(double target, double ms) {
    // Eases the offset to target over ms and resolves when done. A user scroll or a newer
    // animateTo bumps the generation, which ends this animation early.
    const int generation = ++scrollGeneration_;
    const double from = offset_;
    const double start = clock_.nowMs();
    auto alive = alive_;
    async::Promise<void> done;
    FrameClock::Id id = 0;
    id = addTicker([this, alive, generation, from, target, start, ms, done, &id](double now) mutable {
        if (!*alive) return done.resolve();
        if (generation != scrollGeneration_) {
            removeTicker(id);
            return done.resolve();
        }
        // With ms of 0 or less, the first tick goes straight to the target.
        const double t = ms <= 0 ? 1 : std::clamp((now - start) / ms, 0.0, 1.0);
        const int keep = scrollGeneration_;
        jumpTo(from + (target - from) * curves::easeOutQuint(t));
        // The generation is restored after jumpTo, so a bump made during jumpTo does not end this
        // animation.
        scrollGeneration_ = keep;
        if (t >= 1) {
            removeTicker(id);
            done.resolve();
        }
    });
    co_await done;
}

void MessageListState::onScroll() {
    // Near the bottom the down button hides, then the rule's state is synced to downShown_.
    if (nearBottom()) rule_.hide();
    syncDown();
    scheduleSticky();
}

// ---- paging -------------------------------------------------------------------------

void MessageListState::loadOlder() {
    async::detach(loadOlderTask());
}

QCoro::Task<void> MessageListState::loadOlderTask() {
    // Only one load runs at a time. An exception counts as failed, and having no callback counts
    // as the end.
    if (loadingOlder_) co_return;
    loadingOlder_ = true;
    auto alive = alive_;
    OlderMessages result = OlderMessages::end;
    if (in_.onLoadOlder) {
        try {
            result = co_await in_.onLoadOlder();
        } catch (...) {
            result = OlderMessages::failed;
        }
    }
    if (!*alive) co_return;
    loadingOlder_ = false;
    // more counts one attempt; end or failed stops fillScreen until the row count changes or
    // askAgain runs.
    if (result == OlderMessages::more) ++fillAttempts_;
    else fillExhausted_ = true;
    clock_.afterFrame([this, alive] {
        if (*alive) fillScreen();
    });
}

void MessageListState::fillScreen() {
    // Keeps requesting older messages while the content does not fill the viewport, up to 5 tries
    // for each row count.
    if (loadingOlder_ || height_ <= 0) return;
    if (hasPosition() && maxExtent_ > 0) return;
    // A changed row count resets the tries, so each growth of the list gets 5 more.
    if (int(shown_.size()) != fillCount_) {
        fillCount_ = int(shown_.size());
        fillAttempts_ = 0;
        fillExhausted_ = false;
    }
    if (!fillExhausted_ && fillAttempts_ < 5) loadOlder();
}

void MessageListState::askAgain() {
    fillExhausted_ = false;
    fillAttempts_ = 0;
    auto alive = alive_;
    clock_.afterFrame([this, alive] {
        if (*alive) fillScreen();
    });
}

// ---- opening, unread line, seen tracking ---------------------------------------------

void MessageListState::open() {
    int a = -1;
    if (in_.unreadStartId) {
        for (int i = 0; i < shown_.size() && a < 0; ++i)
            for (const auto& m : chat_items::messagesOf(shown_[i]))
                if (m->id == *in_.unreadStartId) a = i;
    }
    // Opens when there is no unread start, when the unread message is present, or once the 2 s
    // wait has run out.
    if (!in_.unreadStartId || a >= 0 || gaveUpWaiting_) {
        clock_.cancelTimer(openTimer_);
        opened_ = true;
        scheduleSticky();
        if (a >= 0) {
            const QString key = chat_items::keyOf(shown_[a]);
            unseenKey_ = key;
            // The line row becomes the line, anchor and unseen marker, sticking to the bottom is
            // turned off, and the row is positioned after the frame.
            if (in_.placeAtUnread) {
                lineRowKey_ = lineKey_ = anchorKey_ = key;
                placing_ = true;
                stick_ = false;
                auto alive = alive_;
                clock_.afterFrame([this, alive] {
                    if (*alive) async::detach(placeAtLine());
                });
            }
        }
        changed();
        return;
    }
    // Repeated calls while waiting do not restart the timer.
    if (clock_.timerRunning(openTimer_)) return;
    auto alive = alive_;
    // The unread message did not arrive in time: open without a line.
    openTimer_ = clock_.startTimer(2000, [this, alive] {
        if (!*alive) return;
        gaveUpWaiting_ = true;
        changed();
    });
}

QCoro::Task<void> MessageListState::placeAtLine() {
    auto alive = alive_;
    // Up to 4 passes move the line row to 39 below the top inset, waiting a frame between passes,
    // because heights around it may change after each jump.
    for (int pass = 0; pass < 4; ++pass) {
        if (!*alive || !hasPosition() || !lineKey_) break;
        const auto row = rowBoxOf(*lineKey_);
        if (!row) break;
        // The row's height without the line plus the newer content height (-minExtent_) is
        // compared with half the viewport. Example: 200 against a 600 viewport drops the line.
        if (pass == 0 && row->height - kLineHeight - minExtent_ <= height_ / 2) {
            // Every unread row fits in the lower half: no line, open at the bottom.
            lineKey_.reset();
            invalidateHeights({});
            layOut();
            jumpTo(minExtent_);
            break;
        }
        const double target = std::clamp(offset_ + (topInset() + 39 - row->top), minExtent_, maxExtent_);
        if (std::abs(target - offset_) < 0.5) break;
        jumpTo(target);
        co_await clock_.endOfFrame();
    }
    if (!*alive) co_return;
    // Sticking to the bottom is restored only after placing, so layOut does not pull the view down
    // meanwhile.
    stick_ = true;
    placing_ = false;
    changed();
    onScroll();
    showDown();
}

void MessageListState::scheduleSticky() {
    if (stickyScheduled_) return;
    stickyScheduled_ = true;
    auto alive = alive_;
    clock_.afterFrame([this, alive] {
        if (!*alive) return;
        stickyScheduled_ = false;
        updateSticky();
    });
}

void MessageListState::updateSticky() {
    if (height_ <= 0) return;
    const double top = topInset();
    const double bottom = height_ - bottomInset();
    std::optional<int> p;
    bool dayAtTop = false;
    const Row* r = nullptr;
    const Row* m = nullptr;
    // p is the newest row whose bottom is inside the insets, r is the topmost row still visible,
    // and m is the visible message row with the lowest bottom.
    for (const auto& row : rows_) {
        if (row.height <= 0) continue;
        const double rowBottom = row.top + row.height;
        const ChatItem& item = shown_[row.index];
        if (rowBottom > top && rowBottom <= bottom + 1 && (!p || row.index < *p)) p = row.index;
        if (item.isDate() && std::abs(row.top - top) < 40) dayAtTop = true;
        if (rowBottom > top && (!r || row.top < r->top)) r = &row;
        if (item.isMessage() && rowBottom > top && row.top < bottom && (!m || rowBottom > m->top + m->height)) m = &row;
    }
    std::optional<QDateTime> newest;
    // The newest visible time is reported only away from the bottom; near the bottom it is
    // nullopt.
    if (!nearBottom() && m) newest = shown_[m->index].message->time;
    // Reported once at first, then only when it changes.
    if (!reportedNewest_ || newest != newestTime_) {
        reportedNewest_ = true;
        newestTime_ = newest;
        if (in_.onNewestVisible) in_.onNewestVisible(newest);
    }
    std::optional<QDate> day;
    // The sticky date is the top row's day, unless a date row already sits within 40 of the top.
    if (!dayAtTop && r) {
        const auto& item = shown_[r->index];
        day = item.isDate() ? item.day : item.message->time.toLocalTime().date();
    }
    if (day != stickyDate_) {
        stickyDate_ = day;
        changed();
    }
    noteSeen(p);
}

void MessageListState::noteSeen(std::optional<int> p) {
    // Near the bottom everything counts as seen. Otherwise, once p reaches the unseen marker, the
    // marker moves to the row just newer than p. The first message from p toward older rows is
    // then reported as read.
    if (in_.jumpPending || placing_ || !opened_ || shown_.isEmpty()) return;
    MessagePtr report;
    const bool near = nearBottom();
    if (near) {
        if (unseenKey_) unseenKey_.reset(), changed();
    } else if (unseenKey_ && p) {
        const int a = indexOf(*unseenKey_);
        if (a < 0) {
            unseenKey_.reset();
            changed();
        } else if (a >= *p) {
            unseenKey_ = *p > 0 ? std::optional<QString>(chat_items::keyOf(shown_[*p - 1])) : std::nullopt;
            changed();
            for (int i = *p; i < shown_.size() && !report; ++i)
                if (shown_[i].isMessage()) report = shown_[i].message;
        }
    }
    // onReading fires when there is a message to report, or when the near-bottom state flipped.
    if (!report && lastAtEnd_ == near) return;
    lastAtEnd_ = near;
    if (in_.onReading) in_.onReading(report, near);
}

int MessageListState::unseenCount() const {
    // Counts incoming, non-line messages from the newest row down to the marker row inclusive; an
    // album counts each of its messages. The result is 0 when the marker is not in the list.
    if (!unseenKey_) return 0;
    int sum = 0;
    for (const auto& item : shown_) {
        if (item.isMessage() && !item.message->isMine && !item.message->isLine)
            sum += item.album.isEmpty() ? 1 : int(item.album.size());
        if (chat_items::keyOf(item) == *unseenKey_) return sum;
    }
    return 0;
}

std::optional<QString> MessageListState::unseenMention() const {
    if (!unseenKey_) return std::nullopt;
    const int a = indexOf(*unseenKey_);
    if (a < 0) return std::nullopt;
    // Searches from the marker toward newer rows, so the oldest unseen mention is returned.
    for (int i = a; i >= 0; --i)
        for (const auto& m : chat_items::messagesOf(shown_[i]))
            if (m->mentionsMe) return m->id;
    return std::nullopt;
}

// ---- down button ----------------------------------------------------------------------

bool MessageListState::newestOnScreen() const {
    // The newest row counts as on screen while offBottom() is less than its height plus the bottom
    // inset. It counts as off screen when it has no box.
    if (shown_.isEmpty() || !hasPosition()) return true;
    const auto row = rowBoxOf(chat_items::keyOf(shown_.first()));
    if (!row) return false;
    return offBottom() < row->height + bottomInset();
}

void MessageListState::showDown() {
    if (!hasPosition() || nearBottom()) return;
    rule_.show();
    syncDown();
}

void MessageListState::syncDown() {
    // changed() fires only when the shown state actually flips.
    if (rule_.visible() == downShown_) return;
    downShown_ = rule_.visible();
    changed();
}

// ---- jumps ------------------------------------------------------------------------------

QCoro::Task<bool> MessageListState::showMessage(QString id, bool light, std::optional<QString> part) {
    // Finds the id, as a server or local id, in shown_. If it is missing, pages back up to 100
    // times, waiting up to 2 s for new items after each load. It stops when the message is found,
    // a load fails, the end is reached, the state is destroyed, or a newer showMessage starts.
    const int generation = ++jumpGeneration_;
    litPart_ = part;
    auto alive = alive_;
    const auto find = [this, &id]() -> std::optional<QString> {
        for (const auto& item : shown_)
            for (const auto& m : chat_items::messagesOf(item))
                if (m->id == id || (!m->localId.isEmpty() && m->localId == id)) return chat_items::keyOf(item);
        return std::nullopt;
    };
    for (int pass = 0; *alive && generation == jumpGeneration_; ++pass) {
        if (const auto key = find()) {
            co_await goTo(*key, light);
            co_return true;
        }
        if (pass >= 100) break;
        while (*alive && loadingOlder_) co_await clock_.sleep(50);
        if (!*alive || generation != jumpGeneration_) break;
        // update resolves this promise when the items change.
        itemsChanged_ = async::Promise<void>();
        auto waitItems = *itemsChanged_;
        loadingOlder_ = true;
        OlderMessages result = OlderMessages::end;
        if (in_.onLoadOlder) {
            try {
                result = co_await in_.onLoadOlder();
            } catch (...) {
                result = OlderMessages::failed;
            }
        }
        if (!*alive) co_return false;
        loadingOlder_ = false;
        if (result == OlderMessages::failed) break;
        // The timer resolves the wait when no new items arrive.
        const auto limit = clock_.startTimer(2000, [waitItems]() mutable { waitItems.resolve(); });
        co_await waitItems;
        if (!*alive) co_return false;
        clock_.cancelTimer(limit);
        // After the end is reached, one last look is made before giving up.
        if (result == OlderMessages::end && !find()) break;
    }
    co_return false;
}

void MessageListState::runLight(QString key) {
    litKey_ = key;
    lightStart_ = clock_.nowMs();
    clock_.cancelTimer(lightTimer_);
    auto alive = alive_;
    // The highlight lasts 1250 ms, and the ticker repaints during its fade after 1000 ms.
    FrameClock::Id ticker = addTicker([this, alive](double now) {
        if (*alive && now - lightStart_ > 1000) changed();
    });
    lightTimer_ = clock_.startTimer(1250, [this, alive, key, ticker] {
        if (!*alive) return;
        removeTicker(ticker);
        // If a newer highlight moved to another key, that highlight keeps its own state.
        if (litKey_ != key) return;
        litKey_.reset();
        litPart_.reset();
        changed();
    });
    changed();
}

double MessageListState::lightStrength() const {
    if (!litKey_ || lightStart_ < 0) return 0;
    const double t = (clock_.nowMs() - lightStart_) / 1250;
    // Full strength for the first 80% (1000 ms), then falling linearly to 0. Example: at 1125 ms,
    // t is 0.9 and strength is 0.5.
    return t < 0.8 ? 1 : std::clamp((1 - t) / 0.2, 0.0, 1.0);
}

QCoro::Task<void> MessageListState::goTo(QString key, bool light) {
    auto alive = alive_;
    if (light) runLight(key);
    // A row already laid out is centred with animation.
    if (const auto row = rowBoxOf(key); row && hasPosition()) {
        co_await center(*row, true);
        co_return;
    }
    // Otherwise the anchor moves to the row and offset 0 puts it at the line; after a frame it is
    // centred without animation. Sticking stays off meanwhile, so layOut does not pull the view
    // back to the bottom.
    stick_ = false;
    anchorKey_ = key;
    changed();
    layOut();
    if (hasPosition()) jumpTo(0);
    co_await clock_.endOfFrame();
    if (!*alive) co_return;
    if (const auto row = rowBoxOf(key)) co_await center(*row, false);
    if (*alive) stick_ = true;
}

QCoro::Task<void> MessageListState::center(Row row, bool animate) {
    if (!hasPosition()) co_return;
    auto alive = alive_;
    const double t = topInset();
    const double b = height_ - bottomInset();
    // A row taller than the space between the insets is aligned to the top; others are centred.
    // Example: insets giving 50 to 550, row top 400 and height 100: the row's centre is 450, so d
    // is -150.
    const double d = row.height > b - t ? t - row.top : (t + b) / 2 - (row.top + row.height / 2);
    const double target = std::clamp(offset_ + d, minExtent_, maxExtent_);
    if (animate && std::abs(target - offset_) > 1) co_await animateTo(target, 300);
    else jumpTo(target);
    if (*alive) showDown();
}

QCoro::Task<void> MessageListState::toBottom() {
    if (!hasPosition()) co_return;
    auto alive = alive_;
    // For long distances, scrollDownPlan gives a start nearer the bottom. The view jumps there
    // first, then animates the rest.
    const auto [ms, from] = chat_motion::scrollDownPlan(offBottom(), height_);
    if (from < offBottom()) {
        jumpTo(minExtent_ + from);
        co_await clock_.endOfFrame();
        if (!*alive || !hasPosition()) co_return;
    }
    co_await animateTo(minExtent_, ms);
}

// ---- motion -------------------------------------------------------------------------------

void MessageListState::planMotion(const QList<ChatItem>& previousItems) {
    // Plans only when the item count changed and chat motion is on. Arrivals and leavers from
    // chat_motion form one timed batch with a repainting ticker.
    if (previousItems.size() == in_.items->size() || !in_.chatMotion) return;
    QList<QString> oldKeys, newKeys;
    for (const auto& i : previousItems) oldKeys.append(chat_items::keyOf(i));
    for (const auto& i : *in_.items) newKeys.append(chat_items::keyOf(i));
    const bool ready = opened_ && !placing_ && hasPosition();
    const auto& newest = in_.items->isEmpty() ? ChatItem{} : in_.items->first();
    // An own arrival is a newest message of mine whose key was not there before; it animates like
    // an arrival near the bottom.
    const bool ownArrival = newest.isMessage() && newest.message->isMine && !oldKeys.contains(newKeys.first());
    const auto arrivals = chat_motion::arrivingRows(newKeys, ownArrival || nearBottom(), oldKeys, true, ready);
    QSet<QString> leavers;
    for (const auto& k : chat_motion::leavingRows(newKeys, oldKeys, true, ready))
        if (rowBoxOf(k)) leavers.insert(k);
    if (arrivals.isEmpty() && leavers.isEmpty()) return;
    Batch batch;
    batch.id = nextBatch_++;
    batch.start = clock_.nowMs();
    int order = 0;
    for (const auto& k : newKeys)
        if (arrivals.contains(k)) batch.arrivals.insert(k, order++);
    batch.leavers = leavers;
    // Within 5 of the bottom, the current distance from it is saved for the slide.
    if (offBottom() <= 5) batch.startShift = offBottom();
    // Leavers stay in shown_ as ghosts until their batch ends.
    ghosts_ += leavers;
    auto alive = alive_;
    const int id = batch.id;
    batch.ticker = addTicker([this, alive, id](double now) {
        if (!*alive) return;
        for (const auto& b : batches_)
            if (b.id == id) {
                changed();
                if (b.t(now) >= 1) endBatch(id);
                return;
            }
    });
    batches_.append(batch);
}

QList<ChatItem> MessageListState::showWithGhosts(const QList<ChatItem>& previousShown,
                                                 const QList<ChatItem>& next) const {
    // Without ghosts, the new items are shown as they are; otherwise ghosts from the previous list
    // are merged in at the positions withGhosts gives.
    if (ghosts_.isEmpty()) return next;
    QList<QString> prevKeys, nextKeys;
    for (const auto& i : previousShown) prevKeys.append(chat_items::keyOf(i));
    for (const auto& i : next) nextKeys.append(chat_items::keyOf(i));
    QList<ChatItem> out;
    for (const auto& s : chat_motion::withGhosts(prevKeys, nextKeys, ghosts_))
        out.append(s.fromNext ? next[s.index] : previousShown[s.index]);
    return out;
}

void MessageListState::endBatch(int id) {
    const auto it = std::find_if(batches_.begin(), batches_.end(), [id](const Batch& b) { return b.id == id; });
    if (it == batches_.end()) return;
    const Batch batch = *it;
    batches_.erase(it);
    removeTicker(batch.ticker);
    if (!batch.leavers.isEmpty()) {
        // Drops the batch's ghosts and leave gaps, rebuilds shown_ without them, and moves the
        // anchor if it was a ghost.
        ghosts_ -= batch.leavers;
        for (const auto& k : batch.leavers)
            if (auto g = leaveGaps_.find(k); g != leaveGaps_.end()) shifts_.close(*g), leaveGaps_.erase(g);
        const auto previous = shown_;
        shown_ = showWithGhosts(previous, *in_.items);
        rebuildKeys();
        keepAnchor(previous);
    }
    scheduleSticky();
    changed();
}

double MessageListState::slideShift() const {
    double sum = 0;
    const double now = clock_.nowMs();
    for (const auto& b : batches_) {
        if (b.arrivals.isEmpty()) continue;
        double enter = 0;
        for (double h : b.enterHeights) enter += h;
        sum += chat_motion::batchSlide(enter, b.startShift, b.t(now));
    }
    // Only the part of the summed slide beyond offBottom() applies. Example: a sum of 80 with
    // offBottom 30 gives 50; a sum at or below offBottom gives 0.
    return sum != 0 && sum > offBottom() ? sum - offBottom() : 0;
}
