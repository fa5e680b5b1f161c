/*
 * Turns a newest-first list of messages into display items and keeps unchanged messages as the
 * same objects across rebuilds. buildChatItems merges consecutive album messages into one item and
 * appends a date item after the last message of each day in list order. It then marks where runs
 * of messages from the same sender start and end. MessageInterner keeps the previous shared
 * pointer for any message whose shown fields are equal to before. gapUnder and bubbleTopGap turn
 * the run flags into spacing.
 */
#include "features/chat/chat_items.h"

namespace chat_items {

namespace {

// Uses the local id when it is set, else the server id.
QString messageKey(const ChatMessage& m) { return m.localId.isEmpty() ? m.id : m.localId; }

// Days are compared in local time, so day breaks follow the user's clock.
QDate dayOf(const ChatMessage& m) { return m.time.toLocalTime().date(); }

bool sameRun(const ChatMessage& a, const ChatMessage& b) {
    return !a.isLine && !b.isLine && a.senderId == b.senderId && dayOf(a) == dayOf(b);
}

// Compared in order, so the same reactions in a different order count as different.
bool sameReactions(const QList<Reaction>& a, const QList<Reaction>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].count != b[i].count || a[i].isMine != b[i].isMine) return false;
    return true;
}

}  // namespace

QString keyOf(const ChatItem& item) {
    if (item.isDate()) return QStringLiteral("day:") + item.day.toString(Qt::ISODate);
    if (!item.album.isEmpty() && item.message->album) return QStringLiteral("album-") + item.message->album->id;
    return messageKey(*item.message);
}

bool sameShown(const ChatMessage& a, const ChatMessage& b) {
    // The reply preview and attachment are compared only by whether they are present; changes
    // within a present one do not count as a difference.
    return a.id == b.id && a.localId == b.localId && a.text == b.text && a.time == b.time &&
           a.status == b.status && a.kind == b.kind && a.senderId == b.senderId && a.senderName == b.senderName &&
           a.senderAvatar == b.senderAvatar && a.isMine == b.isMine && a.edited == b.edited &&
           a.formattedText == b.formattedText && a.isLine == b.isLine && a.mentionsMe == b.mentionsMe &&
           a.album == b.album && a.uploadProgress == b.uploadProgress && a.forwardedFrom == b.forwardedFrom &&
           a.replyPreview.has_value() == b.replyPreview.has_value() && sameReactions(a.reactions, b.reactions) &&
           a.attachment.has_value() == b.attachment.has_value() && a.linkPreview == b.linkPreview &&
           a.poll == b.poll && a.markup == b.markup && a.story == b.story;
}

ChatItems buildChatItems(const QList<MessagePtr>& newestFirst) {
    auto items = std::make_shared<QList<ChatItem>>();
    // Reserves about one date item per eight messages on top of the messages themselves.
    items->reserve(newestFirst.size() + newestFirst.size() / 8 + 1);
    const qsizetype n = newestFirst.size();
    for (qsizetype i = 0; i < n;) {
        ChatItem item;
        item.message = newestFirst[i];
        qsizetype next = i + 1;
        const auto& mark = item.message->album;
        if (mark) {
            // Only consecutive messages with the same album id and sender join. A group of one is
            // kept as a plain message with an empty album.
            while (next < n && newestFirst[next]->album && newestFirst[next]->album->id == mark->id &&
                   newestFirst[next]->senderId == item.message->senderId)
                ++next;
            if (next - i >= 2)
                for (qsizetype k = i; k < next; ++k) item.album.append(newestFirst[k]);
            else
                next = i + 1;
        }
        items->append(item);
        // In newest-first order, the date item follows the oldest message of its day. For example,
        // with messages from Tuesday, Tuesday and Monday, a Tuesday date item comes after the
        // second message and a Monday one at the end.
        const bool dayEnds = next >= n || dayOf(*newestFirst[next]) != dayOf(*item.message);
        if (dayEnds) {
            ChatItem date;
            date.day = dayOf(*item.message);
            items->append(date);
        }
        i = next;
    }
    // Runs look at the direct neighbours: a day row between two messages breaks the run.
    for (qsizetype i = 0; i < items->size(); ++i) {
        auto& item = (*items)[i];
        if (item.isDate()) continue;
        const bool olderJoins = i + 1 < items->size() && (*items)[i + 1].isMessage() &&
                                sameRun(*(*items)[i + 1].message, *item.message);
        const bool newerJoins = i > 0 && (*items)[i - 1].isMessage() && sameRun(*(*items)[i - 1].message, *item.message);
        // Index i + 1 holds the older neighbour, so a message starts a run when the older item is
        // a date, a line or another sender.
        item.firstInRun = !olderJoins;
        item.lastInRun = !newerJoins;
    }
    return items;
}

QList<MessagePtr> MessageInterner::intern(const QList<ChatMessage>& newestFirst) {
    QList<MessagePtr> out;
    out.reserve(newestFirst.size());
    QHash<QString, MessagePtr> next;
    next.reserve(newestFirst.size());
    for (const auto& m : newestFirst) {
        const QString key = messageKey(m);
        auto old = previous_.value(key);
        MessagePtr kept = old && sameShown(*old, m) ? old : std::make_shared<const ChatMessage>(m);
        next.insert(key, kept);
        out.append(std::move(kept));
    }
    previous_ = std::move(next);
    return out;
}

QList<MessagePtr> messagesOf(const ChatItem& item) {
    if (!item.album.isEmpty()) return item.album;
    if (item.message) return {item.message};
    return {};
}

double gapUnder(const ChatItem& item) {
    // Date items and line messages get no gap. A message alone in its run gets 3, the last of a
    // longer run 4, and any other message 1.
    if (item.isDate() || item.message->isLine) return 0;
    if (item.firstInRun && item.lastInRun) return 3;
    if (item.lastInRun) return 4;
    return 1;
}

double bubbleTopGap(const ChatItem& item) { return item.firstInRun ? 3 : 1; }

}  // namespace chat_items
