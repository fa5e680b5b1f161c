/*
 * Implements Client: opening it from the store, holding the session, the room snapshots and their
 * ordered list, and folding sync updates and load answers into both store and memory. Each change
 * to rooms in this file runs as an op in Impl::applyChain, so syncs, local updates, state or
 * member loads and trims land in call order. Ops capture the sessionGeneration they started under
 * and drop their results once a session has ended since. disposed stops late ops after dispose().
 * Snapshots are replaced whole rather than edited. roomsInOrder caches an ordered list over them,
 * which relist patches in place.
 */
#include "platform/matrix/client.h"
#include "platform/matrix/send_queue.h"

#include "platform/matrix/client_impl.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/worker.h"
#include "platform/matrix/api/rooms.h"
#include "platform/json/json.h"

#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace matrix {

// The base set of kept state types. keptTypes appends ClientSettings::keptStateTypes to it.
QStringList keptStateTypesDefault() {
    return {u"m.room.create"_s,       u"m.room.name"_s,
            u"m.room.avatar"_s,       u"m.room.canonical_alias"_s,
            u"m.room.encryption"_s,   u"m.room.tombstone"_s,
            u"m.room.power_levels"_s, u"m.room.join_rules"_s,
            u"m.room.topic"_s,        u"m.room.history_visibility"_s};
}

Client::Impl::Impl(ClientSettings s, std::shared_ptr<const http::Client> h, std::shared_ptr<Store> st)
    : settings(std::move(s)), http(std::move(h)), store(std::move(st)), transport(settings.homeserver, http) {}

