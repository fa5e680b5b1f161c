#pragma once

#include "platform/matrix/aggregation.h"
#include "platform/matrix/event.h"
#include "platform/matrix/store.h"
#include "platform/matrix/sync_update.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace matrix {

class Client;

// The loaded part of one room's history while a view has it open: stored events first, paged
// back from the server through gaps, new events from syncs, local echoes of the room's queue.
// Lives on the UI thread. Client::openTimeline makes one; close() (or the last owner letting go)
// ends it, after which syncs no longer reach it.
class Timeline : public std::enable_shared_from_this<Timeline> {
public:
    Timeline(std::shared_ptr<Client> client, QString roomId);
    ~Timeline();

    const QString& roomId() const { return roomId_; }

    // Newest first: local echoes (queue order, newest first), then the loaded remote events.
    // Redactions already applied; relations (edits, reactions) are included as events.
    QList<EventPtr> events() const;
    // Loads the first screen from the store (no network). Called once by Client::openTimeline.
    void loadInitial(int limit = 30);
    // Pages back: stored events first, the server (/messages) where the store has a gap.
    // Answers false once the room's start is reached.
    QCoro::Task<bool> paginateBack(int count = 30);
    bool reachedStart() const;

    // Events around one event (/context), for jumping to it; they are stored too.
    QCoro::Task<QList<EventPtr>> context(QString eventId, int limit = 10);

    EventPtr latestEdit(const QString& eventId) const;
    QList<EventPtr> edits(const QString& eventId) const;
    QList<ReactionGroup> reactions(const QString& eventId) const;

    // Called after every change of events(); one callback per timeline.
    void setOnUpdate(std::function<void()> onUpdate);
    void update();   // calls the update callback (also for callers that changed what they show)

    void close();
    bool isClosed() const { return closed_; }

    // Called by the client after a sync update reached the store and the rooms.
    void applySync(const SyncUpdate& update);
    // Called by the client when the room's queue changed its local echoes.
    void echoesChanged();

private:
    std::weak_ptr<Client> client_;
    QString roomId_;
    QList<StoredEvent> loaded_;       // newest first
    std::optional<Gap> gap_;
    bool reachedStart_ = false;
    bool closed_ = false;
    std::function<void()> onUpdate_;
};

// An event by id: the store first, then the server (the answer is not stored). Null when neither has it.
QCoro::Task<EventPtr> findEvent(std::shared_ptr<Client> client, QString roomId, QString eventId);

}  // namespace matrix
