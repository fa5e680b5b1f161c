/*
 * Implements the snapshot lookups and the helpers that fill a RoomSnapshot while a new one is
 * built. Member events live in `members` by user id, and all other state lives in `state` by type
 * and state key. Every lookup and write sends m.room.member the same way, so an event is always
 * found where it was put. Redactions and invite state follow the same split.
 */
#include "platform/matrix/room.h"

#include "platform/json/json.h"

using namespace Qt::StringLiterals;

namespace matrix {

QString membershipName(Membership m) {
    switch (m) {
    case Membership::join: return u"join"_s;
    case Membership::invite: return u"invite"_s;
    case Membership::leave: return u"leave"_s;
    case Membership::knock: return u"knock"_s;
    case Membership::ban: return u"ban"_s;
    }
    // Reached only for a value outside the enum, which falls back to "leave".
    return u"leave"_s;
}

std::optional<Membership> membershipFromName(const QString& name) {
    // Names are matched exactly through membershipName, so "Join" or "" give none.
    for (auto m : {Membership::join, Membership::invite, Membership::leave, Membership::knock, Membership::ban})
        if (membershipName(m) == name) return m;
    return std::nullopt;
}

EventPtr RoomSnapshot::stateEvent(const QString& type, const QString& stateKey) const {
    // Member events are never stored in `state`, so asking `state` for one would always miss.
    if (type == u"m.room.member") return member(stateKey);
    return state.value(StateKey{type, stateKey});
}

EventPtr RoomSnapshot::member(const QString& userId) const {
    return members.value(userId);
}

bool RoomSnapshot::isEncrypted() const {
    return state.contains(StateKey{u"m.room.encryption"_s, QString()});
}

QString RoomSnapshot::roomVersion() const {
    const auto create = state.value(StateKey{u"m.room.create"_s, QString()});
    return create ? roomVersionOf(create->content()) : QString();
}

QString roomVersionOf(const bj::object& createContent) {
    return json::readString(createContent, "room_version").valueOr(u"1"_s);
}

void putStateEvent(RoomSnapshot& room, const EventPtr& event) {
    // Events without a state key are timeline events and are ignored.
    if (!event->stateKey) return;
    if (event->type == u"m.room.member") room.members.insert(*event->stateKey, event);
    else room.state.insert(StateKey{event->type, *event->stateKey}, event);
}

bool redactState(RoomSnapshot& room, const EventPtr& redaction) {
    const QString& target = redaction->redacts;
    if (target.isEmpty()) return false;
    // Read once before the loop. The stripped copy follows the rules of this room version, which
    // is "" while no create event is known.
    const QString version = room.roomVersion();
    for (auto it = room.state.begin(); it != room.state.end(); ++it) {
        if (it.value()->eventId != target) continue;
        // Redacting an already redacted event changes nothing and answers false.
        if (it.value()->redacted) return false;
        it.value() = redactedCopy(*it.value(), redaction.get(), version);
        return true;
    }
    for (auto it = room.members.begin(); it != room.members.end(); ++it) {
        if (it.value()->eventId != target) continue;
        if (it.value()->redacted) return false;
        it.value() = redactedCopy(*it.value(), redaction.get(), version);
        return true;
    }
    return false;
}

void putInviteState(RoomSnapshot& room, const QList<EventPtr>& inviteState, const QString& ownUserId) {
    room.inviteState = inviteState;
    for (const auto& e : inviteState) {
        // Every stripped event is also stored as state. The own member event additionally becomes
        // inviteEvent.
        if (e->type == u"m.room.member" && e->stateKey == ownUserId) room.inviteEvent = e;
        putStateEvent(room, e);
    }
}

std::optional<Receipt> RoomSnapshot::receiptOf(const QString& userId, const QString& type) const {
    const auto byUser = receipts.value(type);
    const auto list = byUser.value(userId);
    // An unthreaded receipt covers the main thread too: whichever of the two came last stands.
    std::optional<Receipt> main, roomWide;
    // Receipts of other threads are ignored, and among several of one kind the last in the list
    // stands. Example: a main receipt at ts 100 and a room-wide one at 150 give the room-wide one.
    for (const auto& r : list) {
        if (r.threadId == u"main") main = r;
        else if (r.threadId.isEmpty()) roomWide = r;
    }
    if (main && roomWide) return roomWide->ts > main->ts ? roomWide : main;
    return main ? main : roomWide;
}

}  // namespace matrix
