// Ordered sends of Core and the re-sending of leftovers by Session (see core.h, session.h).
// The Matrix client's per-room queue keeps the order; this adds one send per transaction id,
// taking messages back while they are sent, a watchdog for queue heads that stand still, and
// the marking of leftovers that fail.

#include "data/matrix/core.h"
#include "data/matrix/session.h"

#include "platform/json/json.h"
#include "platform/matrix/room_ops.h"
#include "platform/matrix/store.h"
#include "platform/matrix/timeline.h"

#if defined(__GLIBC__)
#include <execinfo.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Returns up to 32 frames of the current call stack as text, one symbol line per frame, for the
// queue error hook. Builds without glibc get an empty string.
QString stackTrace() {
#if defined(__GLIBC__)
    void* frames[32];
    const int count = backtrace(frames, 32);
    // backtrace_symbols hands back one allocated block holding all the strings, so one free
    // releases them. A null result yields an empty list through the loop guard.
    char** symbols = backtrace_symbols(frames, count);
    QStringList lines;
    for (int i = 0; symbols && i < count; ++i) lines.append(QString::fromLocal8Bit(symbols[i]));
    free(symbols);
    return lines.join(u'\n');
#else
    return {};
#endif
}

// A local update (no next batch, so the chores that talk to the server skip it) whose one
// timeline event is the echo marked failed.
boost::json::object failedEchoSync(const QString& roomId, const matrix::Event& event) {
    // Works on a copy of the event's JSON. The error status is written twice: under the send
    // status key inside "unsigned", and as a top-level "status" field.
    boost::json::object body = event.json;
    boost::json::value& unsignedData = body["unsigned"];
    // When "unsigned" is absent, operator[] inserts null. Null or any other non-object is replaced
    // by an empty object, because as_object throws on a non-object value.
    if (!unsignedData.is_object()) unsignedData = boost::json::object();
    unsignedData.as_object()[matrix::sendStatusKey] = int(matrix::SendStatus::error);
    body["status"] = int(matrix::SendStatus::error);
    boost::json::array events;
    events.push_back(std::move(body));
    boost::json::object timeline;
    timeline["events"] = std::move(events);
    boost::json::object room;
    room["timeline"] = std::move(timeline);
    boost::json::object join;
    // The result nests as rooms.join.<roomId>.timeline.events[0], which is the shape of a sync
    // response.
    join[json::fromQString(roomId)] = std::move(room);
    boost::json::object rooms;
    rooms["join"] = std::move(join);
    boost::json::object sync;
    sync["rooms"] = std::move(rooms);
    return sync;
}

// Sends one leftover again under the guard of its chat, with its transaction id: a message by
// the library's own re-send of its stored echo, anything else as a copy of its content.
QCoro::Task<void> resendLeftover(std::shared_ptr<Core> core, matrix::RoomPtr room, matrix::EventPtr event) {
    // The id is the transaction id when the event has one, else its event id. The same id goes
    // both to Core::send's in-flight check and to the queue.
    const QString id = event->txnOrEventId();
    const auto queue = core->client->sendQueue(room->roomId);
    const bool message = event->type == u"m.room.message"_s;
    auto work = [core, room, id, queue, message, event]() {
        return core->send(room, id, [queue, id, message, event]() -> QCoro::Task<std::optional<QString>> {
            // A message is re-sent from the stored echo the queue already holds. Any other type is
            // queued afresh with the same type, content and transaction id.
            if (message) return queue->resend(id);
            return queue->send(event->type, event->content(), id);
        });
    };
    auto guarded = core->guard(std::move(work), chat_guard::Options{room->roomId, false});
    co_await std::move(guarded);
}

}  // namespace

