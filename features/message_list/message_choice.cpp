/*
 * Keeps the set of chosen message ids, turns it back into lists of messages, and supplies the
 * album grouping and the per-row circle painted while choosing. toggle and clear report whether
 * the set changed, so callers can repaint only then. chosenIn and albumOf both read the chat's
 * newest-first list.
 */
#include "features/message_list/message_choice.h"

#include "widgets/glyph_icons.h"

using namespace Qt::StringLiterals;

#include <algorithm>

bool MessageChoice::toggle(const ChatMessage& message) {
    if (message.isLine) return false;
    // Removing is checked before the limit, so a full choice can still shrink.
    if (ids_.remove(message.id)) return true;
    if (ids_.size() >= kLimit) return false;
    ids_.insert(message.id);
    return true;
}

bool MessageChoice::clear() {
    if (ids_.isEmpty()) return false;
    ids_.clear();
    return true;
}

QList<MessagePtr> MessageChoice::chosenIn(const QList<MessagePtr>& newestFirst) const {
    QList<MessagePtr> out;
    // Walks the list backwards to return the chosen messages oldest first; chosen ids absent from
    // the list are left out.
    for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it)
        if (ids_.contains((*it)->id)) out.append(*it);
    return out;
}

namespace message_choice {

QList<MessagePtr> albumOf(const MessagePtr& message, const QList<MessagePtr>& newestFirst) {
    if (!message->album) return {message};
    QList<MessagePtr> out;
    for (const auto& m : newestFirst)
        if (m->album && m->album->id == message->album->id && m->senderId == message->senderId) out.append(m);
    if (out.isEmpty()) return {message};
    // The stable sort keeps the list's own order among messages that share an index.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a->album->index < b->album->index; });
    return out;
}

void paintCircle(QPainter& p, QPointF bottomLeft, bool chosen, const RavlenColors& colors) {
    const QRectF box(bottomLeft.x(), bottomLeft.y() - kCircle, kCircle, kCircle);
    // Inset by half the 1.5 pen width, so the stroke stays inside the kCircle box.
    const QRectF ring = box.adjusted(0.75, 0.75, -0.75, -0.75);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(chosen ? colors.accent : colors.checkBorder, 1.5));
    p.setBrush(chosen ? colors.accent : colors.servicePillFill);
    p.drawEllipse(ring);
    if (chosen) {
        const QPointF c = box.center();
        glyph_icons::paintMaterialIcon(p, u"check"_s, QRectF(c.x() - 7.5, c.y() - 7.5, 15, 15), colors.onAccent);
    }
    p.restore();
}

}  // namespace message_choice
