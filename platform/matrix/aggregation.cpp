#include "platform/matrix/aggregation.h"

#include "platform/json/json.h"

#include <QHash>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

// Oldest first; equal times keep the order they came in.
void sortByTime(QList<EventPtr>& events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const EventPtr& a, const EventPtr& b) { return a->originServerTs < b->originServerTs; });
}

// Edits oldest first; on equal times the larger event id is the newer, so every client picks the
// same one whatever order it received them in.
void sortEdits(QList<EventPtr>& edits) {
    std::sort(edits.begin(), edits.end(), [](const EventPtr& a, const EventPtr& b) {
        if (a->originServerTs != b->originServerTs) return a->originServerTs < b->originServerTs;
        return a->eventId < b->eventId;
    });
}

// The edit a server bundled with the event ("unsigned"."m.relations"."m.replace"), when it sent the
// whole event; an answer read through /context or the event look-up may carry no other copy of it.
EventPtr bundledEdit(const Event& original) {
    const auto* relations = json::readObject(original.unsignedData(), "m.relations");
    const auto* replace = relations ? json::readObject(*relations, "m.replace") : nullptr;
    return replace ? Event::fromJson(*replace, original.roomId) : nullptr;
}

bool relatesTo(const Event& e, const QString& eventId, const QString& relType) {
    return e.relation && !eventId.isEmpty() && e.relation->eventId == eventId &&
           (relType.isEmpty() || e.relation->relType == relType);
}

bool isValidEdit(const Event& original, const Event& edit) {
    if (edit.redacted || edit.isState()) return false;
    if (!relatesTo(edit, original.eventId, u"m.replace"_s)) return false;
    if (edit.sender != original.sender || edit.type != original.type) return false;
    if (!edit.roomId.isEmpty() && !original.roomId.isEmpty() && edit.roomId != original.roomId) return false;
    auto it = edit.content().find("m.new_content");
    return it != edit.content().end() && it->value().is_object();
}

bool canBeEdited(const Event& original) {
    if (original.redacted || original.isState() || original.eventId.isEmpty()) return false;
    return !(original.relation && original.relation->relType == u"m.replace");
}

}  // namespace

QList<EventPtr> relatedEvents(const QString& eventId, const QList<EventPtr>& events, const QString& relType) {
    QList<EventPtr> out;
    for (const auto& e : events)
        if (e && relatesTo(*e, eventId, relType)) out.append(e);
    sortByTime(out);
    return out;
}

QList<EventPtr> validEdits(const Event& original, const QList<EventPtr>& candidates) {
    if (!canBeEdited(original)) return {};
    QList<EventPtr> out;
    for (const auto& e : candidates)
        if (e && isValidEdit(original, *e)) out.append(e);
    // A loaded copy of the bundled edit is the fresher one (it may have been redacted since).
    if (auto bundled = bundledEdit(original); bundled && isValidEdit(original, *bundled)) {
        const bool loaded = std::any_of(candidates.begin(), candidates.end(),
                                        [&](const EventPtr& e) { return e && e->eventId == bundled->eventId; });
        if (!loaded) out.append(bundled);
    }
    sortEdits(out);
    return out;
}

EventPtr newestValidEdit(const Event& original, const QList<EventPtr>& candidates) {
    const auto edits = validEdits(original, candidates);
    return edits.isEmpty() ? nullptr : edits.last();
}

bj::object shownContent(const Event& original, const QList<EventPtr>& candidates) {
    if (auto edit = newestValidEdit(original, candidates)) return edit->content().at("m.new_content").get_object();
    return original.content();
}

QList<ReactionGroup> reactionGroups(const QString& eventId, const QList<EventPtr>& events) {
    QList<ReactionGroup> groups;
    QHash<QString, qsizetype> indexOfKey;
    for (const auto& e : relatedEvents(eventId, events, u"m.annotation"_s)) {
        if (e->redacted || e->relation->key.isEmpty()) continue;
        auto found = indexOfKey.constFind(e->relation->key);
        if (found == indexOfKey.constEnd()) {
            found = indexOfKey.insert(e->relation->key, groups.size());
            groups.append(ReactionGroup{e->relation->key, {}, {}});
        }
        auto& group = groups[*found];
        if (group.senders.contains(e->sender)) continue;
        group.senders.append(e->sender);
        group.events.append(e);
    }
    return groups;
}

}  // namespace matrix
