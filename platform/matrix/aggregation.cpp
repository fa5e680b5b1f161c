#include "platform/matrix/aggregation.h"

namespace matrix {

EventPtr newestValidEdit(const Event&, const QList<EventPtr>&) { return nullptr; }
QList<EventPtr> validEdits(const Event&, const QList<EventPtr>&) { return {}; }
bj::object shownContent(const Event& original, const QList<EventPtr>&) { return original.content(); }
QList<ReactionGroup> reactionGroups(const QString&, const QList<EventPtr>&) { return {}; }

}  // namespace matrix
