#include "platform/matrix/sync_update.h"

#include "platform/json/json.h"
#include "platform/matrix/matrix_error.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

// The readers take the body by mutable reference: each event's object is moved out of it
// rather than copied, which halves the allocations of a large sync.
bj::object* objectOf(bj::object& o, std::string_view key) { return const_cast<bj::object*>(json::readObject(o, key)); }
bj::array* arrayOf(bj::object& o, std::string_view key) { return const_cast<bj::array*>(json::readArray(o, key)); }

QList<EventPtr> eventsOf(bj::object* section, const char* key, const QString& roomId) {
    QList<EventPtr> out;
    if (!section) return out;
    auto* events = arrayOf(*section, key);
    if (!events) return out;
    out.reserve(qsizetype(events->size()));
    for (auto& v : *events)
        if (v.is_object())
            if (auto e = Event::fromJson(std::move(v.get_object()), roomId)) out.append(std::move(e));
    return out;
}

QList<AccountDataPtr> accountDataOf(bj::object* section) {
    QList<AccountDataPtr> out;
    if (!section) return out;
    auto* events = arrayOf(*section, "events");
    if (!events) return out;
    for (auto& v : *events) {
        if (!v.is_object()) continue;
        auto type = json::readString(v.get_object(), "type");
        if (!type.ok()) continue;
        auto* content = objectOf(v.get_object(), "content");
        out.append(AccountData::make(*type.value, content ? std::move(*content) : bj::object{}));
    }
    return out;
}

UnreadCounts countsOf(const bj::object& o) {
    return {json::readInt(o, "notification_count").valueOr(0), json::readInt(o, "highlight_count").valueOr(0)};
}

JoinedRoomUpdate roomOf(const QString& roomId, bj::object& o, const char* stateKey) {
    JoinedRoomUpdate r;
    r.roomId = roomId;
    r.state = eventsOf(objectOf(o, stateKey), "events", roomId);
    if (auto* timeline = objectOf(o, "timeline")) {
        r.timeline = eventsOf(timeline, "events", roomId);
        r.limited = json::readBool(*timeline, "limited").valueOr(false);
        r.prevBatch = json::readString(*timeline, "prev_batch").valueOr({});
    }
    r.accountData = accountDataOf(objectOf(o, "account_data"));
    if (const auto* ephemeral = json::readObject(o, "ephemeral")) {
        if (const auto* events = json::readArray(*ephemeral, "events")) {
            for (const auto& v : *events) {
                if (!v.is_object()) continue;
                const auto& e = v.get_object();
                const auto type = json::readString(e, "type").valueOr({});
                const auto* content = json::readObject(e, "content");
                if (!content) continue;
                if (type == u"m.typing") {
                    r.typing = json::readStringList(*content, "user_ids").valueOr({});
                } else if (type == u"m.receipt") {
                    // {event id: {receipt type: {user id: {ts, thread_id}}}}
                    for (const auto& byEvent : *content) {
                        if (!byEvent.value().is_object()) continue;
                        for (const auto& byType : byEvent.value().get_object()) {
                            if (!byType.value().is_object()) continue;
                            for (const auto& byUser : byType.value().get_object()) {
                                if (!byUser.value().is_object()) continue;
                                const auto& info = byUser.value().get_object();
                                JoinedRoomUpdate::ReceiptUpdate u;
                                u.eventId = json::toQString(byEvent.key());
                                u.receiptType = json::toQString(byType.key());
                                u.userId = json::toQString(byUser.key());
                                u.receipt = {u.eventId, json::readInt(info, "ts").valueOr(0),
                                             json::readString(info, "thread_id").valueOr({})};
                                r.receipts.append(std::move(u));
                            }
                        }
                    }
                }
            }
        }
    }
    if (const auto* counts = json::readObject(o, "unread_notifications")) r.counts = countsOf(*counts);
    if (const auto* threads = json::readObject(o, "unread_thread_notifications"))
        for (const auto& t : *threads)
            if (t.value().is_object()) r.threadCounts.insert(json::toQString(t.key()), countsOf(t.value().get_object()));
    if (const auto* summary = json::readObject(o, "summary")) {
        RoomSummary s;
        s.heroes = json::readStringList(*summary, "m.heroes").valueOr({});
        if (auto j = json::readInt(*summary, "m.joined_member_count").value) s.joinedMembers = *j;
        if (auto i = json::readInt(*summary, "m.invited_member_count").value) s.invitedMembers = *i;
        r.summary = s;
    }
    return r;
}

