#pragma once

// The rows of a conversation's history, newest first: messages (an album as one row) and
// day rows standing above the messages of their day. Messages are held as shared objects;
// a message that did not change keeps its object from one list to the next, so rows can be
// reused by identity.

#include "data/model/models.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

using MessagePtr = std::shared_ptr<const ChatMessage>;

struct ChatItem {
    MessagePtr message;       // none for a day row; for an album its last by album index
    QList<MessagePtr> album;  // two or more, by album index (ascending); else empty
    bool firstInRun = false;  // no older message of the same run directly above
    bool lastInRun = false;   // no newer message of the same run directly below
    QDate day;                // a day row's day

    bool isDate() const { return !message; }
    bool isMessage() const { return bool(message); }
};

using ChatItems = std::shared_ptr<const QList<ChatItem>>;

namespace chat_items {

// "album-" and the album id; else the local id (kept when a local echo is confirmed); else
// the id; a day row by its day.
QString keyOf(const ChatItem& item);

// Whether a row shows the same: every field the list's rows draw or lay out by.
bool sameShown(const ChatMessage& a, const ChatMessage& b);

// Whether `newer` continues the run of `older` (its direct older neighbour): no service
// lines, no keys under the older one, one sender, one calendar day, at most 300 s apart.
bool sameRun(const ChatMessage& older, const ChatMessage& newer);
// Keys hang under the bubble: service buttons, or an inline bot keyboard.
bool keysUnder(const ChatMessage& message);

// Albums gathered (consecutive, one album id, one sender), runs marked, and a day row after
// each day's rows, the oldest day included.
ChatItems buildChatItems(const QList<MessagePtr>& newestFirst);

// The messages of a service value as shared objects, reusing the objects of `previous`
// (by row key) for messages that show the same.
class MessageInterner {
public:
    QList<MessagePtr> intern(const QList<ChatMessage>& newestFirst);

private:
    QHash<QString, MessagePtr> previous_;
};

// The messages of a row: the album members, else the shown message.
QList<MessagePtr> messagesOf(const ChatItem& item);
// The bottom gap of a row under it (0 for day rows and service lines).
double gapUnder(const ChatItem& item);
// The top gap of a bubble row.
double bubbleTopGap(const ChatItem& item);

}  // namespace chat_items
