/*
 * Works out power levels from a room's power-levels state and streams a details record for one
 * joined chat, emitting a new record only when it differs from the last one. watchChatDetails
 * gives each DetailsWatch the sync, name-change and chat-change streams; each signal records what
 * changed (member ids or a full-rebuild flag) and calls look. look runs runLook at most once per
 * event-loop turn, and runLook calls details() again while new requests arrive. details loads the
 * room's full state and members when needed, then has remember patch or rebuild the member list,
 * and fills the rest of the record from the power-level helpers.
 */
#include "data/matrix/chat_details.h"

#include "data/content/contact_names.h"
#include "data/matrix/classification.h"
#include "data/matrix/watch_stream.h"
#include "data/providers/spans.h"
#include "platform/json/json.h"
#include "platform/matrix/creators.h"

#include <QTimer>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace matrix_chat_service {

namespace {

// Yields the content of the room's m.room.power_levels state event, or null when the room has
// none, so each caller falls back to its own default.
const bj::object* powerContent(const matrix::RoomSnapshot& room) {
    const auto event = room.stateEvent(u"m.room.power_levels"_s);
    return event ? &event->content() : nullptr;
}

// Levels may be written as numbers or as texts of numbers by old servers.
std::optional<int> levelIn(const bj::object& o, std::string_view key) {
    // An absent key gives nullopt rather than a number, so each caller picks its own default.
    const auto* v = o.if_contains(key);
    if (!v) return std::nullopt;
    // Values outside int are clamped, e.g. 5000000000 becomes 2147483647.
    if (v->is_int64())
        return int(std::clamp<qint64>(v->as_int64(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // Boost.JSON keeps non-negative integers that fit int64 as int64, so a uint64 value lies above
    // every int and is treated as the maximum.
    if (v->is_uint64()) return std::numeric_limits<int>::max();
    // Fractions are truncated toward zero: 50.9 gives 50.
    if (v->is_double()) return int(v->as_double());
    // Texts go through QString::toInt, so "75" gives 75, while "75.5" or "abc" fail and fall
    // through to nullopt, the same as booleans and nulls.
    if (v->is_string()) {
        bool ok = false;
        const int level = json::toQString(v->as_string()).toInt(&ok);
        if (ok) return level;
    }
    return std::nullopt;
}

}  // namespace

// Creators of rooms whose version privileges them get int's maximum, which no listed level can
// reach.
int powerLevelOf(const matrix::RoomSnapshot& room, const QString& userId) {
    if (matrix::creatorsArePrivileged(room.roomVersion()) && matrix::roomCreators(room).contains(userId))
        return std::numeric_limits<int>::max();
    const auto* content = powerContent(room);
    if (!content) {
        // Without power levels the creator alone holds 100.
        const auto creators = matrix::roomCreators(room);
        // Only the first id roomCreators returns gets 100; every other user, and every user when
        // the list is empty, gets 0.
        return !creators.isEmpty() && creators.first() == userId ? 100 : 0;
    }
    // A user's own entry wins over users_default; an entry that levelIn cannot read falls back to
    // users_default, then to 0.
    if (const auto* users = json::readObject(*content, "users"))
        if (const auto level = levelIn(*users, json::fromQString(userId))) return *level;
    return levelIn(*content, "users_default").value_or(0);
}

// Without power levels every type needs 0, so anyone may send state. Otherwise the per-type entry
// wins, then state_default, then 50: with events {"m.room.name": 50} and state_default 100, a
// rename needs 50 and an avatar change needs 100.
int stateLevelOf(const matrix::RoomSnapshot& room, const QString& type) {
    const auto* content = powerContent(room);
    if (!content) return 0;
    if (const auto* events = json::readObject(*content, "events"))
        if (const auto level = levelIn(*events, json::fromQString(type))) return *level;
    return levelIn(*content, "state_default").value_or(50);
}

int namedLevelOf(const matrix::RoomSnapshot& room, std::string_view key, int fallback) {
    const auto* content = powerContent(room);
    // Both a missing power-levels event and a missing or unreadable key give the fallback.
    if (!content) return fallback;
    return levelIn(*content, key).value_or(fallback);
}

bool maySendState(const matrix::RoomSnapshot& room, const QString& userId, const QString& type) {
    // Because privileged creators get int's maximum, they pass this test for every state type.
    return powerLevelOf(room, userId) >= stateLevelOf(room, type);
}

}  // namespace matrix_chat_service

namespace {

// remember inserts with std::lower_bound under this order, which needs memberList_ to already be
// sorted by the same order. Ties in role fall back to a case-insensitive name.
bool sortsBefore(const ChatMember& a, const ChatMember& b) {
    if (a.role() != b.role()) return a.role() < b.role();
    return a.name.toLower() < b.name.toLower();
}

// The members compared by what a ChatMember carries.
bool sameMember(const ChatMember& a, const ChatMember& b) {
    // userId is left out because callers pair members by id. A change in any field not listed here
    // does not count as a change.
    return a.name == b.name && a.avatar == b.avatar && a.powerLevel == b.powerLevel && a.invited == b.invited;
}

// Up to 32 changed ids are patched into the list one at a time; 33 or more re-sort the whole list
// from membersById_.
constexpr int insertLimit = 32;

}  // namespace

DetailsWatch::DetailsWatch(std::shared_ptr<Core> core, QString chatId, Emit emit)
    : core_(std::move(core)), chatId_(std::move(chatId)), emit_(std::move(emit)) {}

void DetailsWatch::look() {
    // lookScheduled_ stays set until the timer fires, so any number of calls in one turn produce
    // one look.
    if (closed_ || lookScheduled_) return;
    lookScheduled_ = true;
    std::weak_ptr<DetailsWatch> weak = weak_from_this();
    // The weak pointer lets a watch that has already been released skip the look.
    QTimer::singleShot(0, [weak] {
        const auto self = weak.lock();
        if (!self) return;
        // The flag is cleared before runLook, so a request made while runLook is suspended
        // schedules another look.
        self->lookScheduled_ = false;
        self->runLook();
    });
}

QCoro::Task<void> DetailsWatch::runLook() {
    // Holds a strong reference while the coroutine is suspended in details().
    auto keep = shared_from_this();
    if (closed_) co_return;
    // A look already in progress is asked to loop once more instead of starting a second,
    // concurrent details().
    if (looking_) {
        lookAgain_ = true;
        co_return;
    }
    looking_ = true;
    try {
        do {
            lookAgain_ = false;
            auto next = co_await details();
            // A watch closed during the await emits nothing.
            if (closed_) break;
            // The first result is emitted even when it is nullopt; after that, only a result that
            // same() reports as different is emitted.
            if (!emitted_ || !same(next, lastDetails_)) {
                emitted_ = true;
                lastDetails_ = next;
                emit_(next);
            }
        } while (lookAgain_ && !closed_);
    } catch (...) {
        // Nobody awaits a look; the next reason to look tries again.
    }
    // Reached on both the normal path and the caught-exception path, so a failed look does not
    // block later ones.
    looking_ = false;
}

void DetailsWatch::close() {
    // Only sets the flag; a suspended look checks it after each await and stops emitting.
    closed_ = true;
}

bool DetailsWatch::same(const std::optional<ChatDetails>& a, const std::optional<ChatDetails>& b) {
    // Two empty results are equal; one empty and one present are not.
    if (!a || !b) return !a && !b;
    // The member list by identity: a changed list is always a new one.
    const bool sameMembers = a->members.size() == b->members.size() && a->members.constData() == b->members.constData();
    return a->id == b->id && a->title == b->title && a->isDirect == b->isDirect && a->ownId == b->ownId &&
           a->avatar == b->avatar && a->partnerId == b->partnerId && a->network == b->network &&
           a->ownPowerLevel == b->ownPowerLevel && a->kickLevel == b->kickLevel && a->canRename == b->canRename &&
           a->canChangeAvatar == b->canChangeAvatar && a->canInvite == b->canInvite && a->isMuted == b->isMuted &&
           a->mutedUntil == b->mutedUntil && sameMembers;
}

QCoro::Task<std::optional<ChatDetails>> DetailsWatch::details() {
    auto keep = shared_from_this();
    // Counts every call, including those that end with nullopt.
    ++looks;
    auto room = core_->client->room(chatId_);
    const QString me = core_->client->userId();
    // Leaving, or never joining, resets membersLoaded_ so that a later join loads full state and
    // members again.
    if (!room || me.isEmpty() || room->membership != matrix::Membership::join) {
        membersLoaded_ = false;
        co_return std::nullopt;
    }
    // Loads run on the first look, after a failed load, or while the room's state is only partly
    // loaded; full state is loaded before members.
    if (!membersLoaded_ || !room->stateFullyLoaded) {
        try {
            co_await core_->client->loadFullState(chatId_);
            co_await core_->client->loadMembers(chatId_);
            membersLoaded_ = true;
        } catch (...) {
            // After a failure the details are built from the room as the client holds it, and
            // membersLoaded_ stays false.
            membersLoaded_ = false;  // made from what the client holds; the next look tries again
        }
        if (closed_) co_return std::nullopt;
        // The members just loaded can differ in any way, so the list is rebuilt rather than
        // patched.
        rebuildMembers_ = true;
        // Reads the room again after the loads, and gives nullopt if it is gone.
        room = core_->client->room(chatId_);
        if (!room) co_return std::nullopt;
    }
    const qint64 start = spans::spans().now();
    const auto bridge = matrix_chat_service::bridgeRoom(*room);
    const auto forum = core_->forumOfTopic(*room);
    // Remembered so that synced and chatChanged also react to the forum space above this topic.
    forumSpaceId_ = forum ? std::optional<QString>(forum->roomId) : std::nullopt;
    const auto functional = matrix_chat_service::functionalMembers(*room, bridge);
    // made() leaves functional members out, so a different set means every entry must be rebuilt.
    if (functional != functionalIds_) {
        functionalIds_ = functional;
        rebuildMembers_ = true;
    }
    // The addresses serve only as identities and are never dereferenced: a new contacts object or
    // book triggers a rebuild, because member names come from nameOf.
    const void* contacts = core_->client->accountData(ContactNames::type).get();
    const void* book = &core_->telegramBook();
    if (contacts != contactsSeen_ || book != bookSeen_) {
        contactsSeen_ = contacts;
        bookSeen_ = book;
        rebuildMembers_ = true;
    }
    // Must run before d.members is copied, so the record carries this look's list.
    remember(*room);

    ChatDetails d;
    d.id = room->roomId;
    auto partner = core_->directOf(*room);
    // A bridged direct chat that the core does not see as direct falls back to the bridge's
    // partner.
    if (!partner && bridge && bridge->isDm) partner = bridge->dmPartner();
    d.partnerId = partner;
    d.title = core_->titleOf(*room, partner);
    // A bridged DM counts as direct even when no partner id is found.
    d.isDirect = partner.has_value() || (bridge && bridge->isDm);
    d.ownId = me;
    d.network = bridge ? bridge->network : ChatNetwork::ravlen;
    d.avatar =
        matrix_chat_service::avatarRef(matrix_chat_service::avatarOf(*room, core_->client->accountData(u"m.direct"_s)));
    d.members = memberList_;
    d.ownPowerLevel = matrix_chat_service::powerLevelOf(*room, me);
    // Kick falls back to 50 and invite (below) to 0 when the power levels do not name them.
    d.kickLevel = matrix_chat_service::namedLevelOf(*room, "kick", 50);
    d.canRename = matrix_chat_service::maySendState(*room, me, u"m.room.name"_s);
    d.canChangeAvatar = matrix_chat_service::maySendState(*room, me, u"m.room.avatar"_s);
    d.canInvite = d.ownPowerLevel >= matrix_chat_service::namedLevelOf(*room, "invite", 0);
    // The forum is passed so that mute state can also take the space into account.
    d.isMuted = core_->isMuted(*room, forum.get());
    d.mutedUntil = core_->mutedUntil(*room, forum.get());
    spans::spans().add(u"details"_s, start, spans::spans().now() - start);
    co_return d;
}

ChatMember DetailsWatch::member(const matrix::RoomSnapshot& room, const matrix::Event& event) const {
    ChatMember m;
    // A missing or empty state key gives unknownUserId.
    m.userId = event.stateKey && !event.stateKey->isEmpty() ? *event.stateKey : unknownUserId;
    m.name = core_->nameOf(room, m.userId);
    const auto avatar = json::readString(event.content(), "avatar_url");
    m.avatar = matrix_chat_service::avatarRef(avatar.value ? std::optional<QUrl>(QUrl(*avatar.value)) : std::nullopt);
    m.powerLevel = matrix_chat_service::powerLevelOf(room, m.userId);
    // invited is true only when membership is exactly "invite".
    m.invited = json::readString(event.content(), "membership").value == u"invite"_s;
    return m;
}

std::optional<ChatMember> DetailsWatch::made(const matrix::RoomSnapshot& room, const matrix::EventPtr& event) {
    // Only member events with a state key qualify; leave, ban and other memberships give nullopt,
    // which remember treats as removal.
    if (!event || event->type != u"m.room.member"_s || !event->stateKey) return std::nullopt;
    const auto membership = json::readString(event->content(), "membership").value;
    if (membership != u"join"_s && membership != u"invite"_s) return std::nullopt;
    if (functionalIds_.contains(*event->stateKey)) return std::nullopt;
    spans::spans().count(u"details.members"_s);
    return member(room, *event);
}

void DetailsWatch::remember(const matrix::RoomSnapshot& room) {
    // Both counters describe only the most recent look and are reset each time.
    insertedLastLook = 0;
    sortedLastLook = false;
    // The full path drops pending ids, because rebuilding from room.members already covers them.
    if (rebuildMembers_) {
        rebuildMembers_ = false;
        changedIds_.clear();
        membersById_.clear();
        for (const auto& event : room.members)
            if (auto m = made(room, event)) membersById_.insert(m->userId, *m);
        // A rebuild assigns a new list even when the content is the same, so same() reports the
        // details as changed.
        memberList_ = models::sortedMembers(membersById_.values());
        sortedLastLook = true;
        return;
    }
    // With nothing pending, memberList_ keeps its data, so same() can see the details as
    // unchanged.
    if (changedIds_.isEmpty()) return;
    const bool oneByOne = changedIds_.size() <= insertLimit;
    // When patching, the work happens on a copy, which detaches from the list the last emitted
    // details still share.
    QList<ChatMember> copy = oneByOne ? memberList_ : QList<ChatMember>{};
    bool changed = false;
    for (const auto& id : std::as_const(changedIds_)) {
        const auto next = made(room, room.member(id));
        const auto old = membersById_.constFind(id);
        const bool hadOld = old != membersById_.cend();
        // An id that is neither a member now nor was one before, such as a user who left and was
        // never listed, changes nothing.
        if (!next && !hadOld) continue;
        if (next && hadOld && sameMember(*next, *old)) continue;
        // The old entry is removed with a linear search by id and put back in its sorted place
        // below, so a member whose name changes from "Zed" to "Amy" moves up the list.
        if (oneByOne && hadOld) {
            const auto it = std::find_if(copy.begin(), copy.end(), [&](const ChatMember& m) { return m.userId == id; });
            if (it != copy.end()) copy.erase(it);
        }
        if (next) {
            membersById_.insert(id, *next);
            if (oneByOne) {
                // lower_bound keeps the copy sorted under sortsBefore.
                copy.insert(std::lower_bound(copy.begin(), copy.end(), *next, sortsBefore), *next);
                ++insertedLastLook;
            }
        } else {
            // When patching, this member was already erased from the copy above.
            membersById_.remove(id);
        }
        changed = true;
    }
    changedIds_.clear();
    // If every id turned out unchanged, the list keeps its identity.
    if (!changed) return;
    if (oneByOne) {
        memberList_ = std::move(copy);
    } else {
        // Above the limit, the list is re-sorted from the map instead of being patched.
        memberList_ = models::sortedMembers(membersById_.values());
        sortedLastLook = true;
    }
}

void DetailsWatch::stateSet(const QString& roomId, const matrix::Event& event) {
    if (roomId != chatId_) return;
    // Member events only record the id; remember applies them on the next look.
    if (event.type == u"m.room.member"_s && event.stateKey) changedIds_.insert(*event.stateKey);
    // These types can change every member's level, the functional-member filter, the bridge, or
    // the creators, so the whole list is rebuilt.
    if (event.type == u"m.room.power_levels"_s || event.type == u"io.element.functional_members"_s ||
        event.type == u"m.bridge"_s || event.type == u"m.room.create"_s)
        rebuildMembers_ = true;
    look();
}

void DetailsWatch::synced(const matrix::SyncUpdate& sync) {
    // Any account data in the sync can bear on contacts, m.direct or mute, so it causes a look.
    bool due = !sync.accountData.isEmpty();
    // Leaving this chat causes a look, whose details() then gives nullopt.
    for (const auto& left : sync.leave) due = due || left.roomId == chatId_;
    for (const auto& room : sync.join) {
        if (room.roomId != chatId_ && room.roomId != forumSpaceId_) continue;
        // A joined section for this chat or its forum space causes a look while nothing has been
        // emitted yet, or when it carries a summary or room account data.
        if (!lastDetails_ || room.summary || !room.accountData.isEmpty()) due = true;
    }
    if (due) look();
}

void DetailsWatch::namesChanged() {
    // Member names are stored in each ChatMember, so new names need a full rebuild.
    rebuildMembers_ = true;
    look();
}

void DetailsWatch::chatChanged(const std::optional<QString>& chatId) {
    // An empty id stands for a change to any chat.
    if (!chatId || *chatId == chatId_ || chatId == forumSpaceId_) look();
}

async::Stream<std::optional<ChatDetails>> watchChatDetails(std::shared_ptr<Core> core, QString chatId) {
    // Each time watchStream runs the factory, it gets its own holder. The holder is the only
    // strong owner of the DetailsWatch, because the listeners capture only weak pointers.
    return matrix_chat_service::watchStream<std::optional<ChatDetails>>([core, chatId] {
        auto holder = std::make_shared<std::shared_ptr<DetailsWatch>>();
        matrix_chat_service::Watcher<std::optional<ChatDetails>> watcher;
        watcher.attach = [core, chatId, holder](std::function<void(const std::optional<ChatDetails>&)> emit) {
            *holder = std::make_shared<DetailsWatch>(core, chatId, std::move(emit));
        };
        watcher.reasons = [core, holder](std::function<void()>) {
            std::weak_ptr<DetailsWatch> weak = *holder;
            std::vector<async::Subscription> subscriptions;
            subscriptions.push_back(core->client->syncs().listen([weak](const matrix::SyncUpdatePtr& sync) {
                const auto watch = weak.lock();
                if (!watch) return;
                // All stateSet calls for a sync happen before synced. Since look only schedules,
                // they merge into one runLook that sees every changed id.
                for (const auto* section : {&sync->join, &sync->leave})
                    for (const auto& room : *section) {
                        for (const auto& e : room.state) watch->stateSet(room.roomId, *e);
                        for (const auto& e : room.timeline)
                            if (e->isState()) watch->stateSet(room.roomId, *e);
                    }
                watch->synced(*sync);
            }));
            subscriptions.push_back(core->namesChanged.stream().listen([weak](bool) {
                if (const auto watch = weak.lock()) watch->namesChanged();
            }));
            subscriptions.push_back(core->chatsChanged().stream().listen([weak](const std::optional<QString>& id) {
                if (const auto watch = weak.lock()) watch->chatChanged(id);
            }));
            // Starts the first look at once, without waiting for any event.
            if (const auto watch = weak.lock()) watch->look();
            return subscriptions;
        };
        // Closing stops any look still suspended from emitting; the reset then drops the watch, so
        // later listener callbacks fail to lock it.
        watcher.onCancel = [holder] {
            if (*holder) (*holder)->close();
            holder->reset();
        };
        return watcher;
    });
}
