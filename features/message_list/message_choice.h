#pragma once

// The messages the user has chosen in a conversation (at most 100), and the album lookup
// the actions on them share.

#include "features/bubbles/chat_items.h"

#include <QPainter>

#include "theme/colors.h"

#include <QList>
#include <QSet>
#include <QString>

class MessageChoice {
public:
    static constexpr int kLimit = 100;

    // Service lines are never chosen; the 101st choice is ignored.
    // Returns whether the choice changed.
    bool toggle(const ChatMessage& message);
    bool clear();

    bool isEmpty() const { return ids_.isEmpty(); }
    int size() const { return int(ids_.size()); }
    bool contains(const QString& id) const { return ids_.contains(id); }
    const QSet<QString>& ids() const { return ids_; }

    // The chosen messages present in `newestFirst`, oldest first.
    QList<MessagePtr> chosenIn(const QList<MessagePtr>& newestFirst) const;

private:
    QSet<QString> ids_;
};

namespace message_choice {

// The messages of the message's album from the chat's list (same album id and sender), by
// their index in the album; the message alone without album or when none is found.
QList<MessagePtr> albumOf(const MessagePtr& message, const QList<MessagePtr>& newestFirst);

// The column before the rows while choosing: its width and how long it takes to open.
inline constexpr double kColumnWidth = 35;
inline constexpr double kColumnMs = 200;
inline constexpr double kCircle = 21;

// The circle of a row, its bottom-left corner at `bottomLeft`: filled in the accent with a
// check when chosen, else a soft ring.
void paintCircle(QPainter& p, QPointF bottomLeft, bool chosen, const RavlenColors& colors);

}  // namespace message_choice
