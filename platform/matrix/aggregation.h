#pragma once

#include "platform/matrix/event.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace matrix {

// The edit that stands for `original` among `candidates` (any events; unrelated ones are ignored):
// the newest m.replace of the same event by the original's sender, of the original's type, not
// redacted, carrying "m.new_content" as an object, in the same room, neither of them a state
// event. The edit a server bundled in the original's "unsigned"."m.relations"."m.replace" is one of
// the candidates. Newest by origin_server_ts, the larger event id on a tie. Null when there is none,
// and always null for an original that is redacted or is itself an edit (its edits no longer count).
EventPtr newestValidEdit(const Event& original, const QList<EventPtr>& candidates);

// The valid edits of `original`, oldest first (the rules of newestValidEdit, the bundled one included).
QList<EventPtr> validEdits(const Event& original, const QList<EventPtr>& candidates);

// The content to show for an event: "m.new_content" of its newest valid edit, else its own content.
bj::object shownContent(const Event& original, const QList<EventPtr>& candidates);

// Reactions (m.annotation with a non-empty key) to one event grouped by key. Keys and the senders
// of a key keep the order of their first reaction by origin_server_ts (the list order on a tie),
// so `events` may come newest first. A sender counts once per key; redacted reactions do not count.
struct ReactionGroup {
    QString key;
    QStringList senders;     // in the order they reacted
    QList<EventPtr> events;  // one per sender (their first)
    int count() const { return senders.size(); }
    bool operator==(const ReactionGroup&) const = default;
};
QList<ReactionGroup> reactionGroups(const QString& eventId, const QList<EventPtr>& events);

// The events among `events` relating to `eventId` (any relation type when relType is empty),
// oldest first by origin_server_ts (the list order on a tie), redacted ones included.
QList<EventPtr> relatedEvents(const QString& eventId, const QList<EventPtr>& events, const QString& relType = {});

}  // namespace matrix
