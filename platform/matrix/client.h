#pragma once

#include "platform/async/stream.h"
#include "platform/http/http_client.h"
#include "platform/matrix/api/transport.h"
#include "platform/matrix/event.h"
#include "platform/matrix/room.h"
#include "platform/matrix/session.h"
#include "platform/matrix/sync_status.h"
#include "platform/matrix/sync_update.h"
#include "platform/matrix/token_keeper.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace matrix {

class Store;
class OutboxFiles;
class Media;
class SendQueue;
class SyncLoop;
class Timeline;

struct ClientSettings {
    QString storePath;           // the matrix.sqlite file
    QString outboxFolder;        // bytes of files being sent
    QUrl homeserver;             // used until a login or a stored session says otherwise
    QStringList keptStateTypes;  // kept loaded for every room, added to keptStateTypesDefault()
    SyncSettings sync;
    std::shared_ptr<TokenKeeper> tokens;       // the access token's keeper; none: a file beside the store
    std::shared_ptr<const http::Client> http;  // none: a client of its own on the process's factory
};

// State types every room keeps loaded: what a room list needs to show a room.
QStringList keptStateTypesDefault();

// One account on one homeserver: session, sync, rooms, timelines, send queues and media.
// Lives on the thread that opened it (the UI thread); heavy work (parsing syncs, building room
// snapshots, writing the store) runs on workers and the writer thread and comes back here as
// immutable values. Callers keep it in a shared_ptr; coroutines of the client hold one too.
class Client : public std::enable_shared_from_this<Client> {
public:
    // Opens the store and restores the stored session and rooms without any network call.
    // Throws ClientError::storeFailed when the store cannot be opened.
    [[nodiscard]] static QCoro::Task<std::shared_ptr<Client>> open(ClientSettings settings);
    ~Client();

    // --- session (session.cpp) ---
    // Discovery (.well-known), versions and login types of a server.
    [[nodiscard]] QCoro::Task<HomeserverInfo> checkHomeserver(QUrl server);
    // Signs in with a JWT login token (org.matrix.login.jwt, no refresh token); deviceId keeps an
    // earlier device. The session is stored before this answers.
    [[nodiscard]] QCoro::Task<void> loginWithJwt(QString token, QString deviceDisplayName, QString deviceId = {});
    [[nodiscard]] QCoro::Task<void> loginWithPassword(QString user, QString password, QString deviceDisplayName);
    // Ends the session at the server (failures there are ignored), stops syncing and clears the store.
    [[nodiscard]] QCoro::Task<void> logout();
    [[nodiscard]] QCoro::Task<void> logoutEverywhere();
    // Clears the local session and data without asking the server (after a soft logout).
    [[nodiscard]] QCoro::Task<void> clearSession();

    std::optional<Session> session() const;
    QString userId() const;       // "" when signed out
    QString deviceId() const;     // kept after a logout, for the next login
    QString accessToken() const;  // "" when signed out; never log it
    bool isSignedIn() const { return !accessToken().isEmpty(); }
    async::Stream<LoginState> loginState() const;  // current state first
    const api::Transport& transport() const;

    // --- sync (sync_loop.cpp) ---
    void startSync();
    void stopSync();
    bool hasSyncedBefore() const;                  // a stored sync position exists
    async::Stream<SyncStatus> syncStatus() const;  // current status first
    // Every applied update, server or local, after the store committed it and the rooms changed.
    async::Stream<SyncUpdatePtr> syncs() const;
    // Applies a locally built update exactly as a server sync (one transaction, same listeners);
    // its next batch must be empty. The JSON form has the shape of a /sync answer.
    [[nodiscard]] QCoro::Task<void> applyLocalSync(SyncUpdatePtr update);
    [[nodiscard]] QCoro::Task<void> applyLocalSync(bj::object syncJson);
    void setMinSyncInterval(std::chrono::milliseconds interval);
    // Finishes when the first sync after start (or the stored rooms at open) is there; bounded by `limit`.
    [[nodiscard]] QCoro::Task<bool> waitForSync(std::chrono::milliseconds limit);

    // --- rooms (client.cpp) ---
    QHash<QString, RoomPtr> rooms() const;
    QList<RoomPtr> roomList() const;                  // in the order the client learnt of them
    RoomPtr room(const QString& roomId) const;        // null when unknown
    async::Stream<QStringList> roomsChanged() const;  // ids of rooms whose snapshot changed
    AccountDataPtr accountData(const QString& type) const;
    QHash<QString, AccountDataPtr> allAccountData() const;
    QStringList keptStateTypes() const;
    // Loads the room's whole state (/state) and replaces its snapshot (no longer partly loaded).
    [[nodiscard]] QCoro::Task<RoomPtr> loadFullState(QString roomId);
    // Loads members (/members, or /joined_members with joinedOnly) into the room's snapshot.
    [[nodiscard]] QCoro::Task<RoomPtr> loadMembers(QString roomId, bool joinedOnly = false);
    // Loads one member's state into the room's snapshot (the members of a room are lazy-loaded).
    [[nodiscard]] QCoro::Task<RoomPtr> loadMember(QString roomId, QString userId);
    // Drops loaded members but `keep` (and the own user) from memory and the store.
    [[nodiscard]] QCoro::Task<void> trimMembers(QString roomId, QStringList keep);

    // --- timelines (timeline.cpp), sending (send_queue.cpp), media (media.cpp) ---
    std::shared_ptr<Timeline> openTimeline(const QString& roomId);
    QList<std::shared_ptr<Timeline>> openTimelines() const;
    std::shared_ptr<SendQueue> sendQueue(const QString& roomId);  // made on first use
    QList<std::shared_ptr<SendQueue>> sendQueues() const;
    Media& media();

    std::shared_ptr<Store> store() const;
    OutboxFiles& outbox();

    // Stops syncing and every timeline; the client answers nothing after this.
    [[nodiscard]] QCoro::Task<void> dispose();

    struct Impl;  // shared by the client's source files; not for callers
    Impl& impl() const { return *impl_; }

private:
    struct Token {};
public:
    Client(Token, std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace matrix
