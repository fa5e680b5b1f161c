#include "platform/matrix/timeline.h"

#include "platform/async/detach.h"
#include "platform/matrix/api/rooms.h"
#include "platform/matrix/client.h"
#include "platform/matrix/client_impl.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/worker.h"

#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

// Rounds of store reads and /messages requests one paging call may take: an answer that keeps
// giving nothing new (filtered or empty pages) must not hold the caller forever.
constexpr int maxPagingRounds = 20;

std::shared_ptr<Client> lockClient(const std::weak_ptr<Client>& weak) {
    auto client = weak.lock();
    if (!client || client->impl().disposed)
        throw ClientError(ClientError::Kind::cancelled, u"the Matrix client was closed"_s);
    return client;
}

// The stored events just older than `oldest` (none: the newest). The store's read stops at a gap
// strictly below its starting point, so the read starts one above `oldest`, where a gap right
// below the oldest loaded event is still seen, and drops that event again.
StoredChunk readBelow(const Store& store, const QString& roomId, std::optional<qint64> oldest, int limit) {
    if (!oldest) return store.timeline(roomId, limit);
    auto chunk = store.timeline(roomId, limit + 1, *oldest + 1);
    if (!chunk.events.isEmpty() && chunk.events.first().position == *oldest) chunk.events.removeFirst();
    while (chunk.events.size() > limit) chunk.events.removeLast();
    return chunk;
}

QList<EventPtr> eventsOf(const bj::array& items, const QString& roomId) {
    QList<EventPtr> out;
    out.reserve(qsizetype(items.size()));
    for (const auto& item : items)
        if (item.is_object())
            if (auto e = Event::fromJson(item.get_object(), roomId)) out.append(e);
    return out;
}

// A page of /messages (newest first) stored below its gap. A redaction seen before its target
// in the page (the target is older) is applied once the target is in.
void storePage(StoreWriter& w, const QString& roomId, const Gap& gap, const QList<EventPtr>& events,
               const QString& nextToken, const QString& roomVersion) {
    w.fillGap(roomId, gap, events, nextToken);
    QHash<QString, EventPtr> byId;
    for (const auto& e : events)
        if (!e->eventId.isEmpty()) byId.insert(e->eventId, e);
    for (const auto& e : events) {
        if (e->type != u"m.room.redaction" || e->redacts.isEmpty()) continue;
        const auto target = byId.value(e->redacts);
        if (target && !target->redacted) w.replaceEvent(roomId, redactedCopy(*target, e.get(), roomVersion));
    }
}

}  // namespace

// The coroutines of a timeline, as free functions holding the timeline alive.
struct TimelinePaging {
    static QCoro::Task<bool> pageBack(std::shared_ptr<Timeline> self, int count);
    static QCoro::Task<QList<EventPtr>> context(std::shared_ptr<Timeline> self, QString eventId, int limit);
    static QCoro::Task<void> reload(std::weak_ptr<Timeline> weak, std::shared_ptr<Store> store, int limit);
};

Timeline::Timeline(std::shared_ptr<Client> client, QString roomId) : client_(client), roomId_(std::move(roomId)) {}
Timeline::~Timeline() = default;

QList<EventPtr> Timeline::events() const {
    return all_;
}

void Timeline::setLoaded(const StoredChunk& chunk, bool append) {
    if (!append) loaded_.clear();
    loaded_.append(chunk.events);
    gap_ = chunk.gap;
    reachedStart_ = chunk.reachedStart;
}

void Timeline::reload(int limit) {
    auto client = client_.lock();
    if (!client || !client->impl().store) return;
    setLoaded(client->impl().store->timeline(roomId_, std::max(limit, 1)), false);
    rebuild();
}

void Timeline::startReload(int limit) {
    auto client = client_.lock();
    if (!client || !client->impl().store) return;
    reloading_ = true;
    async::detach(TimelinePaging::reload(weak_from_this(), client->impl().store, std::max(limit, 1)));
}

QCoro::Task<void> TimelinePaging::reload(std::weak_ptr<Timeline> weak, std::shared_ptr<Store> store, int limit) {
    QString roomId;
    if (auto self = weak.lock()) roomId = self->roomId_;
    auto reading = detail::offThread([store, roomId, limit] { return store->timeline(roomId, limit); });
    auto read = co_await reading;
    auto self = weak.lock();
    if (!self) co_return;
    self->reloading_ = false;
    if (self->closed_) {
        self->waiting_.clear();
        co_return;
    }
    try {
        self->setLoaded(read.take(), false);
    } catch (...) {
        // The store could not be read: what was loaded stays, and the updates go on over it.
    }
    self->rebuild();
    self->update();
    while (!self->reloading_ && !self->waiting_.isEmpty() && !self->closed_)
        self->applyRoom(self->waiting_.takeFirst());
}

void Timeline::loadInitial(int limit) {
    if (closed_) return;
    reload(limit);
}