template <typename F>
void forEachRoom(bj::object* rooms, const char* key, F f) {
    if (!rooms) return;
    auto* section = objectOf(*rooms, key);
    if (!section) return;
    for (auto& item : *section)
        if (item.value().is_object()) f(json::toQString(item.key()), item.value().get_object());
}

// Dropping a large update frees tens of thousands of small objects: when the last reference
// goes on the UI thread and the update was read on a worker (as syncs are), that work goes back
// to a worker. One read on the UI thread is freed there, by the allocator arena that made it.
constexpr qsizetype largeUpdateEvents = 2000;

qsizetype eventCount(const SyncUpdate& u) {
    qsizetype n = u.toDevice.size();
    for (const auto* section : {&u.join, &u.leave, &u.knock})
        for (const auto& r : *section) n += r.state.size() + r.timeline.size();
    for (const auto& r : u.invite) n += r.inviteState.size();
    return n;
}

void release(SyncUpdate* u, QThread* madeOn) {
    auto* app = QCoreApplication::instance();
    const QThread* ui = app ? app->thread() : nullptr;
    if (ui && QThread::currentThread() == ui && madeOn != ui && eventCount(*u) >= largeUpdateEvents) {
        QThreadPool::globalInstance()->start([u] { delete u; });
        return;
    }
    delete u;
}

}  // namespace

bool SyncUpdate::isEmpty() const {
    return accountData.isEmpty() && join.isEmpty() && invite.isEmpty() && leave.isEmpty() && knock.isEmpty() &&
           toDevice.isEmpty() && presence.isEmpty();
}

SyncUpdatePtr parseSyncUpdate(bj::object&& body) {
    std::shared_ptr<SyncUpdate> u(new SyncUpdate, [madeOn = QThread::currentThread()](SyncUpdate* p) { release(p, madeOn); });
    u->nextBatch = json::readString(body, "next_batch").valueOr({});
    u->accountData = accountDataOf(objectOf(body, "account_data"));
    u->toDevice = eventsOf(objectOf(body, "to_device"), "events", {});
    u->presence = eventsOf(objectOf(body, "presence"), "events", {});
    if (auto* lists = objectOf(body, "device_lists")) u->deviceLists = std::move(*lists);
    auto* rooms = objectOf(body, "rooms");
    const auto count = [&](const char* key) {
        const auto* section = rooms ? json::readObject(*rooms, key) : nullptr;
        return section ? qsizetype(section->size()) : 0;
    };
    u->join.reserve(count("join"));
    forEachRoom(rooms, "join", [&](const QString& id, bj::object& o) { u->join.append(roomOf(id, o, "state")); });
    forEachRoom(rooms, "leave", [&](const QString& id, bj::object& o) { u->leave.append(roomOf(id, o, "state")); });
    forEachRoom(rooms, "knock", [&](const QString& id, bj::object& o) { u->knock.append(roomOf(id, o, "knock_state")); });
    forEachRoom(rooms, "invite", [&](const QString& id, bj::object& o) {
        u->invite.append({id, eventsOf(objectOf(o, "invite_state"), "events", id)});
    });
    return u;
}

SyncUpdatePtr parseSyncUpdate(const bj::object& body) { return parseSyncUpdate(bj::object(body)); }

SyncUpdatePtr parseSyncUpdate(const QByteArray& body) {
    QString error;
    auto object = json::parseObject(body, &error);
    if (!object) throw ClientError(ClientError::Kind::badAnswer, u"the sync answer is not a JSON object: "_s + error);
    return parseSyncUpdate(std::move(*object));
}

