#include "platform/matrix/room.h"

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
    return u"leave"_s;
}

std::optional<Membership> membershipFromName(const QString& name) {
    for (auto m : {Membership::join, Membership::invite, Membership::leave, Membership::knock, Membership::ban})
        if (membershipName(m) == name) return m;
    return std::nullopt;
}

EventPtr RoomSnapshot::stateEvent(const QString& type, const QString& stateKey) const {
    if (type == u"m.room.member") return member(stateKey);
    return state.value(StateKey{type, stateKey});
}

EventPtr RoomSnapshot::member(const QString& userId) const { return members.value(userId); }

bool RoomSnapshot::isEncrypted() const { return state.contains(StateKey{u"m.room.encryption"_s, QString()}); }

std::optional<Receipt> RoomSnapshot::receiptOf(const QString& userId, const QString& type) const {
    const auto byUser = receipts.value(type);
    const auto list = byUser.value(userId);
    // An unthreaded receipt covers the main thread too: whichever of the two came last stands.
    std::optional<Receipt> main, roomWide;
    for (const auto& r : list) {
        if (r.threadId == u"main") main = r;
        else if (r.threadId.isEmpty()) roomWide = r;
    }
    if (main && roomWide) return roomWide->ts > main->ts ? roomWide : main;
    return main ? main : roomWide;
}

}  // namespace matrix