Client::Client(Token, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Client::~Client() {
    if (impl_->syncLoop) impl_->syncLoop->stop();
}

namespace {

struct Restored {
    std::optional<Session> session;
    QHash<QString, RoomPtr> rooms;
    QHash<QString, AccountDataPtr> accountData;
    QList<QString> order;
};

// Runs on a worker thread from open and touches only the store, no Client state.
Restored restore(std::shared_ptr<Store> store, QStringList kept) {
    Restored r;
    r.session = store->session();
    r.rooms = store->loadRooms(kept);
    r.accountData = store->globalAccountData();
    return r;
}

// Settings entries are appended after the defaults, skipping duplicates. Example: adding
// m.room.name and m.room.pinned_events yields the ten defaults plus m.room.pinned_events.
QStringList keptTypes(const ClientSettings& settings) {
    QStringList kept = keptStateTypesDefault();
    for (const auto& t : settings.keptStateTypes)
        if (!kept.contains(t)) kept.append(t);
    return kept;
}

}  // namespace

// The store is opened and fully read before the Impl is built, and roomOrder starts in the QHash's
// key order. The sync loop is created last because it takes the finished shared_ptr to the client.
QCoro::Task<std::shared_ptr<Client>> Client::open(ClientSettings settings) {
    auto http = settings.http ? settings.http : std::make_shared<const http::Client>();
    auto store = co_await Store::open(settings.storePath, settings.tokens);
    const QStringList kept = keptTypes(settings);
    // Reading 1,000 rooms is work for a worker, not the UI thread.
    auto reading = detail::offThread([store, kept] { return restore(store, kept); });
    auto restoredAttempt = co_await reading;
    Restored restored = restoredAttempt.take();

    auto impl = std::make_unique<Impl>(settings, http, store);
    impl->outbox = std::make_unique<OutboxFiles>(settings.outboxFolder);
    impl->media = std::make_unique<Media>(impl->transport, store);
    impl->rooms = restored.rooms;
    impl->roomOrder = restored.rooms.keys();
    impl->accountData = restored.accountData;
    // A stored session signs the client in without a network call: the transport gets its
    // homeserver and token, and loginState receives signedIn.
    if (restored.session) {
        impl->transport.setHomeserver(restored.session->homeserver);
        impl->transport.setAccessToken(restored.session->accessToken);
        impl->lastDeviceId = restored.session->deviceId;
        impl->accountUserId = restored.session->userId;
        impl->session = restored.session;
        impl->loginState.add(LoginState::signedIn);
    }
    auto client = std::make_shared<Client>(Token{}, std::move(impl));
    client->impl_->syncLoop = std::make_shared<SyncLoop>(client);
    SyncSettings sync = settings.sync;
    client->impl_->syncLoop->setSettings(sync);
    co_return client;
}

// Signing out with nullopt clears the token but leaves homeserver, lastDeviceId and accountUserId
// in place. That is why deviceId() can still report the last device.
void Client::Impl::setSession(std::optional<Session> next, LoginState state) {
    session = next;
    transport.setAccessToken(next ? next->accessToken : QString());
    if (next) {
        transport.setHomeserver(next->homeserver);
        lastDeviceId = next->deviceId;
        accountUserId = next->userId;
    }
    loginState.add(state);
}

void Client::Impl::endSessionWork() {
    // Later isCurrent checks compare against this counter, so tasks that captured the older value
    // drop their answers and store writes.
    ++sessionGeneration;
    // Sends the ended session left stored go out again at the next start of a session.
    storedSendsResumed = false;
}

QCoro::Task<void> Client::Impl::writeFor(quint64 generation, std::function<void(StoreWriter&)> change) {
    // This is a plain function returning the store's task, not a coroutine. A stale generation
    // therefore throws cancelled at the call itself, before anything is queued in the store.
    if (!isCurrent(generation)) throw ClientError(ClientError::Kind::cancelled, u"the session ended"_s);
    return store->write(std::move(change));
}

void Client::Impl::replaceRoom(RoomPtr room) {
    // The cache is marked stale before the map changes. A new id goes to the end of roomOrder, and
    // relist patches the cache afterwards.
    const bool wasListed = releaseListed();
    if (!rooms.contains(room->roomId)) roomOrder.append(room->roomId);
    rooms.insert(room->roomId, room);
    relist(wasListed, QStringList{room->roomId});
    roomsChanged.add(QStringList{room->roomId});
}

const QList<RoomPtr>& Client::Impl::roomsInOrder() const {
    if (listedNow()) return listed;
    // Rebuilds the list from roomOrder, skipping ids with no room, and records each id's index.
    // Example: order A, B, C with B missing gives listed [A, C] and listedAt {A: 0, C: 1}.
    listed.clear();
    listedAt.clear();
    for (const auto& id : roomOrder)
        if (auto r = rooms.value(id)) {
            listedAt.insert(id, listed.size());
            listed.append(std::move(r));
        }
    listedFrom = rooms;
    listedOrder = roomOrder;
    return listed;
}

bool Client::Impl::releaseListed() {
    // Returns whether the cache was valid before marking it stale; relist patches only a cache
    // that was valid.
    const bool was = listedNow();
    listedFrom = {};
    return was;
}

void Client::Impl::relist(bool wasListed, const QStringList& changed) {
    // Patches only when roomOrder is still the same shared data as at the last build. Any changed
    // id without an index or a room leaves the cache stale, so the next roomsInOrder rebuilds it.
    // listedFrom is set again only when every step succeeded.
    if (!wasListed) return;
    // A new room or one gone changes the order: rare, so the list is simply built again.
    if (!roomOrder.isSharedWith(listedOrder)) return;
    for (const auto& id : changed) {
        const auto at = listedAt.constFind(id);
        auto room = rooms.value(id);
        if (at == listedAt.cend() || !room) return;
        listed[*at] = std::move(room);
    }
    if (listed.size() != rooms.size()) return;  // a room went without a word
    listedFrom = rooms;
}

void Client::Impl::forgetListed() {
    listed.clear();
    listedAt.clear();
    listedFrom.clear();
    listedOrder.clear();
}

namespace {

QString roomDataKey(const QString& roomId, const QString& type) {
    // Room account data is keyed as room id, a newline, then the type. This lets it share
    // localWriteOf with global types, which are keyed by type alone.
    return roomId + u'\n' + type;
}

void noteLocalWrites(Client::Impl& d, const SyncUpdate& update) {
    // Stamps each account data type in a local update, global and per room, with a fresh
    // localWrites value. Example: with localWrites at 4, a local m.tag for room R stores R's m.tag
    // key as 5.
    for (const auto& a : update.accountData) d.localWriteOf.insert(a->type, ++d.localWrites);
    for (const auto* section : {&update.join, &update.leave})
        for (const auto& room : *section)
            for (const auto& a : room.accountData) d.localWriteOf.insert(roomDataKey(room.roomId, a->type), ++d.localWrites);
}

// The update without the account data changed locally after it was asked for: the answer may
// have been made before the change reached the server.
SyncUpdatePtr withoutOverwrites(const Client::Impl& d, const SyncUpdatePtr& update, quint64 askedAt) {
    // No local write since the request was sent, so nothing can be overwritten and the update is
    // used as is.
    if (d.localWrites == askedAt) return update;
    const auto newer = [&](const QString& key) { return d.localWriteOf.value(key) > askedAt; };
    const auto anyNewer = [&](const QString& roomId, const QList<AccountDataPtr>& list) {
        return std::any_of(list.cbegin(), list.cend(), [&](const AccountDataPtr& a) {
            return newer(roomId.isEmpty() ? a->type : roomDataKey(roomId, a->type));
        });
    };
    // The update is copied only when some item is newer than askedAt. Example: asked at 4, local
    // m.direct stamped 5; this answer's m.direct is removed and everything else kept.
    bool touched = anyNewer({}, update->accountData);
    for (const auto* section : {&update->join, &update->leave})
        for (const auto& room : *section) touched = touched || anyNewer(room.roomId, room.accountData);
    if (!touched) return update;
    auto kept = std::make_shared<SyncUpdate>(*update);
    kept->accountData.removeIf([&](const AccountDataPtr& a) { return newer(a->type); });
    for (auto* section : {&kept->join, &kept->leave})
        for (auto& room : *section)
            room.accountData.removeIf([&](const AccountDataPtr& a) { return newer(roomDataKey(room.roomId, a->type)); });
    return kept;
}

QCoro::Task<void> applyNow(std::shared_ptr<Client> client, SyncUpdatePtr update, quint64 generation,
                           std::optional<quint64> askedAt = std::nullopt) {
    // The order is fixed: drop updates of an ended session, then stamp local writes or strip
    // overwritten account data. Next, build the new rooms on a worker from the current map, await
    // the store write, and only then await the build.
    auto& d = client->impl();
    // Fetched or built for a session that has ended since: its store was cleared.
    if (!d.isCurrent(generation)) co_return;
    if (update->isLocal()) noteLocalWrites(d, *update);
    else if (askedAt) update = withoutOverwrites(d, update, *askedAt);
    const auto before = d.rooms;
    const QString me = client->userId();
    auto building = detail::offThread([before, update, me] { return applyToRooms(before, *update, me); });
    // Queued now, so a clear asked for from here on runs after it.
    co_await d.store->applySync(update);
    auto built = co_await building;
    RoomsDelta delta = built.take();
    // Checked again because the session may have ended, or dispose run, while the store write and
    // the build were awaited.
    if (d.disposed || !d.isCurrent(generation)) co_return;
    const bool wasListed = d.releaseListed();
    // Must run before d.rooms is replaced, because a room counts as new only while it is absent
    // from the old map.
    for (const auto& id : delta.changed)
        if (!d.rooms.contains(id)) d.roomOrder.append(id);
    d.rooms = delta.rooms;
    d.relist(wasListed, delta.changed);
    for (const auto& a : update->accountData) d.accountData.insert(a->type, a);
    // Local updates never set syncedOnce, so waitForSync keeps waiting for the server.
    if (!update->isLocal()) d.syncedOnce = true;
    for (const auto& weak : d.timelines)
        if (auto timeline = weak.lock(); timeline && !timeline->isClosed()) timeline->applySync(*update);
    // Only rooms that already have a send queue are told, along with whether the data came from
    // the server; no queue is created here.
    for (const auto& room : update->join)
        if (auto queue = d.sendQueues.value(room.roomId)) queue->applySync(room, !update->isLocal());
    d.timelines.removeIf([](const std::weak_ptr<Timeline>& w) { return w.expired(); });
    if (!delta.changed.isEmpty()) d.roomsChanged.add(delta.changed);
    d.syncs.add(update);
}

}  // namespace

QCoro::Task<void> Client::Impl::apply(std::shared_ptr<Client> client, SyncUpdatePtr update, quint64 generation,
                                      std::optional<quint64> askedAt) {
    // askedAt is compared with localWrites to strip account data written locally after the
    // request.
    auto op = [client, update, generation, askedAt] { return applyNow(client, update, generation, askedAt); };
    co_await client->impl().applyChain.run(op);
}

namespace {

using Parsing = QFuture<detail::Attempt<SyncUpdatePtr>>;

QCoro::Task<void> applyWhenParsed(std::shared_ptr<Client> client, Parsing parsing, quint64 generation) {
    // Runs inside the chain slot, so later ops wait for this parse even if their own input is
    // ready.
    auto parsed = co_await parsing;
    auto update = parsed.take();
    co_await applyNow(client, update, generation);
}

// The parse starts at once on a worker; the update takes its place in the chain in call order.
QCoro::Task<void> applyParsed(std::shared_ptr<Client> client, Parsing parsing, quint64 generation) {
    auto op = [client, parsing, generation] { return applyWhenParsed(client, parsing, generation); };
    co_await client->impl().applyChain.run(op);
}

}  // namespace

QCoro::Task<void> Client::applyLocalSync(SyncUpdatePtr update) {
    // Throws at the call, as this is not a coroutine. The update carries the generation current at
    // the call.
    if (!update->nextBatch.isEmpty())
        throw ClientError(ClientError::Kind::badAnswer, u"a local sync update has no next batch"_s);
    return Impl::apply(shared_from_this(), std::move(update), impl_->sessionGeneration);
}

QCoro::Task<void> Client::applyLocalSync(bj::object syncJson) {
    // Dropping next_batch before parsing keeps the parsed update within the rule the other
    // overload checks.
    syncJson.erase("next_batch");
    // A large local update (a restored or imported body) is read on a worker, not this thread.
    auto body = std::make_shared<bj::object>(std::move(syncJson));
    auto parsing = detail::offThread([body] { return parseSyncUpdate(std::move(*body)); });
    return applyParsed(shared_from_this(), parsing, impl_->sessionGeneration);
}

std::optional<Session> Client::session() const {
    return impl_->session;
}
QString Client::userId() const {
    return impl_->session ? impl_->session->userId : QString();
}
QString Client::deviceId() const {
    return impl_->session ? impl_->session->deviceId : impl_->lastDeviceId;
}
QString Client::accessToken() const {
    return impl_->transport.accessToken();
}
async::Stream<LoginState> Client::loginState() const {
    return impl_->loginState.stream();
}
const api::Transport& Client::transport() const {
    return impl_->transport;
}

void Client::startSync() {
    if (impl_->disposed) return;
    // Sends an earlier run left unsent go out first, room by room in their order.
    if (!impl_->storedSendsResumed && isSignedIn()) {
        // Resumed once per session; endSessionWork clears the flag, so the next signed-in start
        // resumes again.
        impl_->storedSendsResumed = true;
        resumeStoredSends(shared_from_this());
    }
    impl_->syncLoop->start();
}
void Client::stopSync() {
    impl_->syncLoop->stop();
}
bool Client::hasSyncedBefore() const {
    // Answers from the stored sync token, so it holds across restarts, unlike syncedOnce.
    return !impl_->store->syncToken().isEmpty();
}
async::Stream<SyncStatus> Client::syncStatus() const {
    return impl_->syncLoop->status();
}
async::Stream<SyncUpdatePtr> Client::syncs() const {
    return impl_->syncs.stream();
}
void Client::setMinSyncInterval(std::chrono::milliseconds interval) {
    auto s = impl_->syncLoop->settings();
    s.minInterval = interval;
    impl_->syncLoop->setSettings(s);
}

QCoro::Task<bool> Client::waitForSync(std::chrono::milliseconds limit) {
    auto self = shared_from_this();
    // Returns true at once if a server sync was already applied. Otherwise the first non-local
    // update resolves true and the single-shot timer resolves false. The timer's context object
    // lives in this frame, so a still-pending timer is cancelled when the coroutine returns.
    if (self->impl_->syncedOnce) co_return true;
    async::Promise<bool> seen;
    auto onSync = [seen](const SyncUpdatePtr& u) mutable {
        if (!u->isLocal()) seen.resolve(true);
    };
    auto subscription = self->impl_->syncs.stream().listen(onSync);
    QObject timerContext;
    auto onTimeout = [seen]() mutable { seen.resolve(false); };
    QTimer::singleShot(limit, &timerContext, onTimeout);
    co_return co_await seen;
}

QHash<QString, RoomPtr> Client::rooms() const {
    return impl_->rooms;
}
QList<RoomPtr> Client::roomList() const {
    return impl_->roomsInOrder();
}
RoomPtr Client::room(const QString& roomId) const {
    return impl_->rooms.value(roomId);
}
async::Stream<QStringList> Client::roomsChanged() const {
    return impl_->roomsChanged.stream();
}
AccountDataPtr Client::accountData(const QString& type) const {
    return impl_->accountData.value(type);
}
QHash<QString, AccountDataPtr> Client::allAccountData() const {
    return impl_->accountData;
}
QStringList Client::keptStateTypes() const {
    return keptTypes(impl_->settings);
}

namespace {

QList<EventPtr> eventsOf(const bj::array& array, const QString& roomId) {
    // Non-object entries and events Event::fromJson declines are skipped.
    QList<EventPtr> out;
    for (const auto& v : array)
        if (v.is_object())
            if (auto e = Event::fromJson(v.get_object(), roomId)) out.append(e);
    return out;
}

QList<EventPtr> membersFromJoined(const bj::object& joined, const QString& roomId) {
    // Example: @u:h with display_name Ann gives an m.room.member event with state_key and sender
    // @u:h and content {membership: join, displayname: Ann}. A non-object value still yields a
    // bare join event.
    QList<EventPtr> out;
    for (const auto& item : joined) {
        bj::object content{{"membership", "join"}};
        if (item.value().is_object()) {
            const auto& info = item.value().get_object();
            if (auto it = info.find("display_name"); it != info.end()) content["displayname"] = it->value();
            if (auto it = info.find("avatar_url"); it != info.end()) content["avatar_url"] = it->value();
        }
        bj::object event{{"type", "m.room.member"},
                         {"state_key", item.key()},
                         {"sender", item.key()},
                         {"content", std::move(content)}};
        if (auto e = Event::fromJson(std::move(event), roomId)) out.append(e);
    }
    return out;
}

RoomPtr withState(const RoomPtr& room, const QList<EventPtr>& events, bool full) {
    // Works on a copy and never modifies the given snapshot. A false full leaves stateFullyLoaded
    // as it was.
    auto next = std::make_shared<RoomSnapshot>(*room);
    for (const auto& e : events) putStateEvent(*next, e);
    if (full) next->stateFullyLoaded = true;
    return next;
}

RoomPtr withMembers(const RoomPtr& room, const QList<EventPtr>& members, bool complete) {
    auto next = std::make_shared<RoomSnapshot>(*room);
    for (const auto& e : members)
        if (e->stateKey) next->members.insert(*e->stateKey, e);
    // Here membersFullyLoaded can only go from false to true.
    next->membersFullyLoaded = next->membersFullyLoaded || complete;
    return next;
}

RoomPtr trimmed(const RoomPtr& room, const QStringList& keep, const QString& me) {
    auto next = std::make_shared<RoomSnapshot>(*room);
    // Keeps only the own user and those in keep, so the member set is no longer complete.
    next->members.removeIf([&](const auto& it) { return it.key() != me && !keep.contains(it.key()); });
    next->membersFullyLoaded = false;
    return next;
}

// The events of an answer asked for when the room was `asked`, less those whose key a sync
// applied since has set: the answer may be older than that sync, and must not undo it.
QList<EventPtr> notOverNewer(const QList<EventPtr>& answer, const RoomPtr& asked, const RoomPtr& now) {
    // An event without a state key is dropped, as is one whose key now holds a different event
    // than when asked. Example: asked with name event N1 and a sync since set N2, so the answer's
    // name event is discarded. A key no sync touched is kept.
    QList<EventPtr> out;
    out.reserve(answer.size());
    for (const auto& e : answer) {
        if (!e->stateKey) continue;
        const auto current = now->stateEvent(e->type, *e->stateKey);
        if (current && current != asked->stateEvent(e->type, *e->stateKey)) continue;
        out.append(e);
    }
    return out;
}

ClientError unknownRoom(const QString& roomId) {
    return ClientError(ClientError::Kind::unknownRoom, u"unknown room "_s + roomId);
}

// What a load brought: state events (`whole`: the room's full state) or members (`whole`: all of them).
enum class Loaded { state, members };

// The answers below land in the apply chain, like syncs: store and snapshot change together and
// in one order with every sync. Null when the room went meanwhile (forgotten, signed out).
// An answer asked for in a session that has ended since lands nowhere.
QCoro::Task<RoomPtr> landLoaded(std::shared_ptr<Client> client, QString roomId, RoomPtr asked, QList<EventPtr> answer,
                                Loaded what, bool whole, quint64 generation) {
    // The room may be gone or the session ended while the request was out. If the session ends
    // during the store write, writeFor throws cancelled; the room is then read again after the
    // await.
    auto& d = client->impl();
    auto now = d.rooms.value(roomId);
    if (!now || d.disposed || !d.isCurrent(generation)) co_return RoomPtr();
    const auto events = notOverNewer(answer, asked, now);
    auto store = [roomId, events, what, whole](StoreWriter& w) {
        if (what == Loaded::state) w.putState(roomId, events, whole);
        else w.putMembers(roomId, events, whole);
    };
    co_await d.writeFor(generation, store);
    now = d.rooms.value(roomId);
    if (!now || !d.isCurrent(generation)) co_return RoomPtr();
    auto next = what == Loaded::state ? withState(now, events, whole) : withMembers(now, events, whole);
    d.replaceRoom(next);
    co_return next;
}

QCoro::Task<void> trimNow(std::shared_ptr<Client> client, QString roomId, QStringList keep) {
    // Carries no generation. It checks only disposed and writes straight to the store.
    auto& d = client->impl();
    if (d.disposed) co_return;
    const QString me = client->userId();
    auto store = [roomId, keep, me](StoreWriter& w) { w.trimMembers(roomId, keep, me); };
    co_await d.store->write(store);
    if (auto now = d.rooms.value(roomId)) d.replaceRoom(trimmed(now, keep, me));
}

}  // namespace

QCoro::Task<RoomPtr> Client::loadFullState(QString roomId) {
    auto self = shared_from_this();
    auto asked = self->room(roomId);
    if (!asked) throw unknownRoom(roomId);
    // Captured before the network wait, so an answer arriving after a sign-out is dropped in
    // landLoaded.
    const quint64 generation = self->impl_->sessionGeneration;
    auto array = co_await api::getFullState(self->impl_->transport, roomId);
    auto events = eventsOf(array, roomId);
    auto land = [self, roomId, asked, events, generation] {
        return landLoaded(self, roomId, asked, events, Loaded::state, true, generation);
    };
    co_return co_await self->impl_->applyChain.run(land);
}

QCoro::Task<RoomPtr> Client::loadMembers(QString roomId, bool joinedOnly) {
    auto self = shared_from_this();
    auto asked = self->room(roomId);
    if (!asked) throw unknownRoom(roomId);
    const quint64 generation = self->impl_->sessionGeneration;
    QList<EventPtr> members;
    if (joinedOnly) {
        auto joined = co_await api::joinedMembers(self->impl_->transport, roomId);
        members = membersFromJoined(joined, roomId);
    } else {
        auto array = co_await api::members(self->impl_->transport, roomId);
        members = eventsOf(array, roomId);
    }
    // joined_members lists joined users only, so that answer never marks the member set complete.
    const bool complete = !joinedOnly;
    auto land = [self, roomId, asked, members, complete, generation] {
        return landLoaded(self, roomId, asked, members, Loaded::members, complete, generation);
    };
    co_return co_await self->impl_->applyChain.run(land);
}

QCoro::Task<RoomPtr> Client::loadMember(QString roomId, QString userId) {
    auto self = shared_from_this();
    auto asked = self->room(roomId);
    if (!asked) throw unknownRoom(roomId);
    const quint64 generation = self->impl_->sessionGeneration;
    auto content = co_await api::getState(self->impl_->transport, roomId, u"m.room.member"_s, userId);
    QList<EventPtr> members;
    bj::object event{{"type", "m.room.member"},
                     {"state_key", json::fromQString(userId)},
                     {"sender", json::fromQString(userId)},
                     {"content", std::move(content)}};
    // A single member's state content is wrapped into an m.room.member event and lands as an
    // incomplete member update.
    if (auto e = Event::fromJson(std::move(event), roomId)) members.append(e);
    auto land = [self, roomId, asked, members, generation] {
        return landLoaded(self, roomId, asked, members, Loaded::members, false, generation);
    };
    co_return co_await self->impl_->applyChain.run(land);
}

QCoro::Task<void> Client::trimMembers(QString roomId, QStringList keep) {
    auto self = shared_from_this();
    // Queued in the chain so a trim lands in order with syncs and member loads for the same room.
    auto trim = [self, roomId, keep] { return trimNow(self, roomId, keep); };
    co_await self->impl_->applyChain.run(trim);
}

std::shared_ptr<Timeline> Client::openTimeline(const QString& roomId) {
    auto timeline = std::make_shared<Timeline>(shared_from_this(), roomId);
    // Held only weakly, so applyNow feeds it syncs until it closes or its last owner lets go.
    impl_->timelines.append(timeline);
    timeline->loadInitial();
    return timeline;
}

QList<std::shared_ptr<Timeline>> Client::openTimelines() const {
    QList<std::shared_ptr<Timeline>> out;
    for (const auto& w : impl_->timelines)
        if (auto t = w.lock(); t && !t->isClosed()) out.append(t);
    return out;
}

std::shared_ptr<SendQueue> Client::sendQueue(const QString& roomId) {
    auto& queue = impl_->sendQueues[roomId];
    // One queue per room, created on first request and returned again on later calls.
    if (!queue) queue = std::make_shared<SendQueue>(shared_from_this(), roomId);
    return queue;
}

QList<std::shared_ptr<SendQueue>> Client::sendQueues() const {
    return impl_->sendQueues.values();
}
Media& Client::media() {
    return *impl_->media;
}
std::shared_ptr<Store> Client::store() const {
    return impl_->store;
}
OutboxFiles& Client::outbox() {
    return *impl_->outbox;
}

QCoro::Task<void> Client::dispose() {
    auto self = shared_from_this();
    // The sync loop stops and timelines close first. The empty write then waits for store writes
    // already queued. Only after that is disposed set, so later applyNow and landLoaded calls drop
    // their results.
    self->impl_->syncLoop->stop();
    for (const auto& t : self->openTimelines()) t->close();
    // Writes already queued still reach the store.
    auto nothing = [](StoreWriter&) {};
    co_await self->impl_->store->write(nothing);
    self->impl_->disposed = true;
}

}  // namespace matrix
