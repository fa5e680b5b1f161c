#include "platform/matrix/send_queue.h"

#include "platform/async/detach.h"
#include "platform/json/json.h"
#include "platform/matrix/api/rooms.h"
#include "platform/matrix/client.h"
#include "platform/matrix/client_impl.h"
#include "platform/matrix/matrix_error.h"

#include <QDateTime>
#include <QTimer>
#include <QUuid>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

ClientError encryptedRoomError(const QString& roomId) {
    return ClientError(ClientError::Kind::encryptedRoom,
                       u"room "_s + roomId +
                           u" is encrypted and sending encrypted events is not supported; nothing was sent"_s);
}

bool snapshotEncrypted(const RoomSnapshot& room) {
    if (room.isEncrypted()) return true;
    // An invitation only has the stripped state to go by.
    return std::any_of(room.inviteState.begin(), room.inviteState.end(),
                       [](const EventPtr& e) { return e->type == u"m.room.encryption"; });
}

// Whether the room is encrypted: the snapshot when the client knows the room, else the server
// (a room created or joined a moment ago may not have synced yet). Only "no such state" counts
// as not encrypted; any other failure passes on, so nothing is sent on a guess.
QCoro::Task<bool> roomIsEncrypted(api::Transport transport, RoomPtr room, QString roomId) {
    if (room) co_return snapshotEncrypted(*room);
    bool missing = false;
    try {
        co_await api::getState(transport, roomId, u"m.room.encryption"_s, QString());
    } catch (const MatrixError& e) {
        if (e.status() != 404) throw;
        missing = true;
    }
    co_return !missing;
}

bool isClientError(const std::exception_ptr& error, ClientError::Kind kind) {
    try {
        std::rethrow_exception(error);
    } catch (const ClientError& e) {
        return e.kind() == kind;
    } catch (...) {
        return false;
    }
}

EventPtr buildEcho(const QString& roomId, const QString& sender, const SendQueue::Entry& entry) {
    bj::object json;
    json["type"] = json::toValue(entry.type);
    json["content"] = entry.content;
    json["sender"] = json::toValue(sender);
    json["room_id"] = json::toValue(roomId);
    json["origin_server_ts"] = QDateTime::currentMSecsSinceEpoch();
    if (entry.stateKey) json["state_key"] = json::toValue(*entry.stateKey);
    bj::object unsignedData;
    unsignedData["transaction_id"] = json::toValue(entry.transactionId);
    unsignedData[sendStatusKey] = int(SendStatus::sending);
    json["unsigned"] = std::move(unsignedData);
    return Event::fromJson(std::move(json), roomId);
}

// Logged before it returns: a kill right after a send was queued still finds it at the next start.
QCoro::Task<void> storeUnsent(std::shared_ptr<Store> store, UnsentEvent unsent) {
    auto put = store->putUnsent(std::move(unsent));
    co_await std::move(put);
}

// The first stored copy of a queued send; its waiters learn when it is committed.
QCoro::Task<void> storeQueued(std::shared_ptr<Store> store, UnsentEvent unsent, SendQueue::EntryPtr entry) {
    std::exception_ptr error;
    try {
        co_await storeUnsent(std::move(store), std::move(unsent));
    } catch (...) {
        error = std::current_exception();
    }
    entry->finishStored(error);
}

ClientError sessionEnded() {
    return ClientError(ClientError::Kind::cancelled, u"the session the send was queued in has ended"_s);
}

bool isRateLimited(const MatrixError& e) {
    return e.status() == 429 || e.errcode() == u"M_LIMIT_EXCEEDED";
}

// The server's wait, bounded: a refused send holds up its room's queue for that long.
std::chrono::milliseconds rateLimitWait(const MatrixError& e) {
    using namespace std::chrono_literals;
    const auto asked = e.retryAfter().value_or(2s);
    return std::clamp<std::chrono::milliseconds>(asked, 50ms, 60s);
}

// The server's wait, ended early by a cancel of the send.
QCoro::Task<void> waitUnlessCancelled(SendQueue::EntryPtr entry, std::chrono::milliseconds wait) {
    async::Promise<void> woken;
    entry->wake = woken;
    QTimer::singleShot(wait, Qt::PreciseTimer, [woken]() mutable { woken.resolve(); });
    co_await woken;
    entry->wake.reset();
}