QCoro::Task<bool> Timeline::paginateBack(int count) {
    auto self = shared_from_this();
    auto start = [self, count]() { return TimelinePaging::pageBack(self, std::max(count, 1)); };
    return paging_.run(start);
}

QCoro::Task<bool> TimelinePaging::pageBack(std::shared_ptr<Timeline> self, int count) {
    int added = 0;
    for (int round = 0; round < maxPagingRounds && added < count && !self->reachedStart_ && !self->closed_; ++round) {
        auto client = lockClient(self->client_);
        const Store& store = *client->impl().store;
        std::optional<qint64> oldest;
        if (!self->loaded_.isEmpty()) oldest = self->loaded_.last().position;
        const auto chunk = readBelow(store, self->roomId_, oldest, count - added);
        added += int(chunk.events.size());
        self->setLoaded(chunk, true);
        if (!chunk.events.isEmpty()) {
            self->rebuild();
            self->update();
        }
        if (added >= count || !chunk.gap) continue;

        const Gap gap = *chunk.gap;
        const quint64 generation = client->impl().sessionGeneration;
        const api::Transport transport = client->transport();
        const QString roomId = self->roomId_;
        client.reset();  // not held across the request: a dispose meanwhile ends the paging
        const api::MessagesPage page =
            co_await api::messages(transport, roomId, gap.token, api::Direction::backward, count);
        client = lockClient(self->client_);
        const QList<EventPtr> events = eventsOf(page.chunk, roomId);
        QString next = page.end;
        // An empty page that leads nowhere new is the room's start.
        if (events.isEmpty() && next == gap.token) next.clear();
        const auto room = client->room(roomId);
        const QString version = room ? room->roomVersion() : QString();
        auto change = [roomId, gap, events, next, version](StoreWriter& w) {
            storePage(w, roomId, gap, events, next, version);
        };
        // A page that comes back after its session ended is not stored.
        auto writing = client->impl().writeFor(generation, change);
        client.reset();
        co_await std::move(writing);
    }
    co_return !self->reachedStart_;
}

bool Timeline::reachedStart() const {
    return reachedStart_;
}

QCoro::Task<QList<EventPtr>> Timeline::context(QString eventId, int limit) {
    return TimelinePaging::context(shared_from_this(), std::move(eventId), limit);
}

QCoro::Task<QList<EventPtr>> TimelinePaging::context(std::shared_ptr<Timeline> self, QString eventId, int limit) {
    quint64 generation = 0;
    const api::Transport transport = [&] {  // the client is not held across the request
        auto client = lockClient(self->client_);
        generation = client->impl().sessionGeneration;
        return client->transport();
    }();
    const api::ContextAnswer answer = co_await api::context(transport, self->roomId_, eventId, limit);
    QList<EventPtr> out = eventsOf(answer.eventsAfter, self->roomId_);
    std::reverse(out.begin(), out.end());
    if (auto e = Event::fromJson(answer.event, self->roomId_)) out.append(e);
    out.append(eventsOf(answer.eventsBefore, self->roomId_));
    for (const auto& e : out)
        if (!e->eventId.isEmpty()) self->contextEvents_.insert(e->eventId, e);

    // Fresher copies (a redaction the server applied) of events the store already holds.
    const QString roomId = self->roomId_;
    auto change = [roomId, out](StoreWriter& w) {
        for (const auto& e : out)
            if (!e->eventId.isEmpty()) w.replaceEvent(roomId, e);
    };
    auto writing = lockClient(self->client_)->impl().writeFor(generation, change);
    co_await std::move(writing);
    co_return out;
}

EventPtr Timeline::loadedEvent(const QString& id) const {
    if (id.isEmpty()) return nullptr;
    if (auto e = byId_.value(id)) return e;
    return contextEvents_.value(id);
}

EventPtr Timeline::latestEdit(const QString& eventId) const {
    const auto original = loadedEvent(eventId);
    return original ? newestValidEdit(*original, related_.value(eventId)) : nullptr;
}

QList<EventPtr> Timeline::edits(const QString& eventId) const {
    const auto original = loadedEvent(eventId);
    return original ? validEdits(*original, related_.value(eventId)) : QList<EventPtr>{};
}

QList<ReactionGroup> Timeline::reactions(const QString& eventId) const {
    return reactionGroups(eventId, related_.value(eventId));
}

QList<EventPtr> Timeline::relations(const QString& eventId, const QString& relType) const {
    return relatedEvents(eventId, related_.value(eventId), relType);
}

void Timeline::setOnUpdate(std::function<void()> onUpdate) {
    onUpdate_ = std::move(onUpdate);
}

void Timeline::update() {
    if (!onUpdate_ || closed_) return;
    // A copy runs: the callback may close the timeline, which lets go of the stored one.
    const auto onUpdate = onUpdate_;
    onUpdate();
}

void Timeline::close() {
    closed_ = true;
    onUpdate_ = nullptr;
}

