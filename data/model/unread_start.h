#pragma once

// Where the unread messages of a chat begin, found by walking its loaded history.

#include <QString>

#include <optional>

// One event of a chat's loaded history, newest first.
struct HistoryEntry {
    QString id;
    qint64 time = 0;      // ms
    bool isOwn = false;   // sent by the user or the user's own bridged account
    bool counts = false;  // a message or call invitation the user can see
};

// The user's read position: the latest read receipt, else the fully-read marker with time 0.
struct ReadMark {
    QString eventId;
    qint64 time = 0;  // ms
};

struct UnreadStart {
    QString eventId;  // the oldest unread message
    int count = 0;    // unread messages found

    bool operator==(const UnreadStart&) const = default;
    QString toString() const;  // "UnreadStart($abc, 2)"
};

namespace unread_start {

struct Answer {
    bool decided = false;
    std::optional<UnreadStart> start;  // only when decided

    bool operator==(const Answer&) const = default;
};

// entries newest first; clearTime in ms (0 for none); historyComplete: the start of the
// chat was reached or loading more failed, so running out of entries decides.
Answer lookForUnread(const QList<HistoryEntry>& entries, qint64 clearTime, const std::optional<ReadMark>& readMark,
                     int unreadCount, bool historyComplete);

}  // namespace unread_start