QCoro::Task<QString> sendOnce(api::Transport transport, QString roomId, SendQueue::EntryPtr entry) {
    if (entry->stateKey)
        co_return co_await api::putState(transport, roomId, entry->type, *entry->stateKey, entry->content);
    co_return co_await api::sendEvent(transport, roomId, entry->type, entry->transactionId, entry->content);
}

QCoro::Task<void> dropUnsent(std::shared_ptr<Store> store, QString roomId, QString transactionId) {
    auto remove = store->removeUnsent(std::move(roomId), std::move(transactionId));
    co_await std::move(remove);
}

// A store write nobody waits for: its failure leaves the stored copy as it was.
QCoro::Task<void> quietly(QCoro::Task<void> write) {
    try {
        co_await write;
    } catch (...) {}
}

}  // namespace

QCoro::Task<void> SendQueue::resumeOne(std::shared_ptr<SendQueue> self, UnsentEvent unsent) {
    const Event& e = *unsent.event;
    try {
        co_await submit(self, e.type, e.stateKey, e.content(), unsent.transactionId, unsent.order);
    } catch (...) {
        // The echo shows the failure; a left-over has no caller to tell.
    }
}

SendQueue::SendQueue(std::shared_ptr<Client> client, QString roomId) : client_(client), roomId_(std::move(roomId)) {
    // Echoes stored by an earlier run show again; resumeStored decides which are sent.
    if (!client || !client->impl().store) return;
    for (const auto& unsent : client->impl().store->unsentEvents(roomId_)) {
        lastOrder_ = std::max(lastOrder_, unsent.order);
        if (unsent.event->sendStatus == SendStatus::sending || unsent.event->sendStatus == SendStatus::error)
            echoes_.append(unsent.event);
    }
}

async::Promise<void> SendQueue::Entry::whenStored() {
    async::Promise<void> waiter;
    if (!stored) storedWaiters.append(waiter);
    else if (storeError) waiter.reject(storeError);
    else waiter.resolve();
    return waiter;
}

void SendQueue::Entry::finishStored(std::exception_ptr error) {
    stored = true;
    storeError = error;
    for (auto waiter : std::exchange(storedWaiters, {})) {
        if (error) waiter.reject(error);
        else waiter.resolve();
    }
}

QCoro::Task<void> SendQueue::waitStored(QString transactionId) {
    auto entry = entryOf(transactionId);
    if (!entry) co_return;
    co_await entry->whenStored();
}

QString SendQueue::newTransactionId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QCoro::Task<std::optional<QString>> SendQueue::send(QString type, bj::object content, QString transactionId,
                                                    Fill fill) {
    return submit(shared_from_this(), std::move(type), std::nullopt, std::move(content), std::move(transactionId),
                  std::nullopt, std::move(fill));
}

QCoro::Task<std::optional<QString>> SendQueue::sendState(QString type, QString stateKey, bj::object content,
                                                         QString transactionId) {
    return submit(shared_from_this(), std::move(type), std::move(stateKey), std::move(content),
                  std::move(transactionId), std::nullopt);
}

// Everything up to the first wait runs at once, so sends asked for one after another queue in
// that order.
QCoro::Task<std::optional<QString>> SendQueue::submit(std::shared_ptr<SendQueue> self, QString type,
                                                      std::optional<QString> stateKey, bj::object content,
                                                      QString transactionId, std::optional<qint64> storedOrder,
                                                      Fill fill) {
    auto client = self->clientOrThrow();
    if (!stateKey) {
        // State events are never encrypted; anything else is refused before it is even queued.
        auto room = client->room(self->roomId_);
        if (room && snapshotEncrypted(*room)) throw encryptedRoomError(self->roomId_);
    }
    if (transactionId.isEmpty()) transactionId = newTransactionId();
    auto before = self->tail_;
    auto entry = self->enqueue(std::move(type), std::move(stateKey), std::move(content), transactionId, storedOrder);
    if (!entry) co_return std::nullopt;  // the same transaction id is queued already
    entry->fill = std::move(fill);
    co_return co_await run(self, entry, before);
}