namespace {

void applyAccountData(RoomSnapshot& room, const QList<AccountDataPtr>& items) {
    for (const auto& a : items) {
        room.accountData.insert(a->type, a);
        if (a->type == u"m.tag") {
            room.tags.clear();
            if (const auto* tags = json::readObject(a->content, "tags"))
                for (const auto& t : *tags)
                    room.tags.insert(json::toQString(t.key()), t.value().is_object() ? t.value().get_object() : bj::object{});
        }
    }
}

void applyReceipt(RoomSnapshot& room, const JoinedRoomUpdate::ReceiptUpdate& u) {
    auto& list = room.receipts[u.receiptType][u.userId];
    for (auto& r : list) {
        if (r.threadId == u.receipt.threadId) {
            r = u.receipt;
            return;
        }
    }
    list.append(u.receipt);
}

RoomPtr applyRoom(const RoomPtr& before, const JoinedRoomUpdate& u, Membership membership, const QString& me,
                  bool serverSync) {
    auto room = before ? std::make_shared<RoomSnapshot>(*before) : std::make_shared<RoomSnapshot>();
    room->roomId = u.roomId;
    room->membership = membership;
    if (membership != Membership::invite) {
        room->inviteEvent = nullptr;
        room->inviteState.clear();
    }
    for (const auto& e : u.state) putStateEvent(*room, e);
    for (const auto& e : u.timeline) {
        putStateEvent(*room, e);
        if (e->type == u"m.room.redaction") redactState(*room, e);
        if (!e->isState() || !e->eventId.isEmpty()) room->lastEvent = e;
    }
    // The own member event decides membership when the section alone does not (a local update).
    if (auto own = room->member(me)) {
        const auto name = json::readString(own->content(), "membership").valueOr({});
        if (auto m = membershipFromName(name); m && membership == Membership::join && *m == Membership::ban)
            room->membership = Membership::ban;
    }
    applyAccountData(*room, u.accountData);
    if (u.typing) room->typing = *u.typing;
    for (const auto& r : u.receipts) applyReceipt(*room, r);
    if (u.counts) room->counts = *u.counts;
    // A server sync with the room's counts names every thread that has unread events: one it
    // leaves out has none left.
    if (serverSync && u.counts) room->threadCounts = u.threadCounts;
    else
        for (auto it = u.threadCounts.begin(); it != u.threadCounts.end(); ++it)
            room->threadCounts.insert(it.key(), it.value());
    if (u.summary) {
        if (!u.summary->heroes.isEmpty()) room->summary.heroes = u.summary->heroes;
        if (u.summary->joinedMembers) room->summary.joinedMembers = u.summary->joinedMembers;
        if (u.summary->invitedMembers) room->summary.invitedMembers = u.summary->invitedMembers;
    }
    return room;
}

}  // namespace

Membership localMembership(const JoinedRoomUpdate& u, const QString& ownUserId, std::optional<Membership> before) {
    for (const auto* events : {&u.timeline, &u.state}) {
        for (auto it = events->crbegin(); it != events->crend(); ++it) {
            const Event& e = **it;
            if (e.type != u"m.room.member" || e.stateKey != ownUserId) continue;
            if (auto m = membershipFromName(json::readString(e.content(), "membership").valueOr({}))) return *m;
        }
    }
    return before.value_or(Membership::join);
}

RoomsDelta applyToRooms(const QHash<QString, RoomPtr>& before, const SyncUpdate& update, const QString& ownUserId) {
    RoomsDelta delta;
    delta.rooms = before;
    auto note = [&](const QString& id) {
        if (!delta.changed.contains(id)) delta.changed.append(id);
    };
    const bool server = !update.isLocal();
    for (const auto& u : update.join) {
        const auto old = before.value(u.roomId);
        const Membership membership =
            server ? Membership::join
                   : localMembership(u, ownUserId, old ? std::optional(old->membership) : std::nullopt);
        delta.rooms.insert(u.roomId, applyRoom(old, u, membership, ownUserId, server));
        note(u.roomId);
    }
    for (const auto& u : update.leave) {
        auto room = applyRoom(before.value(u.roomId), u, Membership::leave, ownUserId, server);
        if (auto own = room->member(ownUserId))
            if (json::readString(own->content(), "membership").valueOr({}) == u"ban") {
                auto banned = std::make_shared<RoomSnapshot>(*room);
                banned->membership = Membership::ban;
                room = banned;
            }
        delta.rooms.insert(u.roomId, room);
        note(u.roomId);
    }
    for (const auto& u : update.knock) {
        delta.rooms.insert(u.roomId, applyRoom(before.value(u.roomId), u, Membership::knock, ownUserId, server));
        note(u.roomId);
    }
    for (const auto& u : update.invite) {
        const auto old = before.value(u.roomId);
        auto room = old ? std::make_shared<RoomSnapshot>(*old) : std::make_shared<RoomSnapshot>();
        room->roomId = u.roomId;
        room->membership = Membership::invite;
        putInviteState(*room, u.inviteState, ownUserId);
        delta.rooms.insert(u.roomId, room);
        note(u.roomId);
    }
    return delta;
}

}  // namespace matrix
