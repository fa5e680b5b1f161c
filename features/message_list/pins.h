#pragma once

// The conversation's side of pinned messages: which pins the bar shows and which one it
// points at as the user reads, the question asked before pinning, and the watch that a
// Telegram bridge really carried a pin change out.

#include "data/model/shared_media.h"
#include "widgets/frame_clock.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>

#include <functional>
#include <optional>

namespace pinned_bar {

// 0 without pins or time; else the first pin (newest first) not after the time; else the
// oldest pin.
int pinnedIndexFor(const QList<ChatMessage>& pins, const std::optional<QDateTime>& newestVisible);

}  // namespace pinned_bar

class PinState {
public:
    QList<ChatMessage> pinsOf(const PinnedMessages& pinned) const;
    int pinIndex(const QList<ChatMessage>& pins) const;

    // Each answers whether the bar must be drawn again.
    bool onNewestVisible(const PinnedMessages& pinned, std::optional<QDateTime> time);
    bool onUserScroll(bool towardOlder);
    // A tap on the bar steps to the next older pin, from the oldest back to the newest.
    bool tapBar(const PinnedMessages& pinned);
    // The pinned list's drop-all choice; its undo.
    void setAllDropped(bool dropped) { allDropped_ = dropped; }
    void unpinLocally(const QString& id) { locallyUnpinned_.insert(id); }
    void revertUnpin(const QString& id) { locallyUnpinned_.remove(id); }
    // A new value from the server: ids it dropped leave the local set.
    bool onPinned(const PinnedMessages& pinned);

    std::optional<int> chosenIndex() const { return chosen_; }
    bool wrapped() const { return wrapped_; }

    enum class Question { older, oneToOne, group };
    // The question before pinning `message`; `oneToOne` for direct and saved chats.
    Question pinQuestion(const PinnedMessages& pinned, const ChatMessage& message, bool oneToOne) const;

private:
    QSet<QString> locallyUnpinned_;
    bool allDropped_ = false;
    std::optional<int> chosen_;
    bool wrapped_ = false;
    std::optional<QDateTime> newestVisible_;
};

// Telegram pins: a change the bridge accepted but did not carry out calls `refused` 8 s
// after the request, or at once when the list first shows it and then drops it again.
class PinWatch {
public:
    static constexpr double kWaitMs = 8000;

    PinWatch(FrameClock& clock, std::function<void()> refused);
    ~PinWatch();

    void asked(const QString& id, const PinnedMessages& pins, bool wanted);
    void seen(const PinnedMessages& pins);

private:
    struct Asked {
        bool wanted = false;
        FrameClock::Id timer = 0;
        bool seen = false;
    };
    FrameClock& clock_;
    std::function<void()> refused_;
    QHash<QString, Asked> asked_;
};
