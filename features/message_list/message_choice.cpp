#include "features/message_list/message_choice.h"

#include <algorithm>

bool MessageChoice::toggle(const ChatMessage& message) {
    if (message.isLine) return false;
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
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a->album->index < b->album->index; });
    return out;
}

}  // namespace message_choice
