/*
 * Works out who created a room from its m.room.create event. For room versions that privilege
 * creators, the creators are the sender plus the well-formed additional_creators. Before those
 * versions there is one creator: the content's "creator", or else the sender. The snapshot
 * overload finds the create event and passes it to the event overload.
 */
#include "platform/matrix/creators.h"

#include "platform/json/json.h"

using namespace Qt::StringLiterals;

namespace matrix {

// Only a whole number counts, so "12" is privileged, "11" is not, and a version that does not
// parse as an integer is never privileged.
bool creatorsArePrivileged(const QString& roomVersion) {
    bool numeric = false;
    const int n = roomVersion.toInt(&numeric);
    return numeric && n >= 12;
}

namespace {
// A user id as the grammar has it: "@" localpart ":" server, nothing empty.
bool looksLikeUserId(const QString& id) {
    // colon > 1 needs at least one character between '@' and the first colon, and colon < size-1
    // needs one after it. "@a:b" passes, while "@:b", "@a:" and "a:b" fail.
    const auto colon = id.indexOf(u':');
    return id.startsWith(u'@') && colon > 1 && colon < id.size() - 1;
}
}  // namespace

QStringList roomCreators(const Event& create) {
    QStringList out;
    const auto& content = create.content();
    // A create event without room_version counts as version 1, so it takes the single-creator
    // path.
    const QString version = json::readString(content, "room_version").valueOr(u"1"_s);
    if (!creatorsArePrivileged(version)) {
        const QString creator = json::readString(content, "creator").valueOr({});
        const QString one = creator.isEmpty() ? create.sender : creator;
        if (!one.isEmpty()) out.append(one);
        return out;
    }
    // The sender goes first, and the contains() check keeps a repeat of it or of an earlier extra
    // out.
    if (!create.sender.isEmpty()) out.append(create.sender);
    if (const auto* extra = json::readArray(content, "additional_creators"))
        for (const auto& v : *extra)
            if (const auto* s = v.if_string()) {
                const QString id = json::toQString(*s);
                if (looksLikeUserId(id) && !out.contains(id)) out.append(id);
            }
    return out;
}

QStringList roomCreators(const RoomSnapshot& room) {
    const auto create = room.stateEvent(u"m.room.create"_s);
    return create ? roomCreators(*create) : QStringList{};
}

}  // namespace matrix
