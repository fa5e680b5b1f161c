#pragma once

#include <QString>
#include <boost/json.hpp>
#include <memory>
#include <optional>

namespace matrix {

namespace bj = boost::json;

// Where an event is on its way out; remote events are `none`.
// The numbers are stored (unsent events, local sync updates) and must not change.
enum class SendStatus : int {
    none = 1,     // came from the server, never a local echo
    sending = 0,  // waiting in the room's queue or under way
    sent = 2,     // the server gave it an event id; not yet seen in a sync
    synced = 3,   // seen in a sync: the echo is replaced by the remote event
    error = -2,   // the send failed; it stays until re-sent or cancelled
};

// The key in "unsigned" where a local echo carries its SendStatus as a number;
// a locally built sync update may set it to mark an event (e.g. as failed).
inline constexpr std::string_view sendStatusKey = "local_send_status";

// "m.relates_to" of an event, read once.
struct Relation {
    QString relType;    // "m.replace", "m.annotation", "m.thread", "" for a bare reply
    QString eventId;    // the related event
    QString key;        // the annotation key of a reaction
    QString inReplyTo;  // "m.in_reply_to" event id
    bool operator==(const Relation&) const = default;
};

// One event (timeline, state, stripped invite state, ephemeral), immutable.
// A change (an edit seen, a redaction applied, an echo sent) is a new Event.
struct Event {
    bj::object json;  // as received, or as built for a local echo
    QString roomId;   // may be absent in the JSON (sync sections); set from context
    QString eventId;  // "" for a local echo that has none yet
    QString type;
    QString sender;
    qint64 originServerTs = 0;        // ms since the epoch; local echoes: the local time of sending
    std::optional<QString> stateKey;  // present exactly for state events
    QString transactionId;            // "unsigned"."transaction_id", or the echo's own
    QString redacts;                  // for m.room.redaction: the redacted event id
    std::optional<Relation> relation;
    SendStatus sendStatus = SendStatus::none;
    bool redacted = false;  // "unsigned"."redacted_because" present

    const bj::object& content() const;  // the "content" object, empty when none
    const bj::object& unsignedData() const;
    bool isState() const { return stateKey.has_value(); }
    // The id a caller knows an outgoing event by: the transaction id, else the event id.
    QString txnOrEventId() const { return transactionId.isEmpty() ? eventId : transactionId; }

    // Reads the fields out of the JSON; nullptr when "type" is missing (an event cannot be used).
    [[nodiscard]] static std::shared_ptr<const Event> fromJson(bj::object json, QString roomId = {});
};
using EventPtr = std::shared_ptr<const Event>;

// One account-data item (global or of a room), immutable.
struct AccountData {
    QString type;
    bj::object content;
    static std::shared_ptr<const AccountData> make(QString type, bj::object content);
};
using AccountDataPtr = std::shared_ptr<const AccountData>;

// The event stripped as a redaction does in a room of `roomVersion` (the m.room.create
// "room_version"; "" when the room's version is not known: the newest rules), keeping the keys
// each type keeps there, and "unsigned"."redacted_because" set to the redaction.
EventPtr redactedCopy(const Event& event, const Event* redaction, const QString& roomVersion = {});

// The event with its JSON in ordinary storage, itself when it is there already. A sync read from
// a body keeps most timeline messages in that body's arena: one kept long (a notification, say)
// would hold the whole arena, so what is handed out to be kept goes through this.
EventPtr withOwnStorage(const EventPtr& event);

// A copy of the event with another send status (and event id once the server gave one).
EventPtr withSendStatus(const Event& event, SendStatus status, const QString& eventId = {});

}  // namespace matrix