void Timeline::rebuild() {
    QSet<QString> remoteIds;
    for (const auto& s : loaded_) {
        remoteIds.insert(s.event->eventId);
        if (!s.event->transactionId.isEmpty()) remoteIds.insert(s.event->transactionId);
    }
    all_.clear();
    if (auto client = client_.lock()) {
        if (auto queue = client->impl().sendQueues.value(roomId_)) {
            const auto echoes = queue->localEchoes();
            // Newest first; an echo whose remote event is loaded already gives way to it.
            for (auto it = echoes.crbegin(); it != echoes.crend(); ++it) {
                const auto& echo = *it;
                if (remoteIds.contains(echo->transactionId) ||
                    (!echo->eventId.isEmpty() && remoteIds.contains(echo->eventId)))
                    continue;
                all_.append(echo);
            }
        }
    }
    for (const auto& s : loaded_) all_.append(s.event);

    byId_.clear();
    related_.clear();
    for (const auto& e : all_) {
        if (!e->eventId.isEmpty() && !byId_.contains(e->eventId)) byId_.insert(e->eventId, e);
        if (!e->transactionId.isEmpty() && !byId_.contains(e->transactionId)) byId_.insert(e->transactionId, e);
        if (e->relation && !e->relation->eventId.isEmpty() && !e->relation->relType.isEmpty())
            related_[e->relation->eventId].append(e);
    }
}

void Timeline::applySync(const SyncUpdate& update) {
    if (closed_) return;
    const JoinedRoomUpdate* room = nullptr;
    for (const auto* section : {&update.join, &update.leave}) {
        for (const auto& u : *section)
            if (u.roomId == roomId_) room = &u;
    }
    if (!room || room->timeline.isEmpty()) return;
    if (reloading_) {
        waiting_.append(*room);
        return;
    }
    applyRoom(*room);
}

void Timeline::applyRoom(const JoinedRoomUpdate& room) {
    auto client = client_.lock();
    if (!client || !client->impl().store) return;
    const Store& store = *client->impl().store;

    // After a gap the loaded events no longer join the new ones: start again from the newest.
    // That read may be long (a large local update), so it runs on a worker.
    if (room.limited || loaded_.isEmpty()) {
        startReload(std::max<int>(30, int(room.timeline.size())));
        return;
    }

    const qint64 newest = loaded_.first().position;
    const int wanted = int(room.timeline.size()) + 1;
    const auto chunk = store.timeline(roomId_, wanted);
    QList<StoredEvent> fresh;
    for (const auto& s : chunk.events)
        if (s.position > newest) fresh.append(s);
    if (fresh.size() == wanted) {
        // Nothing read joins what is loaded: more arrived than the update holds.
        startReload(std::max<int>(30, wanted));
        return;
    }

    // Events the update replaced or redacted in place: their stored copy is the new one.
    QSet<QString> changed;
    for (const auto& e : room.timeline) {
        if (!e->eventId.isEmpty()) changed.insert(e->eventId);
        if (e->type == u"m.room.redaction" && !e->redacts.isEmpty()) changed.insert(e->redacts);
    }
    const auto snapshot = client->room(roomId_);
    const QString version = snapshot ? snapshot->roomVersion() : QString();
    QHash<QString, EventPtr> redactionOf;
    for (const auto& e : room.timeline)
        if (e->type == u"m.room.redaction" && !e->redacts.isEmpty()) redactionOf.insert(e->redacts, e);
    for (auto& s : loaded_) {
        if (!changed.contains(s.event->eventId)) continue;
        if (auto stored = store.event(roomId_, s.event->eventId)) s.event = stored->event;
        const auto redaction = redactionOf.value(s.event->eventId);
        if (redaction && !s.event->redacted) s.event = redactedCopy(*s.event, redaction.get(), version);
    }
    for (auto it = fresh.crbegin(); it != fresh.crend(); ++it) loaded_.prepend(*it);
    rebuild();
    this->update();
}

void Timeline::echoesChanged() {
    if (closed_) return;
    rebuild();
    update();
}

QCoro::Task<EventPtr> findEvent(std::shared_ptr<Client> client, QString roomId, QString eventId) {
    if (eventId.isEmpty()) co_return EventPtr{};
    if (auto stored = client->impl().store->event(roomId, eventId)) co_return stored->event;
    for (const auto& weak : client->impl().timelines) {
        auto timeline = weak.lock();
        if (!timeline || timeline->isClosed() || timeline->roomId() != roomId) continue;
        if (auto e = timeline->loadedEvent(eventId); e && e->eventId == eventId) co_return e;
    }
    const api::Transport transport = client->transport();
    client.reset();
    bool missing = false;
    bj::object json;
    try {
        json = co_await api::event(transport, roomId, eventId);
    } catch (const MatrixError& e) {
        if (e.status() != 404 && e.errcode() != u"M_NOT_FOUND" && e.errcode() != u"M_FORBIDDEN") throw;
        missing = true;
    }
    if (missing) co_return EventPtr{};
    co_return Event::fromJson(std::move(json), roomId);
}

}  // namespace matrix
