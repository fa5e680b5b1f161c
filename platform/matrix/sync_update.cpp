#include "platform/matrix/sync_update.h"

#include "platform/json/json.h"
#include "platform/matrix/matrix_error.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

// The readers take the body by mutable reference: each event's object is moved out of it
// rather than copied, which halves the allocations of a large sync.
bj::object* objectOf(bj::object& o, std::string_view key) {
    return const_cast<bj::object*>(json::readObject(o, key));
}
bj::array* arrayOf(bj::object& o, std::string_view key) {
    return const_cast<bj::array*>(json::readArray(o, key));
}

// Where the events of a sync body lie in its text, found by a second pass that builds nothing.
// The body parsed already, so it is well formed; anything unexpected (a key given twice, an
// escape in a room id) leaves the spans of that part unknown and the store writes JSON out.
class BodySpans {
public:
    struct Room {
        QList<EventSpan> state, timeline;
    };
    using Section = std::unordered_map<std::string_view, Room>;  // by room id as written

    explicit BodySpans(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {
        ok_ = readBody();
    }
    const Room* room(const char* section, std::string_view roomId) const {
        if (!ok_) return nullptr;
        const auto& rooms = std::strcmp(section, "join") == 0    ? join_
                            : std::strcmp(section, "leave") == 0 ? leave_
                                                                 : knock_;
        auto it = rooms.find(roomId);
        return it == rooms.end() ? nullptr : &it->second;
    }

private:
    const char* begin_;
    const char* p_;
    const char* end_;
    bool ok_ = false;
    Section join_, leave_, knock_;

    void space() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    bool take(char c) {
        space();
        if (p_ >= end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    // Past a string; `escapes` tells whether it had any, `verbatim` goes false on a surrogate
    // escape, which the reader of the stored text may not take as the body's reader did.
    bool string(bool* escapes, bool* verbatim) {
        space();
        if (p_ >= end_ || *p_ != '"') return false;
        // A byte loop: most strings of a sync are short keys, where library searches cost more.
        for (const char* s = p_ + 1; s < end_; ++s) {
            if (*s == '"') {
                p_ = s + 1;
                return true;
            }
            if (*s != '\\') continue;
            if (end_ - s < 2) return false;
            if (escapes) *escapes = true;
            if (s[1] == 'u' && end_ - s > 3 && (s[2] | 0x20) == 'd' && std::strchr("89abcdefABCDEF", s[3]))
                *verbatim = false;
            ++s;
        }
        return false;
    }
    static bool endsScalar(char c) {
        return c == ',' || c == ']' || c == '}' || c == ':' || c == ' ' || c == '\n' || c == '\r' || c == '\t' ||
               c == '"' || c == '{' || c == '[';
    }
    // Past any value, nested ones by depth.
    bool value(bool* verbatim) {
        int depth = 0;
        do {
            space();
            if (p_ >= end_) return false;
            const char c = *p_;
            if (c == '"') {
                if (!string(nullptr, verbatim)) return false;
            } else if (c == '{' || c == '[') {
                ++depth;
                ++p_;
            } else if (c == '}' || c == ']') {
                if (--depth < 0) return false;
                ++p_;
            } else if (c == ',' || c == ':') {
                if (depth == 0) return false;
                ++p_;
            } else {
                while (p_ < end_ && !endsScalar(*p_)) ++p_;
            }
        } while (depth > 0);
        return true;
    }
    // Calls `member(key, plain)` with the position at each value; it must read past the value.
    // A key met twice fails: which one the parsed body kept is not known here.
    template <typename F>
    bool object(F member) {
        if (!take('{')) return false;
        if (take('}')) return true;
        std::vector<std::string_view> keys;
        do {
            space();
            const char* start = p_ + 1;
            bool escapes = false, verbatim = true;
            if (!string(&escapes, &verbatim)) return false;
            const std::string_view key(start, size_t(p_ - 1 - start));
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) return false;
            if (keys.size() < 16) keys.push_back(key);  // the few keys of the levels read by name
            if (!take(':')) return false;
            if (!member(key, !escapes)) return false;
        } while (take(','));
        return take('}');
    }
    bool skip() {
        bool verbatim = true;
        return value(&verbatim);
    }
    bool events(QList<EventSpan>& out) {
        return object([&](std::string_view key, bool) {
            if (key != "events") return skip();
            if (!take('[')) return false;
            if (take(']')) return true;
            do {
                space();
                const char* start = p_;
                bool verbatim = true;
                if (!value(&verbatim)) return false;
                out.append(verbatim ? EventSpan{qsizetype(start - begin_), qsizetype(p_ - start)} : EventSpan{});
            } while (take(','));
            return take(']');
        });
    }
    bool rooms(Section& section, std::string_view stateKey) {
        return object([&](std::string_view roomId, bool plain) {
            if (!plain) return skip();
            if (section.count(roomId)) return false;
            Room& room = section[roomId];
            return object([&](std::string_view key, bool) {
                if (key == stateKey) return events(room.state);
                if (key == "timeline") return events(room.timeline);
                return skip();
            });
        });
    }
    bool readBody() {
        return object([&](std::string_view key, bool) {
            if (key != "rooms") return skip();
            return object([&](std::string_view section, bool) {
                if (section == "join") return rooms(join_, "state");
                if (section == "leave") return rooms(leave_, "state");
                if (section == "knock") return rooms(knock_, "knock_state");
                return skip();
            });
        });
    }
};

// The storage of one sync body: values are carved out of a few large blocks while the body is
// read, and the blocks go all at once with the last value that uses them. Once sealed (the
// update is handed out, maybe to other threads), anything more allocated with it, such as a
// copy of an event's JSON, comes from the heap: the blocks are never written again.
class ArenaBlocks {
public:
    ArenaBlocks() = default;
    ArenaBlocks(const ArenaBlocks&) = delete;
    ~ArenaBlocks() {
        for (const auto& b : blocks_) ::operator delete(b.start);
    }
    void seal() { sealed_ = true; }

    void* allocate(size_t n, size_t align) {
        if (sealed_) return ::operator new(n, std::align_val_t(align));
        auto at = [&] {
            return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(next_) + align - 1) & ~(align - 1));
        };
        if (!next_ || at() + n > end_) {
            const size_t size = std::max(blocks_.empty() ? firstBlock : blocks_.back().size * 2, n + align);
            auto* start = static_cast<char*>(::operator new(size));
            blocks_.push_back({start, size});
            next_ = start;
            end_ = start + size;
        }
        char* p = at();
        next_ = p + n;
        return p;
    }
    void deallocate(void* p, size_t align) {
        const auto* c = static_cast<const char*>(p);
        for (const auto& b : blocks_)
            if (c >= b.start && c < b.start + b.size) return;  // freed with the blocks
        ::operator delete(p, std::align_val_t(align));
    }

private:
    struct Block {
        char* start;
        size_t size;
    };
    static constexpr size_t firstBlock = size_t(1) << 20;
    std::vector<Block> blocks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    bool sealed_ = false;
};

