#include "data/model/unread_start.h"

#include <QList>

using namespace Qt::StringLiterals;

QString UnreadStart::toString() const {
    return u"UnreadStart("_s + eventId + u", "_s + QString::number(count) + u')';
}

namespace unread_start {

Answer lookForUnread(const QList<HistoryEntry>& entries, qint64 clearTime, const std::optional<ReadMark>& readMark,
                     int unreadCount, bool historyComplete) {
    std::optional<HistoryEntry> candidate;
    int found = 0;
    const auto decided = [&] {
        if (!candidate) return Answer{true, std::nullopt};
        return Answer{true, UnreadStart{candidate->id, found}};
    };
    for (const auto& entry : entries) {
        // Nothing before a clear or before the user's own message can be unread.
        if ((clearTime > 0 && entry.time <= clearTime) || entry.isOwn) return decided();
        if (readMark && (entry.id == readMark->eventId || readMark->time >= entry.time)) return decided();
        if (!entry.counts) continue;
        candidate = entry;
        ++found;
        if (!readMark && found >= unreadCount) return decided();
    }
    if (!historyComplete) return {};
    return decided();
}

}  // namespace unread_start