void SendQueue::throwIfSessionEnded(const Entry& entry) const {
    auto client = client_.lock();
    if (client && !client->impl().isCurrent(entry.generation)) throw sessionEnded();
}

std::shared_ptr<Client> SendQueue::clientOrThrow() const {
    auto client = client_.lock();
    if (!client || client->impl().disposed) throw ClientError(ClientError::Kind::cancelled, u"the client was closed"_s);
    if (!client->isSignedIn()) throw ClientError(ClientError::Kind::notSignedIn, u"sending needs a session"_s);
    return client;
}

SendQueue::EntryPtr SendQueue::enqueue(QString type, std::optional<QString> stateKey, bj::object content,
                                       QString transactionId, std::optional<qint64> storedOrder) {
    if (entryOf(transactionId)) return nullptr;
    auto client = client_.lock();
    auto entry = std::make_shared<Entry>();
    entry->transactionId = transactionId;
    entry->type = std::move(type);
    entry->content = std::move(content);
    entry->stateKey = std::move(stateKey);
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    entry->order = storedOrder ? *storedOrder : std::max(now, lastOrder_ + 1);
    lastOrder_ = std::max(lastOrder_, entry->order);
    entry->generation = client->impl().sessionGeneration;
    entry->transport = client->transport().pinned();
    auto echo = buildEcho(roomId_, client->userId(), *entry);
    entries_.append(entry);
    tail_ = entry;
    // A re-send goes to the back: its echo moves behind the others, as its stored copy does.
    if (!storedOrder) removeEcho(transactionId);
    setEcho(echo);
    // Queued to the writer now: nothing asked for later (a clear, another send) runs before it.
    async::detach(storeQueued(client->impl().store, UnsentEvent{roomId_, transactionId, entry->order, echo}, entry));
    changed(transactionId);
    return entry;
}

namespace {
struct Attempt {
    std::optional<QString> eventId;
    std::exception_ptr error;
};
}  // namespace