class SyncArena final : public bj::memory_resource {
public:
    explicit SyncArena(std::shared_ptr<ArenaBlocks> blocks) : blocks_(std::move(blocks)) {}

private:
    std::shared_ptr<ArenaBlocks> blocks_;
    void* do_allocate(size_t n, size_t align) override { return blocks_->allocate(n, align); }
    void do_deallocate(void* p, size_t, size_t align) override { blocks_->deallocate(p, align); }
    bool do_is_equal(const bj::memory_resource& other) const noexcept override { return this == &other; }
};

// A body read from text is allocated from one arena per update, freed at once with its last
// event instead of value by value. What the room snapshots keep beyond the update (state, the
// newest event, account data) moves to ordinary storage first, so that it does not hold the
// arena: only timeline messages, which nothing keeps but the update, stay in it.
bj::object owned(bj::object&& o) {
    return bj::object(std::move(o), bj::storage_ptr());
}

// Spans are kept only when they match the parsed array one for one. `inArena`: the events may
// stay in the body's storage (timeline messages but the newest).
QList<EventPtr> eventsOf(bj::object* section, const char* key, const QString& roomId,
                         const QList<EventSpan>* spans = nullptr, QList<EventSpan>* keptSpans = nullptr,
                         bool inArena = false) {
    QList<EventPtr> out;
    if (!section) return out;
    auto* events = arrayOf(*section, key);
    if (!events) return out;
    out.reserve(qsizetype(events->size()));
    if (spans && spans->size() != qsizetype(events->size())) spans = nullptr;
    if (spans && keptSpans) keptSpans->reserve(spans->size());
    for (size_t i = 0; i < events->size(); ++i) {
        auto& v = (*events)[i];
        if (!v.is_object()) continue;
        auto& o = v.get_object();
        const bool kept = !inArena || i + 1 == events->size() || o.contains("state_key");
        if (auto e = Event::fromJson(kept ? owned(std::move(o)) : std::move(o), roomId)) {
            out.append(std::move(e));
            if (spans && keptSpans) keptSpans->append((*spans)[qsizetype(i)]);
        }
    }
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
        out.append(AccountData::make(*type.value, content ? owned(std::move(*content)) : bj::object{}));
    }
    return out;
}

UnreadCounts countsOf(const bj::object& o) {
    return {json::readInt(o, "notification_count").valueOr(0), json::readInt(o, "highlight_count").valueOr(0)};
}

