/*
 * Decides which pinned message the chat's pin bar shows and whether pin requests took effect.
 * PinState drops locally unpinned ids from the server's pins, then picks the shown pin from a
 * tap-chosen index or from the newest visible message time; its update methods return whether the
 * bar must change. PinWatch times each pin or unpin request on the FrameClock and calls refused
 * when the pins never reach, or later leave, the wanted state.
 */
#include "features/message_list/pins.h"

namespace pinned_bar {

// Returns the first pin whose time is not after the newest visible time, else the last one; e.g.
// times 10, 7, 3 with visible 8 give 1, with visible 2 give 2.
int pinnedIndexFor(const QList<ChatMessage>& pins, const std::optional<QDateTime>& newestVisible) {
    if (pins.isEmpty() || !newestVisible) return 0;
    for (qsizetype i = 0; i < pins.size(); ++i)
        if (pins[i].time <= *newestVisible) return int(i);
    return int(pins.size() - 1);
}

}  // namespace pinned_bar

QList<ChatMessage> PinState::pinsOf(const PinnedMessages& pinned) const {
    if (allDropped_) return {};
    QList<ChatMessage> out;
    for (const auto& m : pinned.messages)
        if (!locallyUnpinned_.contains(m.id)) out.append(m);
    return out;
}

int PinState::pinIndex(const QList<ChatMessage>& pins) const {
    // A chosen index past the end, after the pins shrank, falls back to the reading position.
    if (chosen_ && *chosen_ < pins.size()) return *chosen_;
    return pinned_bar::pinnedIndexFor(pins, newestVisible_);
}

bool PinState::onNewestVisible(const PinnedMessages& pinned, std::optional<QDateTime> time) {
    const auto pins = pinsOf(pinned);
    const int before = pins.isEmpty() ? 0 : pinIndex(pins);
    newestVisible_ = time;
    // Scrolled above the chosen pin: the bar follows the reading position again.
    if (chosen_ && !wrapped_ && *chosen_ < pins.size() && time && *time < pins[*chosen_].time) chosen_.reset();
    return !pins.isEmpty() && pinIndex(pins) != before;
}

bool PinState::onUserScroll(bool towardOlder) {
    // Scrolling older keeps a tap choice unless the taps have wrapped around to the first pin.
    if (!chosen_ || (towardOlder && !wrapped_)) return false;
    chosen_.reset();
    return true;
}

bool PinState::tapBar(const PinnedMessages& pinned) {
    const auto pins = pinsOf(pinned);
    if (pins.isEmpty()) return false;
    const int next = pinIndex(pins) + 1;
    // Tapping past the last pin wraps to index 0 and marks the wrap, which the scroll handlers
    // check.
    wrapped_ = next >= pins.size();
    chosen_ = wrapped_ ? 0 : next;
    return true;
}

bool PinState::onPinned(const PinnedMessages& pinned) {
    bool changed = false;
    for (auto it = locallyUnpinned_.begin(); it != locallyUnpinned_.end();) {
        // A local unpin is forgotten once the server's list no longer holds that id.
        if (!pinned.isPinned(*it)) it = locallyUnpinned_.erase(it), changed = true;
        else ++it;
    }
    if (pinned.messages.isEmpty() && allDropped_) allDropped_ = false, changed = true;
    return changed;
}

PinState::Question PinState::pinQuestion(const PinnedMessages& pinned, const ChatMessage& message,
                                         bool oneToOne) const {
    const auto pins = pinsOf(pinned);
    if (!pins.isEmpty()) {
        const ChatMessage& current = oneToOne ? pins[pinIndex(pins)] : pins.first();
        if (message.time < current.time) return Question::older;
    }
    return oneToOne ? Question::oneToOne : Question::group;
}

PinWatch::PinWatch(FrameClock& clock, std::function<void()> refused) : clock_(clock), refused_(std::move(refused)) {}

PinWatch::~PinWatch() {
    for (const auto& a : asked_) clock_.cancelTimer(a.timer);
}

void PinWatch::asked(const QString& id, const PinnedMessages& pins, bool wanted) {
    if (auto it = asked_.find(id); it != asked_.end()) clock_.cancelTimer(it->timer), asked_.erase(it);
    Asked entry;
    entry.wanted = wanted;
    // A request the current pins already match counts as seen at once.
    entry.seen = wanted == pins.isPinned(id);
    entry.timer = clock_.startTimer(kWaitMs, [this, id] {
        const auto entry = asked_.take(id);
        if (!entry.seen) refused_();
    });
    asked_.insert(id, entry);
}

void PinWatch::seen(const PinnedMessages& pins) {
    const auto ids = asked_.keys();
    for (const auto& id : ids) {
        auto& entry = asked_[id];
        if (pins.isPinned(id) == entry.wanted) {
            entry.seen = true;
        } else if (entry.seen) {
            clock_.cancelTimer(entry.timer);
            asked_.remove(id);
            refused_();
        }
    }
}
