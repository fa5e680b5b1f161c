#pragma once

// Inside the library only: the state of one Client that its source files share.

#include "platform/async/serial_chain.h"
#include "platform/matrix/api/transport.h"
#include "platform/matrix/client.h"
#include "platform/matrix/media.h"
#include "platform/matrix/outbox.h"
#include "platform/matrix/send_queue.h"
#include "platform/matrix/store.h"
#include "platform/matrix/sync_loop.h"
#include "platform/matrix/timeline.h"

#include <QHash>
#include <QList>
#include <memory>
#include <optional>

namespace matrix {

struct Client::Impl {
    ClientSettings settings;
    std::shared_ptr<const http::Client> http;
    std::shared_ptr<Store> store;
    api::Transport transport;
    std::unique_ptr<OutboxFiles> outbox;
    std::unique_ptr<Media> media;
    std::shared_ptr<SyncLoop> syncLoop;

    std::optional<Session> session;
    QString lastDeviceId;  // kept after logout for the next login
    // Whose data the store holds: stays through a soft logout until the data is cleared, so a
    // login as someone else still clears it.
    QString accountUserId;
    // Bumped when a session ends (cleared or soft logout): work begun for an older session
    // (applies, sends, paging) writes nothing and publishes nothing.
    quint64 sessionGeneration = 0;
    async::StreamController<LoginState> loginState{LoginState::signedOut};
    async::StreamController<SyncUpdatePtr> syncs;
    async::StreamController<QStringList> roomsChanged;

    // Rooms and global account data as of the last applied update.
    QHash<QString, RoomPtr> rooms;
    QStringList roomOrder;
    // The rooms in roomOrder as one shared list, patched as snapshots are replaced, so that a
    // pass over thousands of rooms neither looks each one up nor copies the list. Valid while
    // `rooms` and `roomOrder` are the very containers it was built from (held, so never reused).
    mutable QList<RoomPtr> listed;
    mutable QHash<QString, qsizetype> listedAt;
    mutable QHash<QString, RoomPtr> listedFrom;
    mutable QStringList listedOrder;
    QHash<QString, AccountDataPtr> accountData;
    bool syncedOnce = false;          // a sync was applied since open
    bool storedSendsResumed = false;  // unsent events of an earlier run went back on their queues

    QList<std::weak_ptr<Timeline>> timelines;
    QHash<QString, std::shared_ptr<SendQueue>> sendQueues;

    // Server syncs and local updates are applied strictly one after another.
    async::SerialChain applyChain;
    // Local account-data changes, numbered, by key (the type, or the room id, a newline and the
    // type): a server sync asked for before a change may still carry the value it replaced.
    quint64 localWrites = 0;
    QHash<QString, quint64> localWriteOf;
    bool disposed = false;

    Impl(ClientSettings s, std::shared_ptr<const http::Client> h, std::shared_ptr<Store> st);

    // The one apply path of server and local updates: store transaction (writer thread), room
    // snapshots (worker), then publishing on this thread: rooms, timelines, queues, listeners.
    // `generation` is the session the update was fetched or built for; a newer one drops it.
    // `askedAt`: `localWrites` when a server sync was asked for; what it says of account data
    // changed locally since then is left out.
    [[nodiscard]] static QCoro::Task<void> apply(std::shared_ptr<Client> client, SyncUpdatePtr update,
                                                 quint64 generation, std::optional<quint64> askedAt = std::nullopt);
    // Publishes a new session (or none) to the transport and the login-state stream.
    void setSession(std::optional<Session> next, LoginState state);
    // Publishes one changed snapshot; only from an operation of applyChain, or a sync applying
    // meanwhile writes the rooms it started from over the change.
    void replaceRoom(RoomPtr room);
    const QList<RoomPtr>& roomsInOrder() const;
    // Empty containers all compare as shared, hence the last test.
    bool listedNow() const {
        return rooms.isSharedWith(listedFrom) && roomOrder.isSharedWith(listedOrder) &&
               (!rooms.isEmpty() || listed.isEmpty());
    }
    // Before `rooms` changes: whether the list was valid; its hold on `rooms` is let go, so that
    // a change in place copies nothing.
    bool releaseListed();
    // After `rooms` changed by these ids: the list follows when it was valid before and they
    // were all listed; otherwise it is built again when next asked for.
    void relist(bool wasListed, const QStringList& changed);
    void forgetListed();
    // Ends the current session's work: everything that captured an older generation stops.
    void endSessionWork();
    bool isCurrent(quint64 generation) const { return generation == sessionGeneration; }
    // A store write for the session of `generation`; throws ClientError::cancelled when that
    // session has ended, so nothing of it lands after a clear.
    [[nodiscard]] QCoro::Task<void> writeFor(quint64 generation, std::function<void(StoreWriter&)> change);
};

}  // namespace matrix
