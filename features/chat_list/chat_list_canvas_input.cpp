/*
 * Turns the canvas's mouse and wheel events into gestures. A press arms a pending gesture and, on
 * a chat's avatar, a hold timer for the preview. The first moves decide whether the press becomes
 * a pinned-row drag, a left swipe, a tab slide or a pull past the top. The release finishes that
 * gesture or, when none began, activates the pressed row. The gesture state, the press row and
 * point, and the timed x samples behind the slide speed live in the canvas's fields and are reset
 * at each press, while the frame clock times the hold and stamps the samples.
 */
#include "features/chat_list/chat_list_canvas.h"

#include "widgets/interface_scale.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using ui_scale::px;

namespace {

constexpr double swipeThreshold = 0.45;
constexpr double holdMs = 1000;
// A drag's speed counts the pointer's path over this last stretch of time.
constexpr double velocityWindowMs = 100;

}  // namespace

// Falls back to the shared window clock when setClock was not called, so the hold timer and the
// samples still have a clock.
FrameClock& ChatListCanvas::clock() const {
    return clock_ ? *clock_ : QtFrameClock::shared();
}

void ChatListCanvas::wheelEvent(QWheelEvent* e) {
    // Touchpads give pixel deltas; otherwise one wheel notch of 120 angle units scrolls px(62) *
    // 1.5, which is 93 px when px(1) is 1.
    const double dy = !e->pixelDelta().isNull() ? e->pixelDelta().y() : e->angleDelta().y() / 120.0 * px(62) * 1.5;
    scrollTo(offset_ - dy);
    // The offset is reported in logical px, divided by px(1).
    if (onScroll) onScroll({archive_pull::Scroll::Kind::update, 0, offset_ / px(1)});
    e->accept();
}

void ChatListCanvas::setHovered(int row) {
    // Returning early on the same row spares the repaint and the onHover call on every move inside
    // one row.
    if (row == hovered_) return;
    const int old = hovered_;
    hovered_ = row;
    // The old row is bounds-checked because rows_ may have been replaced since it was hovered;
    // archive rows carry the hover in the row itself.
    if (old >= 0 && old < rows_.size()) {
        if (rows_[old].kind == ListRow::Kind::archive) rows_[old].hovered = false;
        update(rowRect(old).toAlignedRect());
    }
    if (row >= 0) {
        if (rows_[row].kind == ListRow::Kind::archive) rows_[row].hovered = true;
        update(rowRect(row).toAlignedRect());
    }
    // onHover gets the chat only for chat rows; archive and other rows, and leaving the list,
    // report nullptr.
    if (onHover) onHover(row >= 0 && rows_[row].kind == ListRow::Kind::chat ? rows_[row].chat : nullptr);
}

void ChatListCanvas::leaveEvent(QEvent*) {
    // During a gesture the hover stays, so a drag that leaves the widget keeps its hovered row.
    if (gesture_ == Gesture::none) setHovered(-1);
}

void ChatListCanvas::cancelHold() {
    // hold_ of 0 means no timer is running.
    if (hold_) clock().cancelTimer(hold_);
    hold_ = 0;
}

double ChatListCanvas::dragVelocity() const {
    if (samples_.size() < 2) return 0;
    const double now = clock().nowMs();
    const Sample& last = samples_.back();
    if (now - last.ms > velocityWindowMs) return 0;  // the pointer rested before letting go
    auto first = samples_.begin();
    while (last.ms - first->ms > velocityWindowMs) ++first;
    const double dt = last.ms - first->ms;
    // For samples at 0 ms x=100 and 80 ms x=20, released at once, this gives (20-100)/80*1000 =
    // -1000 px/s, then divided by px(1).
    return dt > 0 ? (last.x - first->x) / dt * 1000 / px(1) : 0;
}

void ChatListCanvas::mousePressEvent(QMouseEvent* e) {
    // A new press drops any hold still armed and the preview flag left by the last press.
    cancelHold();
    previewShown_ = false;
    pressRow_ = rowAt(e->position());
    pressAt_ = lastAt_ = e->position();
    samples_ = {{clock().nowMs(), e->position().x()}};
    gesture_ = Gesture::pending;
    // While enabled, the slide hears of every press before it is known whether the press becomes a
    // slide; the release cancels it otherwise.
    if (slideEnabled && onSlideDown) onSlideDown();
    // Holding the button on a chat's avatar peeks into the chat; Alt peeks at once.
    if (pressRow_ < 0 || e->buttons() != Qt::LeftButton || !onPreview) return;
    const ListRow& row = rows_[pressRow_];
    if (row.kind != ListRow::Kind::chat || row.chat->isForum) return;
    const QPoint global = e->globalPosition().toPoint();
    const auto peek = [this, key = row.key, global] {
        hold_ = 0;
        // The rows may have been replaced while the timer ran; the key check lets the peek apply
        // only while the pressed row is still the same chat.
        if (pressRow_ < 0 || pressRow_ >= rows_.size() || rows_[pressRow_].key != key) return;
        previewShown_ = true;
        setHovered(-1);
        onPreview(rows_[pressRow_], global);
    };
    // Alt peeks at once; otherwise the hold timer runs only when the press lands left of the text
    // start, over the avatar.
    if (e->modifiers() & Qt::AltModifier) peek();
    else if (e->position().x() < px(chat_tile::textStart)) hold_ = clock().startTimer(holdMs, peek);
}

void ChatListCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (gesture_ == Gesture::none) {
        setHovered(rowAt(e->position()));
        return;
    }
    // Moving over the text area ends the hold, so only a steady press on the avatar peeks.
    if (hold_ && e->position().x() >= px(chat_tile::textStart)) cancelHold();
    samples_.push_back({clock().nowMs(), e->position().x()});
    const QPointF d = e->position() - pressAt_;
    const QPointF step = e->position() - lastAt_;
    lastAt_ = e->position();
    const bool pressed = e->buttons() & Qt::LeftButton;
    // The gesture is decided only from the pending state; once a preview was shown, the press
    // never becomes a gesture.
    if (gesture_ == Gesture::pending && pressed && !previewShown_) {
        const ListRow* row = pressRow_ >= 0 && pressRow_ < rows_.size() ? &rows_[pressRow_] : nullptr;
        const bool swipes = row && (row->kind == ListRow::Kind::archive ||
                                    (row->kind == ListRow::Kind::chat && row->swipe != chat_selection::RowSwipe::none));
        const bool across = std::abs(d.x()) > px(8) && std::abs(d.x()) > std::abs(d.y());
        // Reordering is checked first: a vertical move of more than 4 px on a reorderable row
        // starts the drag even if the move is mostly horizontal.
        if (row && row->options.reordering && std::abs(d.y()) > px(4)) {
            gesture_ = Gesture::dragging;
        } else if (swipes && across && d.x() < 0) {
            // Only towards the reading start.
            gesture_ = Gesture::swiping;
            spring_.stop();
            swipeKey_ = row->key;
        } else if (slideEnabled && across) {
            gesture_ = Gesture::sliding;
            cancelHold();
            if (onSlide) onSlide(d.x() / px(1));  // the pages follow the pointer from the press on
            return;
        } else if (pullEnabled && offset_ <= 0 && d.y() > px(8) && std::abs(d.y()) > std::abs(d.x())) {
            gesture_ = Gesture::pulling;
            cancelHold();
            if (onScroll) onScroll({archive_pull::Scroll::Kind::overscrollByDrag, d.y() / px(1), 0});
            return;
        }
    }
    if (gesture_ == Gesture::swiping) {
        // Clamped at 0, so moving back right of the press point leaves the row in place instead of
        // swiping it right.
        swipeDx_ = std::min(0.0, d.x());
        update(rowRect(pressRow_).toAlignedRect());
    } else if (gesture_ == Gesture::dragging) {
        // dragY_ is the dragged row's top, following the pointer from the row's own place.
        dragY_ = rowRect(pressRow_).top() + d.y();
        update();
    } else if (gesture_ == Gesture::sliding) {
        // After the first call gave the whole offset since the press, the slide gets step deltas.
        if (onSlide && step.x() != 0) onSlide(step.x() / px(1));
    } else if (gesture_ == Gesture::pulling) {
        // Only a pull further down goes past the top; the list itself stays at its start.
        if (onScroll && step.y() > 0) onScroll({archive_pull::Scroll::Kind::overscrollByDrag, step.y() / px(1), 0});
    }
}

void ChatListCanvas::springBack() {
    spring_.stop();
    spring_.setStartValue(swipeDx_);
    spring_.setEndValue(0.0);
    spring_.start();
}

void ChatListCanvas::mouseReleaseEvent(QMouseEvent* e) {
    cancelHold();
    const Gesture gesture = gesture_;
    // The gesture is cleared before any callback runs, so a callback finds no gesture in progress.
    gesture_ = Gesture::none;
    if (gesture == Gesture::sliding) {
        if (onSlideEnd) onSlideEnd(dragVelocity());
        return;
    }
    if (gesture == Gesture::pulling) {
        if (onScroll) onScroll({archive_pull::Scroll::Kind::end, 0, offset_ / px(1)});
        return;
    }
    // A press that did not become a slide lets a caught slide settle.
    if (slideEnabled && onSlideCancel) onSlideCancel();
    if (pressRow_ < 0 || pressRow_ >= rows_.size()) return;
    // A copy, so the callbacks below get a row that stays valid if they change rows_.
    const ListRow row = rows_[pressRow_];
    if (gesture == Gesture::swiping) {
        // The swipe counts at 45 % of the width, so 180 px to the left on a 400 px wide canvas;
        // either way the row springs back.
        const bool done = -swipeDx_ >= swipeThreshold * width();
        if (done && onSwiped) onSwiped(row);
        springBack();
        return;
    }
    if (gesture == Gesture::dragging) {
        // The drop place: the block row under the dragged row's centre.
        const double centre = dragY_ + rowRect(pressRow_).height() / 2;
        // Starts at the row's own index, so a drop outside every row of the block leaves it in
        // place.
        int target = row.blockIndex;
        for (int i = 0; i < rows_.size(); ++i) {
            if (rows_[i].block != row.block || rows_[i].blockIndex < 0) continue;
            const QRectF r = rowRect(i);
            if (centre >= r.top() && centre < r.bottom()) target = rows_[i].blockIndex;
        }
        int lastIndex = row.blockIndex;
        // The highest index in the block bounds the target.
        for (const auto& r : rows_)
            if (r.block == row.block) lastIndex = std::max(lastIndex, r.blockIndex);
        if (centre < rowRect(pressRow_).top() && target == row.blockIndex) target = row.blockIndex;
        target = std::clamp(target, 0, lastIndex);
        update();
        if (target != row.blockIndex && onReorder) onReorder(row.block, row.blockIndex, target);
        return;
    }
    // The press that opened a preview does not open the chat as well.
    if (previewShown_) {
        previewShown_ = false;
        return;
    }
    // A release over a different row than the pressed one opens nothing.
    if (rowAt(e->position()) != pressRow_) return;
    if (e->button() == Qt::LeftButton && onActivate) onActivate(row);
    else if (e->button() == Qt::RightButton && onSecondary) onSecondary(row, e->globalPosition().toPoint());
}
