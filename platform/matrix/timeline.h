#pragma once

#include "platform/async/single_flight.h"
#include "platform/matrix/aggregation.h"
#include "platform/matrix/event.h"
#include "platform/matrix/store.h"
#include "platform/matrix/sync_update.h"

#include <QHash>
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
    // Pages back by up to `count` events: stored events first, the server (/messages, `count` a
    // page) where the store has a gap; what the server gives is stored. Calls made while one runs
    // join it. Answers false once the room's start is reached. Server failures pass on.
    [[nodiscard]] QCoro::Task<bool> paginateBack(int count = 30);
    bool reachedStart() const;

    // Events around one event (/context), newest first, for jumping to it. They are kept with the
    // timeline (loadedEvent finds them) apart from events(), since they need not join the loaded
    // history; copies already in the store replace the stored ones.
    [[nodiscard]] QCoro::Task<QList<EventPtr>> context(QString eventId, int limit = 10);

    // An event of events() or of a /context answer by event id or transaction id; null when none.
    EventPtr loadedEvent(const QString& id) const;

    // Aggregation over events() (remote events and local echoes), by the rules of aggregation.h.
    EventPtr latestEdit(const QString& eventId) const;
    QList<EventPtr> edits(const QString& eventId) const;
    QList<ReactionGroup> reactions(const QString& eventId) const;
    // Every loaded event relating to `eventId` (of one relation type when given), oldest first,
    // redacted and failed ones included.
    QList<EventPtr> relations(const QString& eventId, const QString& relType = {}) const;

    // Called after every change of events(); one callback per timeline.
    void setOnUpdate(std::function<void()> onUpdate);
    void update();  // calls the update callback (also for callers that changed what they show)

    void close();
    bool isClosed() const { return closed_; }

    // Called by the client after a sync update reached the store and the rooms. After a gap the
    // newest stored events are read again on a worker; updates that come meanwhile wait for that
    // read and are applied after it, in order.
    void applySync(const SyncUpdate& update);
    // Called by the client when the room's queue changed its local echoes.
    void echoesChanged();

private:
    friend struct TimelinePaging;
    void rebuild();               // events(), the id and relation indexes after a change
    void reload(int limit);       // the newest stored events, dropping what was loaded
    void startReload(int limit);  // reload's read on a worker; the update callback follows it
    void applyRoom(const JoinedRoomUpdate& room);
    void setLoaded(const StoredChunk& chunk, bool append);

    std::weak_ptr<Client> client_;
    QString roomId_;
    QList<StoredEvent> loaded_;  // newest first
    std::optional<Gap> gap_;
    bool reachedStart_ = false;
    bool closed_ = false;
    bool reloading_ = false;
    QList<JoinedRoomUpdate> waiting_;  // came while reloading, oldest first
    std::function<void()> onUpdate_;

    QList<EventPtr> all_;                      // events(): echoes, then loaded_
    QHash<QString, EventPtr> byId_;            // event ids and transaction ids of all_
    QHash<QString, QList<EventPtr>> related_;  // related event id -> events of all_
    QHash<QString, EventPtr> contextEvents_;   // from /context answers, by event id
    async::SingleFlight<bool> paging_;
};

// An event by id: the store first, then the room's open timelines, then the server (the answer is
// not stored). Null when none has it (the server answers not found or forbidden); other server
// and network failures pass on.
[[nodiscard]] QCoro::Task<EventPtr> findEvent(std::shared_ptr<Client> client, QString roomId, QString eventId);

}  // namespace matrix
