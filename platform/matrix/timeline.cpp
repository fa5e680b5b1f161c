#include "platform/matrix/timeline.h"

#include "platform/matrix/client.h"
#include "platform/matrix/not_built.h"

namespace matrix {

Timeline::Timeline(std::shared_ptr<Client> client, QString roomId) : client_(client), roomId_(std::move(roomId)) {}
Timeline::~Timeline() = default;

QList<EventPtr> Timeline::events() const {
    QList<EventPtr> out;
    for (const auto& e : loaded_) out.append(e.event);
    return out;
}
void Timeline::loadInitial(int) {}
QCoro::Task<bool> Timeline::paginateBack(int) { throw notBuilt("Timeline::paginateBack"); }
bool Timeline::reachedStart() const { return reachedStart_; }
QCoro::Task<QList<EventPtr>> Timeline::context(QString, int) { throw notBuilt("Timeline::context"); }
EventPtr Timeline::latestEdit(const QString&) const { return nullptr; }
QList<EventPtr> Timeline::edits(const QString&) const { return {}; }
QList<ReactionGroup> Timeline::reactions(const QString&) const { return {}; }
void Timeline::setOnUpdate(std::function<void()> onUpdate) { onUpdate_ = std::move(onUpdate); }
void Timeline::update() {
    if (onUpdate_ && !closed_) onUpdate_();
}
void Timeline::close() { closed_ = true; }
void Timeline::applySync(const SyncUpdate&) {}
void Timeline::echoesChanged() { update(); }

QCoro::Task<EventPtr> findEvent(std::shared_ptr<Client>, QString, QString) { throw notBuilt("findEvent"); }

}  // namespace matrix