JoinedRoomUpdate roomOf(const QString& roomId, bj::object& o, const char* stateKey, const BodySpans::Room* spans) {
    JoinedRoomUpdate r;
    r.roomId = roomId;
    r.state = eventsOf(objectOf(o, stateKey), "events", roomId, spans ? &spans->state : nullptr, &r.stateSpans);
    if (auto* timeline = objectOf(o, "timeline")) {
        r.timeline = eventsOf(timeline, "events", roomId, spans ? &spans->timeline : nullptr, &r.timelineSpans, true);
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
            if (t.value().is_object())
                r.threadCounts.insert(json::toQString(t.key()), countsOf(t.value().get_object()));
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
        if (item.value().is_object())
            f(json::toQString(item.key()), item.value().get_object(), std::string_view(item.key()));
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

namespace {

std::shared_ptr<SyncUpdate> readUpdate(bj::object&& body, const BodySpans* spans) {
    std::shared_ptr<SyncUpdate> u(new SyncUpdate,
                                  [madeOn = QThread::currentThread()](SyncUpdate* p) { release(p, madeOn); });
    u->nextBatch = json::readString(body, "next_batch").valueOr({});
    u->accountData = accountDataOf(objectOf(body, "account_data"));
    u->toDevice = eventsOf(objectOf(body, "to_device"), "events", {});
    u->presence = eventsOf(objectOf(body, "presence"), "events", {});
    if (auto* lists = objectOf(body, "device_lists")) u->deviceLists = owned(std::move(*lists));
    auto* rooms = objectOf(body, "rooms");
    const auto count = [&](const char* key) {
        const auto* section = rooms ? json::readObject(*rooms, key) : nullptr;
        return section ? qsizetype(section->size()) : 0;
    };
    u->join.reserve(count("join"));
    const auto spansOf = [&](const char* section, std::string_view id) {
        return spans ? spans->room(section, id) : nullptr;
    };
    forEachRoom(rooms, "join", [&](const QString& id, bj::object& o, std::string_view key) {
        u->join.append(roomOf(id, o, "state", spansOf("join", key)));
    });
    forEachRoom(rooms, "leave", [&](const QString& id, bj::object& o, std::string_view key) {
        u->leave.append(roomOf(id, o, "state", spansOf("leave", key)));
    });
    forEachRoom(rooms, "knock", [&](const QString& id, bj::object& o, std::string_view key) {
        u->knock.append(roomOf(id, o, "knock_state", spansOf("knock", key)));
    });
    forEachRoom(rooms, "invite", [&](const QString& id, bj::object& o, std::string_view) {
        u->invite.append({id, eventsOf(objectOf(o, "invite_state"), "events", id)});
    });
    return u;
}

}  // namespace

std::string_view SyncUpdate::textOf(const QList<EventSpan>& spans, qsizetype i) const {
    if (i < 0 || i >= spans.size()) return {};
    const auto& span = spans[i];
    if (span.offset < 0 || span.offset + span.size > body.size()) return {};
    return std::string_view(body.constData() + span.offset, size_t(span.size));
}

SyncUpdatePtr parseSyncUpdate(bj::object&& body) {
    return readUpdate(std::move(body), nullptr);
}

SyncUpdatePtr parseSyncUpdate(const bj::object& body) {
    return parseSyncUpdate(bj::object(body));
}

SyncUpdatePtr parseSyncUpdate(const QByteArray& body) {
    QString error;
    const std::string_view text(body.constData(), size_t(body.size()));
    auto blocks = std::make_shared<ArenaBlocks>();
    auto object = json::parseObjectInto(text, bj::make_shared_resource<SyncArena>(blocks), &error);
    if (!object) throw ClientError(ClientError::Kind::badAnswer, u"the sync answer is not a JSON object: "_s + error);
    const BodySpans spans(std::string_view(body.constData(), size_t(body.size())));
    auto u = readUpdate(std::move(*object), &spans);
    object.reset();  // the rest of the body's skeleton
    blocks->seal();
    u->body = body;
    return u;
}

namespace {

void applyAccountData(RoomSnapshot& room, const QList<AccountDataPtr>& items) {
    for (const auto& a : items) {
        room.accountData.insert(a->type, a);
        if (a->type == u"m.tag") {
            room.tags.clear();
            if (const auto* tags = json::readObject(a->content, "tags"))
                for (const auto& t : *tags)
                    room.tags.insert(json::toQString(t.key()),
                                     t.value().is_object() ? t.value().get_object() : bj::object{});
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
    const qsizetype named = update.join.size() + update.leave.size() + update.knock.size() + update.invite.size();
    delta.rooms = before;
    delta.rooms.reserve(before.size() + named);  // one copy of the shared table, not a copy and rehashes
    delta.changed.reserve(named);
    // The changed list keeps the sync's order; the set finds a room named twice without a search.
    QSet<QString> noted;
    noted.reserve(named);
    auto note = [&](const QString& id) {
        if (!noted.contains(id)) {
            noted.insert(id);
            delta.changed.append(id);
        }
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
