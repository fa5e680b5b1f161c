/*
 * Declares the room routes and the structs they take or give back. Answers that carry more than
 * one value come back as MessagesPage and ContextAnswer. These are filled from the server's
 * answer, with empty strings and arrays for missing members. The request structs,
 * CreateRoomRequest and ReadMarkers, use empty values to mean "leave out".
 */
#pragma once

#include "platform/matrix/api/transport.h"

#include <optional>

namespace matrix::api {

// Sending and state.
[[nodiscard]] QCoro::Task<QString> sendEvent(const Transport& t, QString roomId, QString type, QString txnId,
                                             bj::object content);
// Answers the event_id of the new state event; an answer without one throws badAnswer.
[[nodiscard]] QCoro::Task<QString> putState(const Transport& t, QString roomId, QString type, QString stateKey,
                                            bj::object content);
[[nodiscard]] QCoro::Task<bj::object> getState(const Transport& t, QString roomId, QString type, QString stateKey);
// The state list as the server gives it, read from the raw body because it is a JSON array.
[[nodiscard]] QCoro::Task<bj::array> getFullState(const Transport& t, QString roomId);
[[nodiscard]] QCoro::Task<QString> redact(const Transport& t, QString roomId, QString eventId, QString txnId,
                                          QString reason = {});

// Reading history.
enum class Direction { backward, forward };
struct MessagesPage {
    // As the server gives it, "" when missing.
    QString start;
    QString end;      // "" when there is nothing further in that direction
    bj::array chunk;  // events in the order of the direction
    bj::array state;  // lazily loaded members of the chunk's senders
};
// limit goes into the query as given, so 0 or a negative number reaches the server unchanged.
[[nodiscard]] QCoro::Task<MessagesPage> messages(const Transport& t, QString roomId, QString from, Direction dir,
                                                 int limit = 30, QString filter = {});
struct ContextAnswer {
    bj::object event;
    bj::array eventsBefore;  // newest first
    bj::array eventsAfter;   // oldest first
    // Pagination tokens, "" when the answer has none.
    QString start, end;
    bj::array state;
};
[[nodiscard]] QCoro::Task<ContextAnswer> context(const Transport& t, QString roomId, QString eventId, int limit = 10,
                                                 QString filter = {});
[[nodiscard]] QCoro::Task<bj::object> event(const Transport& t, QString roomId, QString eventId);
// Empty filters are left out of the query; answers the "chunk" list, which is empty when the
// member is missing.
[[nodiscard]] QCoro::Task<bj::array> members(const Transport& t, QString roomId, QString membership = {},
                                             QString notMembership = {}, QString at = {});
// user id -> {"display_name", "avatar_url"}
[[nodiscard]] QCoro::Task<bj::object> joinedMembers(const Transport& t, QString roomId);
// The "joined_rooms" ids, or an empty list when they are missing.
[[nodiscard]] QCoro::Task<QStringList> joinedRooms(const Transport& t);

// Membership.
struct CreateRoomRequest {
    QString preset;      // "private_chat", "trusted_private_chat", "public_chat"
    QString visibility;  // "" = server default
    QString name, topic, roomAliasName;
    // User ids, sent as the "invite" list only when there is at least one.
    QStringList invite;
    bool isDirect = false;
    // Events sent as "initial_state" only when the array is non-empty.
    bj::array initialState;
    // Sent whenever set, an empty object included.
    std::optional<bj::object> powerLevelContentOverride;
    std::optional<bj::object> creationContent;
    // "" leaves the room version to the server.
    QString roomVersion;
};
[[nodiscard]] QCoro::Task<QString> createRoom(const Transport& t, CreateRoomRequest request);
// Each via entry becomes a separate "via" query parameter; answers the room_id from the server's
// answer.
[[nodiscard]] QCoro::Task<QString> join(const Transport& t, QString roomIdOrAlias, QStringList via = {},
                                        QString reason = {});
[[nodiscard]] QCoro::Task<void> leave(const Transport& t, QString roomId, QString reason = {});
[[nodiscard]] QCoro::Task<void> forget(const Transport& t, QString roomId);
[[nodiscard]] QCoro::Task<void> invite(const Transport& t, QString roomId, QString userId, QString reason = {});
[[nodiscard]] QCoro::Task<void> kick(const Transport& t, QString roomId, QString userId, QString reason = {});
[[nodiscard]] QCoro::Task<void> ban(const Transport& t, QString roomId, QString userId, QString reason = {});
[[nodiscard]] QCoro::Task<void> unban(const Transport& t, QString roomId, QString userId, QString reason = {});

// Read markers, receipts, typing.
struct ReadMarkers {
    QString fullyRead;  // "" = unchanged
    QString read;       // public receipt
    // Sent as "m.read.private"; when all three fields are empty, an empty object is posted.
    QString readPrivate;
};
[[nodiscard]] QCoro::Task<void> setReadMarkers(const Transport& t, QString roomId, ReadMarkers markers);
[[nodiscard]] QCoro::Task<void> sendReceipt(const Transport& t, QString roomId, QString receiptType, QString eventId,
                                            QString threadId = {});
// timeout is only sent while typing is true.
[[nodiscard]] QCoro::Task<void> setTyping(const Transport& t, QString userId, QString roomId, bool typing,
                                          std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));

}  // namespace matrix::api
