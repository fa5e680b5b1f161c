#pragma once

#include "platform/matrix/event.h"
#include "platform/matrix/room.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>

namespace matrix {

// Where one event's own text lies in the body its update was read from; none: not known.
struct EventSpan {
    qsizetype offset = -1;
    qsizetype size = 0;
};

// One joined (or left) room's part of a sync.
struct JoinedRoomUpdate {
    QString roomId;
    QList<EventPtr> state;     // "state" section (before the timeline)
    QList<EventPtr> timeline;  // oldest first
    // Parallel to `state` and `timeline` when the update was read from a body, else empty.
    QList<EventSpan> stateSpans, timelineSpans;
    bool limited = false;  // events were left out before `timeline`: a gap
    QString prevBatch;     // token to page back from the timeline's start
    QList<AccountDataPtr> accountData;
    // Ephemeral: typing (the whole list; absent = unchanged) and receipts.
    std::optional<QStringList> typing;
    struct ReceiptUpdate {
        QString eventId, receiptType, userId;
        Receipt receipt;
    };
    QList<ReceiptUpdate> receipts;
    std::optional<UnreadCounts> counts;
    QHash<QString, UnreadCounts> threadCounts;
    std::optional<RoomSummary> summary;  // fields absent in the sync stay as they were
};

struct InvitedRoomUpdate {
    QString roomId;
    QList<EventPtr> inviteState;  // stripped state events
};

// A sync answer read into immutable values, built off the UI thread. A locally built update
// (a change we made and apply at once, an echo marked failed) has an empty nextBatch and goes
// through exactly the same apply path; it never moves the stored sync position.
struct SyncUpdate {
    QString nextBatch;
    QList<AccountDataPtr> accountData;  // global
    QList<JoinedRoomUpdate> join;
    QList<InvitedRoomUpdate> invite;
    QList<JoinedRoomUpdate> leave;
    QList<JoinedRoomUpdate> knock;  // stripped state in `state`
    QList<EventPtr> toDevice;
    QList<EventPtr> presence;  // m.presence events, sender = the user
    bj::object deviceLists;    // kept raw for the later crypto layer

    // The body the update was read from, if it was: the store writes each event's text as it
    // came instead of writing its JSON out again.
    QByteArray body;

    bool isLocal() const { return nextBatch.isEmpty(); }
    // The text of event i of a list with these spans, or "" when it is not known.
    std::string_view textOf(const QList<EventSpan>& spans, qsizetype i) const;
    bool isEmpty() const;  // no room, account data or to-device content
};
using SyncUpdatePtr = std::shared_ptr<const SyncUpdate>;

// Reads a /sync answer (or a locally built one of the same shape). Missing sections are empty;
// an event without "type" is skipped; a body that is not a JSON object throws ClientError::badAnswer.
[[nodiscard]] SyncUpdatePtr parseSyncUpdate(const QByteArray& body);
[[nodiscard]] SyncUpdatePtr parseSyncUpdate(const bj::object& body);
[[nodiscard]] SyncUpdatePtr parseSyncUpdate(bj::object&& body);  // moves the events out of `body`

// The membership a local update's join section leaves: its own newest member event's when it
// carries one, else the room's as it was (join for a room not known yet). A local update adds to
// a room; only the server's sections say that we joined it.
Membership localMembership(const JoinedRoomUpdate& u, const QString& ownUserId, std::optional<Membership> before);

// What applying an update did to the room list, for listeners that skip unchanged rooms.
struct RoomsDelta {
    QHash<QString, RoomPtr> rooms;  // all rooms after the update (unchanged ones: same pointers)
    QStringList changed;            // room ids whose snapshot is a new object
    QStringList removed;            // forgotten rooms
};

// Pure: the rooms after the update, used on a worker for server and local updates alike.
// State that arrives is kept whatever its type; member events go to RoomSnapshot::members.
RoomsDelta applyToRooms(const QHash<QString, RoomPtr>& before, const SyncUpdate& update, const QString& ownUserId);

}  // namespace matrix
