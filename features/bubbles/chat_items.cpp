/*
 * Turns a newest-first list of messages into the rows of a conversation and keeps message objects
 * stable from one list to the next. MessageInterner reuses the previous call's object for a key
 * when sameShown finds nothing drawn has changed. buildChatItems then walks the list once: it
 * folds consecutive album members into one row, marks run edges with sameRun against the
 * neighbours, and appends a day row whenever the day changes and once at the end. keyOf gives each
 * row the identity that reuse goes by.
 */
#include "features/bubbles/chat_items.h"

#include <algorithm>
#include <cmath>

namespace chat_items {

namespace {

// The local id wins when present, so a sent message keeps its key after its server id arrives.
QString messageKey(const ChatMessage& m) {
    return m.localId.isEmpty() ? m.id : m.localId;
}

// Days are calendar days in local time, so day rows and runs split at local midnight.
QDate dayOf(const ChatMessage& m) {
    return m.time.toLocalTime().date();
}

// Order matters: the same reactions in another order count as changed.
bool sameReactions(const QList<Reaction>& a, const QList<Reaction>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].count != b[i].count || a[i].isMine != b[i].isMine) return false;
    return true;
}

}  // namespace

QString keyOf(const ChatItem& item) {
    if (item.isDate()) return QStringLiteral("day:") + item.day.toString(Qt::ISODate);
    // Keyed by the album id, so the key does not depend on which member is shown.
    if (!item.album.isEmpty() && item.message->album) return QStringLiteral("album-") + item.message->album->id;
    return messageKey(*item.message);
}

// Reply previews and attachments are compared only for presence, so a change inside either does
// not by itself make a new object.
bool sameShown(const ChatMessage& a, const ChatMessage& b) {
    return a.id == b.id && a.localId == b.localId && a.text == b.text && a.time == b.time && a.status == b.status &&
           a.kind == b.kind && a.senderId == b.senderId && a.senderName == b.senderName &&
           a.senderAvatar == b.senderAvatar && a.isMine == b.isMine && a.edited == b.edited &&
           a.formattedText == b.formattedText && a.isLine == b.isLine && a.mentionsMe == b.mentionsMe &&
           a.album == b.album && a.uploadProgress == b.uploadProgress && a.forwardedFrom == b.forwardedFrom &&
           a.replyPreview.has_value() == b.replyPreview.has_value() && sameReactions(a.reactions, b.reactions) &&
           a.attachment.has_value() == b.attachment.has_value() && a.linkPreview == b.linkPreview && a.poll == b.poll &&
           a.markup == b.markup && a.story == b.story;
}

bool keysUnder(const ChatMessage& message) {
    // The bot keyboard record carries no rows yet, so only service buttons count here.
    return !message.buttons.isEmpty();
}

bool sameRun(const ChatMessage& older, const ChatMessage& newer) {
    if (older.isLine || newer.isLine || keysUnder(older)) return false;
    if (older.senderId != newer.senderId || dayOf(older) != dayOf(newer)) return false;
    // One sender on one day still breaks the run when the two are more than 300 seconds apart in
    // either direction.
    return std::abs(older.time.secsTo(newer.time)) <= 300;
}

ChatItems buildChatItems(const QList<MessagePtr>& newestFirst) {
    auto items = std::make_shared<QList<ChatItem>>();
    const qsizetype n = newestFirst.size();
    // Room for the messages plus some day rows, so the list rarely has to grow.
    items->reserve(n + n / 8 + 1);
    std::optional<QDate> previousDay;
    for (qsizetype j = 0; j < n;) {
        const MessagePtr& head = newestFirst[j];
        qsizetype i = j + 1;
        // Only an album head gathers followers: the next entries with the same album id and
        // sender. i stops at the first message outside the row.
        if (head->album)
            while (i < n && newestFirst[i]->album && newestFirst[i]->album->id == head->album->id &&
                   newestFirst[i]->senderId == head->senderId)
                ++i;
        ChatItem item;
        if (i - j >= 2) {
            item.album = newestFirst.mid(j, i - j);
            // The slice comes newest first. Sorting by album index puts the members in album
            // order, and the last one becomes the shown message.
            std::stable_sort(item.album.begin(), item.album.end(), [](const MessagePtr& a, const MessagePtr& b) {
                return a->album->index < b->album->index;
            });
            item.message = item.album.last();
        } else {
            item.message = head;
        }
        const QDate day = dayOf(*head);
        // With the list newest first, the newer day's row is appended right after that day's
        // oldest message, before the older day begins.
        if (previousDay && *previousDay != day) {
            ChatItem date;
            date.day = *previousDay;
            items->append(date);
        }
        // firstInRun compares the next older message with this row's oldest entry, and lastInRun
        // compares the head with its newer neighbour. Both ends of the list always mark an edge.
        item.firstInRun = i >= n || !sameRun(*newestFirst[i], *newestFirst[i - 1]);
        item.lastInRun = j == 0 || !sameRun(*head, *newestFirst[j - 1]);
        items->append(std::move(item));
        previousDay = day;
        j = i;
    }
    // The oldest day's row, which no later change of day would add.
    if (previousDay) {
        ChatItem date;
        date.day = *previousDay;
        items->append(date);
    }
    return items;
}

QList<MessagePtr> MessageInterner::intern(const QList<ChatMessage>& newestFirst) {
    QList<MessagePtr> out;
    out.reserve(newestFirst.size());
    // A fresh map replaces previous_ after each call, so messages missing from this list are not
    // kept. With duplicate keys, the later message's object stays in the map.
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
    // A message alone in its run gets 3 below it, the newest of a longer run 4, and the others 1.
    if (item.isDate() || item.message->isLine) return 0;
    if (item.firstInRun && item.lastInRun) return 3;
    if (item.lastInRun) return 4;
    return 1;
}

double bubbleTopGap(const ChatItem& item) {
    // A run's oldest message gets 3 above it; the others get 1.
    return item.firstInRun ? 3 : 1;
}

}  // namespace chat_items
