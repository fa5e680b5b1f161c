#pragma once

#include "platform/matrix/event.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace matrix {

enum class Membership { join, invite, leave, knock, ban };
QString membershipName(Membership m);
std::optional<Membership> membershipFromName(const QString& name);

// (type, state key) of a state event.
struct StateKey {
    QString type;
    QString stateKey;
    bool operator==(const StateKey&) const = default;
    bool operator<(const StateKey& o) const { return type != o.type ? type < o.type : stateKey < o.stateKey; }
};

// The current state events of a room, immutable; lookups by type and state key.
using RoomState = QMap<StateKey, EventPtr>;

// One read receipt of one user.
struct Receipt {
    QString eventId;
    qint64 ts = 0;
    QString threadId;  // "" for room-wide (unthreaded), "main" for the main thread
    bool operator==(const Receipt&) const = default;
};

struct UnreadCounts {
    qint64 notifications = 0;
    qint64 highlights = 0;
    bool operator==(const UnreadCounts&) const = default;
};

// "summary" of a sync room.
struct RoomSummary {
    QStringList heroes;
    std::optional<qint64> joinedMembers;
    std::optional<qint64> invitedMembers;
    bool operator==(const RoomSummary&) const = default;
};

// A room as known at one moment. Never changed: every sync, local update, member load or
// trim builds a new snapshot sharing the unchanged events by pointer.
struct RoomSnapshot {
    QString roomId;
    Membership membership = Membership::join;
    // State events kept for every room: the kept-loaded types (ClientSettings::keptStateTypes)
    // always, the rest as they arrive. m.room.member events are in `members`, not here.
    RoomState state;
    // False while only the kept-loaded types (and lazily loaded members) are known:
    // the room's full state was never loaded.
    bool stateFullyLoaded = false;
    // Member events loaded so far (lazy loading, /members, senders of loaded events), by user id.
    QHash<QString, EventPtr> members;
    bool membersFullyLoaded = false;
    QHash<QString, AccountDataPtr> accountData;  // room account data by type
    QMap<QString, bj::object> tags;              // tag name -> tag content ("order", ...)
    // receipts[receipt type ("m.read", "m.read.private")][user id] per thread id.
    QHash<QString, QHash<QString, QList<Receipt>>> receipts;
    UnreadCounts counts;                        // room-wide
    QHash<QString, UnreadCounts> threadCounts;  // per thread root
    QStringList typing;                         // user ids typing now
    RoomSummary summary;
    EventPtr lastEvent;           // newest stored timeline event, or null
    EventPtr inviteEvent;         // own m.room.member invite (stripped), when invited
    QList<EventPtr> inviteState;  // stripped state of an invitation

    EventPtr stateEvent(const QString& type, const QString& stateKey = {}) const;
    EventPtr member(const QString& userId) const;
    bool isEncrypted() const;  // m.room.encryption present
    // The m.room.create "room_version" ("1" when the event has none), "" while no create event is known.
    QString roomVersion() const;
    // The receipt of one user (type "m.read") for the main timeline: the newer (by ts) of the
    // main-thread and the room-wide one, the main-thread one on equal times.
    std::optional<Receipt> receiptOf(const QString& userId, const QString& type = QStringLiteral("m.read")) const;
};
using RoomPtr = std::shared_ptr<const RoomSnapshot>;

// The "room_version" of an m.room.create content ("1" when it has none).
QString roomVersionOf(const bj::object& createContent);

// Puts a state event where a snapshot keeps it: members by user id, the rest by type and key.
void putStateEvent(RoomSnapshot& room, const EventPtr& event);
// Applies a redaction to the room's current state and members: the redacted event, when it is
// one of them, is replaced by its stripped copy. Answers whether anything changed.
bool redactState(RoomSnapshot& room, const EventPtr& redaction);
// The stripped state of an invitation into the snapshot: kept as it came, put into the state
// and members, and the own member event as the invite (inviter, reason).
void putInviteState(RoomSnapshot& room, const QList<EventPtr>& inviteState, const QString& ownUserId);

}  // namespace matrix
