#pragma once

#include "platform/matrix/event.h"
#include "platform/matrix/room.h"
#include "platform/matrix/session.h"
#include "platform/matrix/sync_update.h"
#include "platform/matrix/token_keeper.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

struct sqlite3;

namespace matrix {

// One stored timeline event and where it stands in the room's stored order.
struct StoredEvent {
    qint64 position = 0;  // larger is newer; positions of one room are unique
    EventPtr event;
};

// Missing history in a room's stored timeline: the events just older than `position` are not
// stored; paging back from `token` fills them.
struct Gap {
    qint64 position = 0;  // position of the oldest stored event after the gap
    QString token;
    bool operator==(const Gap&) const = default;
};

// A run of stored events read newest first, ending at a gap or at the room's start.
struct StoredChunk {
    QList<StoredEvent> events;  // newest first
    std::optional<Gap> gap;     // the gap below the oldest event returned, if reading stopped at one
    bool reachedStart = false;  // no gap and nothing older: the room's whole history is stored
};

// One event waiting to be sent (or failed) in a room's queue, in queue order.
struct UnsentEvent {
    QString roomId;
    QString transactionId;
    qint64 order = 0;  // queue order within the room, increasing
    EventPtr event;    // the local echo, with its SendStatus
};

class StoreWriter;

// matrix.sqlite: one writer thread fed by a queue, and a read-only connection per reading thread.
// WAL mode lets reads run while a write is under way, so no UI-thread read waits on a write.
// Every write answers a task that finishes (on the calling thread) after its transaction commits;
// the caller may await it or not. Writes run in the order they were asked for.
// The files are the user's alone (0600), and deleted rows are overwritten, not only unlinked.
// The session's access token is kept by a TokenKeeper, never in the file.
class Store : public std::enable_shared_from_this<Store> {
public:
    // Opens or creates the file and its schema on the writer thread, and reads the session's
    // token from `tokens` (none: a FileTokenKeeper beside the file). A token an older version
    // left in the file moves to `tokens` and is wiped from the file's pages and its log.
    // Throws ClientError::storeFailed when the file cannot be opened or is not ours.
    [[nodiscard]] static QCoro::Task<std::shared_ptr<Store>> open(QString path,
                                                                  std::shared_ptr<TokenKeeper> tokens = {});
    ~Store();  // finishes the queued writes, then closes

    QString path() const;

    // --- writes (writer thread) ---
    // Any change in one transaction; an exception in `change` rolls it back and fails the task.
    [[nodiscard]] QCoro::Task<void> write(std::function<void(StoreWriter&)> change);
    // The whole update in one transaction, its next batch (when not empty) with it.
    [[nodiscard]] QCoro::Task<void> applySync(SyncUpdatePtr update);
    // The token to the keeper first, then the rest to the file; none: forget both.
    [[nodiscard]] QCoro::Task<void> saveSession(std::optional<Session> session);
    // Forgets everything of the account: session and its token, sync position, rooms, events,
    // unsent events; the freed pages are overwritten and the log emptied.
    [[nodiscard]] QCoro::Task<void> clear();
    // A queued send's stored copy and its removal, as write() does, but first appended to a small
    // log beside the file before the call returns: a kill from then on cannot lose it, however
    // long the writer is busy (the next open carries the log into the file). The log empties
    // once every change in it is committed.
    [[nodiscard]] QCoro::Task<void> putUnsent(UnsentEvent unsent);
    [[nodiscard]] QCoro::Task<void> removeUnsent(QString roomId, QString transactionId);

    // --- reads (calling thread, read-only connection) ---
    std::optional<Session> session() const;
    QString syncToken() const;                                 // "" when never synced
    std::optional<bj::value> value(const QString& key) const;  // small kept values (filter id, media config)
    // Every room with its kept-loaded state (other state types are left out and the room is
    // marked partly loaded), members loaded so far, account data, tags, receipts, counts.
    // Heavy for many rooms: call off the UI thread.
    QHash<QString, RoomPtr> loadRooms(const QStringList& keptStateTypes) const;
    RoomState loadState(const QString& roomId) const;  // all stored state but members
    QHash<QString, EventPtr> loadMembers(const QString& roomId) const;
    QHash<QString, AccountDataPtr> globalAccountData() const;
    // Newest first, starting below `beforePosition` (none: from the newest), at most `limit` events.
    StoredChunk timeline(const QString& roomId, int limit, std::optional<qint64> beforePosition = std::nullopt) const;
    std::optional<StoredEvent> event(const QString& roomId, const QString& eventId) const;
    // Events that relate to `eventId` (edits, reactions, thread replies), oldest first.
    QList<EventPtr> relations(const QString& roomId, const QString& eventId, const QString& relType = {}) const;
    QList<UnsentEvent> unsentEvents(const QString& roomId) const;  // queue order
    QStringList roomsWithUnsentEvents() const;

private:
    struct Impl;
    explicit Store(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    sqlite3* reader() const;
    QCoro::Task<void> takeToken();
    QCoro::Task<void> forgetToken(Session ended);
};

// What a write can change; only handed out on the writer thread inside a transaction.
class StoreWriter {
public:
    explicit StoreWriter(sqlite3* db) : db_(db) {}
    sqlite3* db() const { return db_; }

    void applySync(const SyncUpdate& update);
    void setSession(const std::optional<Session>& session);  // all but the token
    void setSyncToken(const QString& token);
    void setValue(const QString& key, const bj::value& value);
    void removeValue(const QString& key);

    void putState(const QString& roomId, const QList<EventPtr>& state, bool complete);  // complete: full state loaded
    // Member events from /members or /joined_members; complete marks the room's member list whole.
    void putMembers(const QString& roomId, const QList<EventPtr>& members, bool complete);
    // Drops stored members except these user ids (the own user is always kept).
    void trimMembers(const QString& roomId, const QStringList& keep, const QString& ownUserId);

    // Paging back from `gap`: `events` newest first as /messages gives them, `nextToken` the
    // answer's end ("" when the room's start was reached). Events already stored close the gap.
    // Answers the gap left below the inserted events, if any.
    std::optional<Gap> fillGap(const QString& roomId, const Gap& gap, const QList<EventPtr>& events,
                               const QString& nextToken);
    void replaceEvent(const QString& roomId, const EventPtr& event);  // by event id, position kept

    void putUnsent(const UnsentEvent& unsent);  // insert or update (order too) by (room, transaction id)
    void removeUnsent(const QString& roomId, const QString& transactionId);

    void forgetRoom(const QString& roomId);
    void clearAll();

private:
    sqlite3* db_;
};

}  // namespace matrix
