#pragma once

#include "platform/async/promise.h"
#include "platform/async/stream.h"
#include "platform/matrix/event.h"
#include "platform/matrix/store.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace matrix {

class Client;

// The ordered sends of one room: a send starts only when the one before it in the same room
// has finished (or was let go), so a room's events reach the server in the order they were
// asked for; rooms send independently. Every send is stored as an unsent event with its local
// echo until the server took it, so it survives a restart. Lives on the UI thread.
class SendQueue : public std::enable_shared_from_this<SendQueue> {
public:
    // One waiting or running send. `completion` finishes when its send has ended either way;
    // the next entry waits for it.
    struct Entry {
        QString transactionId;
        QString type;
        bj::object content;
        std::optional<QString> stateKey;      // a state event when present
        async::Promise<std::optional<QString>> completion;   // the new event id, or none
        bool completed() const { return completion.isDone(); }
        void complete(std::optional<QString> eventId = std::nullopt) { completion.resolve(std::move(eventId)); }
    };
    using EntryPtr = std::shared_ptr<Entry>;

    SendQueue(std::shared_ptr<Client> client, QString roomId);

    const QString& roomId() const { return roomId_; }

    // A new transaction id, unique for this device.
    static QString newTransactionId();

    // Queues an event of this type and content under this transaction id (a new one when empty)
    // and answers the new event id once the server took it, or none when it was cancelled.
    // Fails with the server's MatrixError or the HTTP failure (the echo stays with status
    // error), or ClientError::encryptedRoom for an encrypted room (nothing is sent).
    QCoro::Task<std::optional<QString>> send(QString type, bj::object content, QString transactionId = {});
    QCoro::Task<std::optional<QString>> sendState(QString type, QString stateKey, bj::object content,
                                                  QString transactionId = {});

    // Waiting and running entries, head first, and their transaction ids in the same order.
    QList<EntryPtr> entries() const { return entries_; }
    QStringList transactionIds() const;
    EntryPtr head() const { return entries_.isEmpty() ? nullptr : entries_.first(); }
    // Gives up on the head: completes it when not done (the next send starts) and removes it.
    void letGo(const EntryPtr& entry);

    // Local echoes of the room's unsent and just-sent events, in queue order.
    QList<EventPtr> localEchoes() const;
    // Cancels an unsent event's send and removes its echo and stored copy. A send already under
    // way still ends at the server; its event then stays (the caller redacts it when it wants).
    QCoro::Task<void> cancel(QString transactionId);
    // Sends a failed event again under its transaction id, at the end of the queue.
    QCoro::Task<std::optional<QString>> resend(QString transactionId);

    // Stored unsent events left from an earlier run: queued again in order (called by the client at start).
    void resumeStored(const QList<UnsentEvent>& unsent);

    // Transaction ids whose echo changed (status, removal); the client forwards it to timelines.
    async::Stream<QString> changes() const { return changes_.stream(); }

    // Called by the client when a sync brought the remote event of one of our echoes.
    void applySync(const QList<EventPtr>& timeline);

private:
    std::weak_ptr<Client> client_;
    QString roomId_;
    QList<EntryPtr> entries_;
    QList<EventPtr> echoes_;
    async::StreamController<QString> changes_;
};

}  // namespace matrix
