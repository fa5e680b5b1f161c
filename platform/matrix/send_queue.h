#pragma once

#include "platform/async/promise.h"
#include "platform/async/stream.h"
#include "platform/matrix/api/transport.h"
#include "platform/matrix/event.h"
#include "platform/matrix/store.h"
#include "platform/matrix/sync_update.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace matrix {

class Client;

// The ordered sends of one room: a send starts only when the one before it in the same room
// has finished (or was let go), so a room's events reach the server in the order they were
// asked for; rooms send independently. Every send is stored as an unsent event with its local
// echo until the server took it, so it survives a restart or a kill: its copy is in the store's
// log before send returns, however busy the writer is (waitStored tells when it is in the file).
// A send belongs to the session it was queued in: it goes out with that session's token, and
// when that session ends first it is not sent but stays stored for the account's next start.
// A send the server refuses for its rate limit waits as told and is tried again in its place,
// up to maxRateLimitedTries times; a cancel ends the wait at once. Lives on the UI thread.
class SendQueue : public std::enable_shared_from_this<SendQueue> {
public:
    // One waiting or running send. `completion` finishes when its send has ended either way;
    // the next entry waits for it.
    // Completes a queued content when its turn comes, with what the caller could not know when it
    // queued it (members to mention, a reply target still being fetched).
    using Fill = std::function<QCoro::Task<bj::object>(bj::object content)>;

    struct Entry {
        QString transactionId;
        QString type;
        bj::object content;
        std::optional<QString> stateKey;                    // a state event when present
        async::Promise<std::optional<QString>> completion;  // the new event id, or none
        qint64 order = 0;                                   // kept with the stored copy; later entries are larger
        Fill fill;                                          // none, or run once before the request
        bool started = false;                               // the request to the server is under way or ended
        bool cancelled = false;
        quint64 generation = 0;                   // the client's session generation when it was queued
        std::optional<api::Transport> transport;  // pinned to the token of that session
        bool stored = false;                      // its stored copy's write has ended (storeError if it failed)
        std::exception_ptr storeError;
        QList<async::Promise<void>> storedWaiters;
        std::optional<async::Promise<void>> wake;  // while it waits out a rate limit: ends the wait
        bool completed() const { return completion.isDone(); }
        void complete(std::optional<QString> eventId = std::nullopt) { completion.resolve(std::move(eventId)); }
        async::Promise<void> whenStored();
        void finishStored(std::exception_ptr error);
    };
    using EntryPtr = std::shared_ptr<Entry>;

    // Tries of one send the server refuses for its rate limit; the last refusal fails the send
    // as any other refusal does (its echo shows the error, the room's next send goes on).
    static constexpr int maxRateLimitedTries = 5;

    SendQueue(std::shared_ptr<Client> client, QString roomId);

    const QString& roomId() const { return roomId_; }

    // A new transaction id, unique for this device.
    static QString newTransactionId();

    // Queues an event of this type and content under this transaction id (a new one when empty)
    // and answers the new event id once the server took it, or none when it was cancelled.
    // Fails with the server's MatrixError or the HTTP failure (the echo stays with status
    // error), or ClientError::encryptedRoom for an encrypted room (nothing is sent).
    // `fill` runs at the send's turn; when it fails, the content goes as it was queued. The
    // stored copy is the queued content, so a send resumed after a restart goes without it.
    [[nodiscard]] QCoro::Task<std::optional<QString>> send(QString type, bj::object content,
                                                           QString transactionId = {}, Fill fill = {});
    [[nodiscard]] QCoro::Task<std::optional<QString>> sendState(QString type, QString stateKey, bj::object content,
                                                                QString transactionId = {});
    // Finishes once the stored copy of a queued send has been committed: from then on a crash
    // cannot lose it (the next start sends it), so a caller may let go of its input. Finishes
    // at once for a transaction id no longer queued; throws the store's failure.
    [[nodiscard]] QCoro::Task<void> waitStored(QString transactionId);

    // Waiting and running entries, head first, and their transaction ids in the same order.
    QList<EntryPtr> entries() const { return entries_; }
    QStringList transactionIds() const;
    EntryPtr head() const { return entries_.isEmpty() ? nullptr : entries_.first(); }
    // Gives up on the head: completes it when not done (the next send starts) and removes it.
    void letGo(const EntryPtr& entry);

    // Local echoes of the room's unsent and just-sent events, in queue order. An echo leaves the
    // list when a sync brings its remote event (see applySync) or when it is cancelled.
    QList<EventPtr> localEchoes() const;
    EventPtr localEcho(const QString& transactionId) const;  // null when none
    // Cancels an unsent event's send and removes its echo and stored copy. A send already under
    // way still ends at the server; its event then stays (the caller redacts it when it wants).
    [[nodiscard]] QCoro::Task<void> cancel(QString transactionId);
    // Sends a failed event again under its transaction id, at the end of the queue. Answers none
    // without sending when no failed or left-over echo has that id, or it is queued already.
    [[nodiscard]] QCoro::Task<std::optional<QString>> resend(QString transactionId);

    // Stored unsent events left from an earlier run: those still sending are queued again in
    // their stored order, failed ones come back as failed echoes (called by the client at start).
    void resumeStored(const QList<UnsentEvent>& unsent);

    // Transaction ids whose echo changed (status, removal); the client forwards it to timelines.
    async::Stream<QString> changes() const { return changes_.stream(); }

    // Called by the client for every update of the room: the remote events of our echoes retire
    // them (by transaction id or event id), and so does a sent echo's event once it is stored or
    // when a limited server sync skipped it.
    void applySync(const JoinedRoomUpdate& room, bool serverSync);

private:
    [[nodiscard]] static QCoro::Task<std::optional<QString>> submit(std::shared_ptr<SendQueue> self, QString type,
                                                                    std::optional<QString> stateKey, bj::object content,
                                                                    QString transactionId,
                                                                    std::optional<qint64> storedOrder, Fill fill = {});
    [[nodiscard]] static QCoro::Task<void> resumeOne(std::shared_ptr<SendQueue> self, UnsentEvent unsent);
    [[nodiscard]] static QCoro::Task<std::optional<QString>> run(std::shared_ptr<SendQueue> self, EntryPtr entry,
                                                                 EntryPtr before);
    EntryPtr enqueue(QString type, std::optional<QString> stateKey, bj::object content, QString transactionId,
                     std::optional<qint64> storedOrder);
    std::shared_ptr<Client> clientOrThrow() const;
    void throwIfSessionEnded(const Entry& entry) const;  // ClientError::cancelled
    int echoIndex(const QString& transactionId) const;
    EntryPtr entryOf(const QString& transactionId) const;
    void setEcho(const EventPtr& echo);  // replaces the echo of its transaction id, or appends it
    void removeEcho(const QString& transactionId);
    void changed(const QString& transactionId);  // tells listeners and the room's open timelines

    std::weak_ptr<Client> client_;
    QString roomId_;
    QList<EntryPtr> entries_;
    EntryPtr tail_;  // the last entry queued, cancelled or not: the next waits for it
    QList<EventPtr> echoes_;
    qint64 lastOrder_ = 0;
    async::StreamController<QString> changes_;
};

// Resumes every room's stored unsent events, each room in its own order and rooms side by side.
void resumeStoredSends(const std::shared_ptr<Client>& client);

}  // namespace matrix