QCoro::Task<std::optional<QString>> SendQueue::run(std::shared_ptr<SendQueue> self, EntryPtr entry, EntryPtr before) {
    std::exception_ptr failure;
    // The stored copy first: a send the server took must not be lost to a crash before it was kept.
    try {
        co_await entry->whenStored();
    } catch (...) {
        failure = std::current_exception();
    }
    // The next send waits for this one however it ends.
    if (before && !before->completed()) co_await before->completion;
    if (!failure && !entry->cancelled && entry->fill) {
        auto fill = std::exchange(entry->fill, {});
        try {
            entry->content = co_await fill(entry->content);
        } catch (...) {
            // The content as it was queued goes out.
        }
    }
    entry->started = true;

    std::optional<QString> eventId;
    if (!failure && !entry->cancelled) {
        try {
            self->throwIfSessionEnded(*entry);
            auto client = self->clientOrThrow();
            const api::Transport transport = *entry->transport;
            if (!entry->stateKey) {
                const bool encrypted = co_await roomIsEncrypted(transport, client->room(self->roomId_), self->roomId_);
                if (encrypted) throw encryptedRoomError(self->roomId_);
            }
            client.reset();
            // A rate-limited send is tried again in its place; the sends behind it keep waiting.
            int refusals = 0;
            while (!entry->cancelled) {
                self->throwIfSessionEnded(*entry);
                self->clientOrThrow();
                std::optional<std::chrono::milliseconds> wait;
                try {
                    eventId = co_await sendOnce(transport, self->roomId_, entry);
                } catch (const MatrixError& e) {
                    if (!isRateLimited(e) || ++refusals >= maxRateLimitedTries) throw;
                    wait = rateLimitWait(e);
                }
                if (!wait) break;
                co_await waitUnlessCancelled(entry, *wait);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }

    const QString txn = entry->transactionId;
    self->entries_.removeOne(entry);
    auto client = self->client_.lock();
    // Only removals reach the store once the send's session has ended: its store may be cleared.
    const bool current = client && client->impl().isCurrent(entry->generation);
    auto store = client ? client->impl().store : nullptr;
    const int index = self->echoIndex(txn);
    if (failure) {
        // A client closed before the send's turn (the program quits), or the session it was
        // queued in ended: it stays stored as sending, so the account's next start sends it.
        const bool closed = isClientError(failure, ClientError::Kind::cancelled);
        if (index >= 0 && !entry->cancelled && !closed) {
            if (isClientError(failure, ClientError::Kind::encryptedRoom)) {
                // It can never go out as it is: nothing of it is kept.
                self->removeEcho(txn);
                if (store) quietly(dropUnsent(store, self->roomId_, txn));
            } else {
                auto failed = withSendStatus(*self->echoes_[index], SendStatus::error);
                self->echoes_[index] = failed;
                if (store && current)
                    quietly(storeUnsent(store, UnsentEvent{self->roomId_, txn, entry->order, failed}));
            }
            self->changed(txn);
        }
        // Only now the next send may start: this one's echo already shows how it ended.
        entry->complete();
        std::rethrow_exception(failure);
    }
    if (eventId && index >= 0 && !entry->cancelled) {
        // A sync may have brought the event already and removed the echo. One that brought it under
        // no transaction id (a state event, a send repeated under the same id) left the echo, and
        // the event is stored: no later sync will bring it again.
        if (store && store->event(self->roomId_, *eventId)) self->removeEcho(txn);
        else self->echoes_[index] = withSendStatus(*self->echoes_[index], SendStatus::sent, *eventId);
        self->changed(txn);
    }
    if (eventId && store) quietly(dropUnsent(store, self->roomId_, txn));
    entry->complete(eventId);
    co_return eventId;
}

QStringList SendQueue::transactionIds() const {
    QStringList ids;
    for (const auto& e : entries_) ids.append(e->transactionId);
    return ids;
}

void SendQueue::letGo(const EntryPtr& entry) {
    if (!entry->completed()) entry->complete();
    entries_.removeOne(entry);
}

QList<EventPtr> SendQueue::localEchoes() const {
    return echoes_;
}

EventPtr SendQueue::localEcho(const QString& transactionId) const {
    const int i = echoIndex(transactionId);
    return i >= 0 ? echoes_[i] : nullptr;
}

int SendQueue::echoIndex(const QString& transactionId) const {
    for (int i = 0; i < echoes_.size(); ++i)
        if (echoes_[i]->transactionId == transactionId) return i;
    return -1;
}

SendQueue::EntryPtr SendQueue::entryOf(const QString& transactionId) const {
    for (const auto& e : entries_)
        if (e->transactionId == transactionId) return e;
    return nullptr;
}

void SendQueue::setEcho(const EventPtr& echo) {
    const int i = echoIndex(echo->transactionId);
    if (i >= 0) echoes_[i] = echo;
    else echoes_.append(echo);
}

void SendQueue::removeEcho(const QString& transactionId) {
    const int i = echoIndex(transactionId);
    if (i >= 0) echoes_.removeAt(i);
}

void SendQueue::changed(const QString& transactionId) {
    changes_.add(transactionId);
    auto client = client_.lock();
    if (!client) return;
    for (const auto& timeline : client->openTimelines())
        if (timeline->roomId() == roomId_) timeline->echoesChanged();
}

QCoro::Task<void> SendQueue::cancel(QString transactionId) {
    auto self = shared_from_this();
    if (auto entry = entryOf(transactionId)) {
        entry->cancelled = true;
        // Posted: the send ends after this call, not inside it.
        if (entry->wake) QTimer::singleShot(0, [wake = *entry->wake]() mutable { wake.resolve(); });
        // A waiting send leaves the queue now; its completion still waits for the one before it,
        // so the send after it keeps its place. A send under way ends first.
        if (!entry->started) entries_.removeOne(entry);
    }
    const bool hadEcho = echoIndex(transactionId) >= 0;
    removeEcho(transactionId);
    if (hadEcho) changed(transactionId);
    auto client = client_.lock();
    if (!client) co_return;
    co_await dropUnsent(client->impl().store, roomId_, transactionId);
}

QCoro::Task<std::optional<QString>> SendQueue::resend(QString transactionId) {
    auto self = shared_from_this();
    if (entryOf(transactionId)) co_return std::nullopt;
    EventPtr echo = localEcho(transactionId);
    if (!echo) {
        auto client = clientOrThrow();
        for (const auto& unsent : client->impl().store->unsentEvents(roomId_))
            if (unsent.transactionId == transactionId) echo = unsent.event;
    }
    if (!echo || (echo->sendStatus != SendStatus::error && echo->sendStatus != SendStatus::sending))
        co_return std::nullopt;
    co_return co_await submit(self, echo->type, echo->stateKey, echo->content(), transactionId, std::nullopt);
}

void SendQueue::resumeStored(const QList<UnsentEvent>& unsent) {
    auto sorted = unsent;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const UnsentEvent& a, const UnsentEvent& b) { return a.order < b.order; });
    auto self = shared_from_this();
    for (const auto& u : sorted) {
        if (u.roomId != roomId_ || !u.event || entryOf(u.transactionId)) continue;
        lastOrder_ = std::max(lastOrder_, u.order);
        if (u.event->sendStatus == SendStatus::sending) {
            async::detach(resumeOne(self, u));  // each answers its own entry
        } else if (u.event->sendStatus == SendStatus::error && echoIndex(u.transactionId) < 0) {
            echoes_.append(u.event);
            changed(u.transactionId);
        }
    }
}