// Runs at most one operation per transaction id at a time. A second call while the id is in
// inFlight returns nullopt without running its operation. If Core::drop took the message back
// while it was under way, the send is undone: the echo is dropped when no event id came back, or
// the created event is redacted. The event id is returned only for a send that was not taken back.
QCoro::Task<std::optional<QString>> Core::send(matrix::RoomPtr room, QString transactionId, SendOperation operation) {
    // Holds Core alive across the suspensions below.
    auto keep = shared_from_this();
    if (inFlight.contains(transactionId)) co_return std::nullopt;
    inFlight.insert(transactionId);
    watchSendQueues();
    watchEchoes(room->roomId);
    std::optional<QString> eventId;
    std::exception_ptr failure;
    try {
        eventId = co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    // On failure, a taken-back send first has its echo cancelled. inFlight is cleared before
    // rethrowing, so a later retry under the same id can run.
    if (failure) {
        if (takenBack.contains(transactionId)) co_await dropEcho(room->roomId, transactionId);
        inFlight.remove(transactionId);
        std::rethrow_exception(failure);
    }
    inFlight.remove(transactionId);
    if (!takenBack.contains(transactionId)) co_return eventId;
    // Taken back while it was under way.
    if (!eventId) {
        co_await dropEcho(room->roomId, transactionId);
        co_return std::nullopt;
    }
    try {
        co_await matrix::room_ops::redact(client, room->roomId, *eventId);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed redaction removes the id from takenBack and refreshes the open timeline before the
    // error propagates.
    if (failure) {
        takenBack.remove(transactionId);
        if (const auto timeline = openTimelineOf(room->roomId)) timeline->update();  // the message shows again
        std::rethrow_exception(failure);
    }
    co_return std::nullopt;
}

QCoro::Task<void> Core::drop(matrix::EventPtr event) {
    auto keep = shared_from_this();
    const QString transactionId = event->txnOrEventId();
    // takenBack is set only for a send under way, since only Core::send reads it. The queue entry
    // is cancelled either way.
    if (inFlight.contains(transactionId)) takenBack.insert(transactionId);
    co_await client->sendQueue(event->roomId)->cancel(transactionId);
}

// Looks for the echo first in the open timeline, matching either event id or transaction id, then
// in the store's unsent events. Cancels the queue entry only for an echo found that has not
// reached sent or synced. Every error is swallowed, so the failure paths of Core::send that await
// this are not replaced by another error.
QCoro::Task<void> Core::dropEcho(QString roomId, QString transactionId) {
    auto keep = shared_from_this();
    try {
        matrix::EventPtr echo;
        if (const auto timeline = openTimelineOf(roomId))
            for (const auto& event : timeline->events())
                if (event->eventId == transactionId || event->transactionId == transactionId) {
                    echo = event;
                    break;
                }
        if (!echo)
            for (const auto& unsent : client->store()->unsentEvents(roomId))
                if (unsent.transactionId == transactionId) echo = unsent.event;
        if (!echo || echo->sendStatus == matrix::SendStatus::sent || echo->sendStatus == matrix::SendStatus::synced)
            co_return;
        co_await client->sendQueue(roomId)->cancel(transactionId);
    } catch (...) {}
}

void Core::watchEchoes(const QString& roomId) {
    // One listener per room, kept in echoWatches. Every change of that room's send queue adds the
    // room to chatsChanged.
    if (echoWatches.count(roomId)) return;
    std::weak_ptr<Core> weak = weak_from_this();
    // The weak pointer keeps the listener from holding Core alive.
    echoWatches.emplace(roomId, client->sendQueue(roomId)->changes().listen([weak, roomId](const QString&) {
        if (const auto self = weak.lock()) self->chatsChanged().add(roomId);
    }));
}

void Core::watchSendQueues() {
    // One timer serves all rooms and starts with the first send. A tick stops it only when nothing
    // was let go in that tick and every send queue is empty.
    if (queueWatchdog) return;
    queueWatchdog = std::make_unique<QTimer>();
    queueWatchdog->setInterval(watchdogTickMs);
    std::weak_ptr<Core> weak = weak_from_this();
    QObject::connect(queueWatchdog.get(), &QTimer::timeout, [weak] {
        const auto self = weak.lock();
        if (!self) return;
        const int letGo = self->unstickSendQueues();
        if (letGo > 0) return;
        for (const auto& queue : self->client->sendQueues())
            if (!queue->entries().isEmpty()) return;
        self->cancelWatchdog();
    });
    queueWatchdog->start();
}

void Core::cancelWatchdog() {
    if (!queueWatchdog) return;
    queueWatchdog->stop();
    // release plus deleteLater, not a plain reset, because this can run from the timer's own
    // timeout slot, and deleting the timer there would pull it out from under its running signal.
    queueWatchdog.release()->deleteLater();  // may run inside its own tick
}

// headSeen keeps, per queue head, the time it was first seen at the head. A head at the head for
// at least headLimitMs is let go and reported, and the count of heads let go is returned. Example:
// a head first seen at 10,000 ms and checked at 105,400 ms is 95,400 ms old, which is reported as
// "95 s".
int Core::unstickSendQueues() {
    const qint64 nowMs = now().toMSecsSinceEpoch();
    for (auto it = headSeen.begin(); it != headSeen.end();) {
        // First drops records whose head object no longer exists.
        if (it->head.expired()) it = headSeen.erase(it);
        else ++it;
    }
    int count = 0;
    for (const auto& queue : client->sendQueues()) {
        const auto head = queue->head();
        if (!head) continue;
        auto seen = headSeen.find(head.get());
        // The lock comparison catches a new head that reuses the address of a freed one. Without
        // it, the new head would inherit the old time and be let go early.
        if (seen == headSeen.end() || seen->head.lock() != head)
            seen = headSeen.insert(head.get(), HeadSeen{head, nowMs});
        const qint64 age = nowMs - seen->seenAtMs;
        if (age < headLimitMs) continue;
        // Only the next send of the room is released; the one that stood still is left as it is.
        queue->letGo(head);
        headSeen.erase(seen);
        if (const auto& hook = queueErrorHook())
            hook(u"the sending queue of a chat stood still for "_s + QString::number(age / 1000) + u" s; let go"_s,
                 stackTrace());
        ++count;
    }
    return count;
}

// ---- leftovers of an earlier run ----------------------------------------------------

bool Session::onPhone(const QString& chatId) const {
    // True only for a room the client knows and has joined.
    const auto room = core_->client->room(chatId);
    return room && room->membership == matrix::Membership::join;
}

// For each room with unsent events in the store, collects, in store order, the events still marked
// sending that neither the room's queue nor Core::inFlight holds, and hands them to sendInOrder.
// Any error ends the whole pass without a report.
QCoro::Task<void> Session::sendLeftovers() {
    auto self = shared_from_this();
    try {
        const auto client = core_->client;
        const auto store = client->store();
        for (const auto& roomId : store->roomsWithUnsentEvents()) {
            const QStringList queued = client->sendQueue(roomId)->transactionIds();
            QList<matrix::EventPtr> kept;
            for (const auto& unsent : store->unsentEvents(roomId)) {
                if (!unsent.event || unsent.event->sendStatus != matrix::SendStatus::sending) continue;
                const QString id = unsent.event->txnOrEventId();
                if (queued.contains(id) || core_->inFlight.contains(id)) continue;  // the library sends it itself
                kept.append(unsent.event);
            }
            if (!kept.isEmpty()) sendInOrder(roomId, kept);
        }
    } catch (...) {}
    co_return;
}

// Re-sends one event at a time, in order. The rest are given up when the room is gone or no longer
// joined, when the re-send reports chatGone, or on any error that is not a ChatException. Any
// other ChatException marks that event failed and moves on to the next.
QCoro::Task<void> Session::sendInOrder(QString roomId, QList<matrix::EventPtr> events) {
    auto self = shared_from_this();
    for (const auto& event : events) {
        const auto room = core_->client->room(roomId);
        if (!room || !onPhone(roomId)) co_return;
        bool failed = false;
        try {
            co_await resendLeftover(core_, room, event);
        } catch (const ChatException& e) {
            if (e.error() == ChatError::chatGone) co_return;
            failed = true;
        } catch (...) {
            co_return;
        }
        if (failed) co_await markFailed(roomId, event);
    }
}

// Checks membership again after the wait, then applies a local sync that shows the echo as failed.
// Errors are ignored.
QCoro::Task<void> Session::markFailed(QString roomId, matrix::EventPtr event) {
    auto self = shared_from_this();
    if (!onPhone(roomId)) co_return;
    try {
        co_await core_->client->applyLocalSync(failedEchoSync(roomId, *event));
    } catch (...) {}
}