void SendQueue::applySync(const JoinedRoomUpdate& room, bool serverSync) {
    auto client = client_.lock();
    auto store = client ? client->impl().store : nullptr;
    for (const auto& e : room.timeline) {
        if (e->sendStatus != SendStatus::none) {
            // A locally built update marking one of our echoes (a send that failed elsewhere).
            if (e->transactionId.isEmpty() || e->sendStatus == SendStatus::synced) continue;
            const int i = echoIndex(e->transactionId);
            const auto entry = entryOf(e->transactionId);
            if (i < 0 || (entry && entry->started)) continue;  // a send under way decides itself
            echoes_[i] = withSendStatus(*echoes_[i], e->sendStatus);
            if (store && e->sendStatus != SendStatus::sent) {
                qint64 order = entry ? entry->order : lastOrder_;
                for (const auto& u : store->unsentEvents(roomId_))
                    if (u.transactionId == e->transactionId) order = u.order;
                quietly(storeUnsent(store, UnsentEvent{roomId_, e->transactionId, order, echoes_[i]}));
            }
            changed(e->transactionId);
            continue;
        }
        if (e->eventId.isEmpty()) continue;
        int i = e->transactionId.isEmpty() ? -1 : echoIndex(e->transactionId);
        if (i < 0) {
            for (int j = 0; j < echoes_.size(); ++j)
                if (echoes_[j]->eventId == e->eventId) i = j;
        }
        if (i < 0) continue;
        const QString txn = echoes_[i]->transactionId;
        // The server has it: a send of it still waiting (left over from a run that did get it
        // out) is not needed.
        if (auto entry = entryOf(txn); entry && !entry->started) {
            entry->cancelled = true;
            // Posted: the send ends after this call, not inside it.
            if (entry->wake) QTimer::singleShot(0, [wake = *entry->wake]() mutable { wake.resolve(); });
            entries_.removeOne(entry);
        }
        echoes_.removeAt(i);
        changed(txn);
    }

    // Sent echoes the sync did not bring. One whose event is stored came under no transaction id.
    // A limited server sync left the room's older events out: the server had the event when it
    // answered the send, so it lies in that gap and no later sync brings it (in the rare case
    // that it was made after the sync's answer, the next sync shows it).
    const bool gap = serverSync && room.limited;
    for (int i = int(echoes_.size()) - 1; i >= 0; --i) {
        const auto& echo = echoes_[i];
        if (echo->sendStatus != SendStatus::sent || echo->eventId.isEmpty()) continue;
        if (!gap && !(store && store->event(roomId_, echo->eventId))) continue;
        const QString txn = echo->transactionId;
        echoes_.removeAt(i);
        changed(txn);
    }
}

void resumeStoredSends(const std::shared_ptr<Client>& client) {
    const auto store = client->impl().store;
    if (!store || !client->isSignedIn()) return;
    for (const auto& roomId : store->roomsWithUnsentEvents())
        client->sendQueue(roomId)->resumeStored(store->unsentEvents(roomId));
}

}  // namespace matrix
