/*
 * Implements the room routes. Each public function builds its path, query and JSON body
 * synchronously, then returns the task of one of the private coroutines. Those send the request on
 * their own transport copy and reduce the answer to what the caller needs. That is nothing, the
 * whole object, one required string such as "event_id" or "room_id", or a struct filled by
 * readPage or readContext. Optional inputs are left out of bodies and queries when empty. Full
 * state is the one answer read from the raw body, because it is a JSON list rather than an object.
 */
#include "platform/matrix/api/rooms.h"

#include "platform/json/json.h"
#include "platform/matrix/api/paths.h"
#include "platform/matrix/matrix_error.h"

using namespace Qt::StringLiterals;

namespace matrix::api {

using paths::arrayOf;
using paths::requireString;
using paths::room;
using paths::v3;
using paths::withReason;

namespace {
// The coroutines own a copy of the transport: a caller's reference may end before the answer.
QCoro::Task<bj::object> callObject(Transport t, http::Request request) {
    co_return co_await t.call(std::move(request));
}
QCoro::Task<void> callVoid(Transport t, http::Request request) {
    co_await t.call(std::move(request));
}
QCoro::Task<QString> callForString(Transport t, http::Request request, const char* key) {
    auto body = co_await t.call(std::move(request));
    // An answer without the key as a string throws ClientError::badAnswer instead of giving an
    // empty id.
    co_return requireString(body, key);
}

http::Request memberRequest(const Transport& t, const QString& roomId, const QString& action, const QString& userId,
                            const QString& reason) {
    // The reason goes in first through withReason, then user_id is added. Kicking "@u:s" with
    // reason "spam" sends {"reason":"spam","user_id":"@u:s"}; with no reason only user_id is sent.
    auto body = withReason(reason);
    body["user_id"] = json::toValue(userId);
    return t.jsonRequest("POST", room(roomId, {action}), {}, bj::value(std::move(body)));
}

MessagesPage readPage(const bj::object& body) {
    MessagesPage page;
    // A missing start or end reads as "", which the caller takes as nothing further in that
    // direction.
    page.start = json::readString(body, "start").valueOr({});
    page.end = json::readString(body, "end").valueOr({});
    page.chunk = arrayOf(body, "chunk");
    page.state = arrayOf(body, "state");
    return page;
}

ContextAnswer readContext(const bj::object& body) {
    ContextAnswer answer;
    // Without an "event" object the answer keeps an empty event rather than failing.
    if (const auto* e = json::readObject(body, "event")) answer.event = *e;
    answer.eventsBefore = arrayOf(body, "events_before");
    answer.eventsAfter = arrayOf(body, "events_after");
    answer.start = json::readString(body, "start").valueOr({});
    answer.end = json::readString(body, "end").valueOr({});
    answer.state = arrayOf(body, "state");
    return answer;
}

bj::array readStateList(const QByteArray& text) {
    auto value = json::parse(text);
    // Text that is not valid JSON, or whose top level is not an array, throws badAnswer.
    if (!value || !value->is_array()) throw ClientError(ClientError::Kind::badAnswer, u"room state is not a list"_s);
    // Moves the array out of the parsed value instead of copying it.
    return std::move(value->get_array());
}

bj::object createBody(const CreateRoomRequest& r) {
    bj::object body;
    // Each text field is sent only when non-empty, so an empty preset or visibility leaves the
    // choice to the server.
    if (!r.preset.isEmpty()) body["preset"] = json::toValue(r.preset);
    if (!r.visibility.isEmpty()) body["visibility"] = json::toValue(r.visibility);
    if (!r.name.isEmpty()) body["name"] = json::toValue(r.name);
    if (!r.topic.isEmpty()) body["topic"] = json::toValue(r.topic);
    if (!r.roomAliasName.isEmpty()) body["room_alias_name"] = json::toValue(r.roomAliasName);
    if (!r.invite.isEmpty()) {
        bj::array invite;
        for (const auto& u : r.invite) invite.push_back(json::toValue(u));
        body["invite"] = std::move(invite);
    }
    // is_direct is only written when true; false is left out.
    if (r.isDirect) body["is_direct"] = true;
    // initial_state is sent only when it holds events; the two optional objects are sent whenever
    // present, even if empty.
    if (!r.initialState.empty()) body["initial_state"] = r.initialState;
    if (r.powerLevelContentOverride) body["power_level_content_override"] = *r.powerLevelContentOverride;
    if (r.creationContent) body["creation_content"] = *r.creationContent;
    if (!r.roomVersion.isEmpty()) body["room_version"] = json::toValue(r.roomVersion);
    return body;
}

QCoro::Task<bj::array> fullState(Transport t, http::Request request) {
    // callRaw keeps the body as text because call answers a bj::object, and this answer is a list.
    auto response = co_await t.callRaw(std::move(request));
    co_return readStateList(response.body);
}
QCoro::Task<MessagesPage> page(Transport t, http::Request request) {
    auto body = co_await t.call(std::move(request));
    co_return readPage(body);
}
QCoro::Task<ContextAnswer> contextOf(Transport t, http::Request request) {
    auto body = co_await t.call(std::move(request));
    co_return readContext(body);
}
QCoro::Task<bj::array> chunkOf(Transport t, http::Request request) {
    auto body = co_await t.call(std::move(request));
    co_return arrayOf(body, "chunk");
}
bj::object joinedOf(const bj::object& body) {
    const auto* joined = json::readObject(body, "joined");
    // No "joined" object gives an empty map.
    return joined ? *joined : bj::object{};
}
QCoro::Task<bj::object> joined(Transport t, http::Request request) {
    auto body = co_await t.call(std::move(request));
    co_return joinedOf(body);
}
QStringList roomIdsOf(const bj::object& body) {
    // No readable "joined_rooms" list gives an empty list.
    return json::readStringList(body, "joined_rooms").valueOr({});
}
QCoro::Task<QStringList> roomIds(Transport t, http::Request request) {
    auto body = co_await t.call(std::move(request));
    co_return roomIdsOf(body);
}
}  // namespace

QCoro::Task<QString> sendEvent(const Transport& t, QString roomId, QString type, QString txnId, bj::object content) {
    return callForString(
        t, t.jsonRequest("PUT", room(roomId, {u"send"_s, type, txnId}), {}, bj::value(std::move(content))), "event_id");
}

QCoro::Task<QString> putState(const Transport& t, QString roomId, QString type, QString stateKey, bj::object content) {
    return callForString(
        t, t.jsonRequest("PUT", room(roomId, {u"state"_s, type, stateKey}), {}, bj::value(std::move(content))),
        "event_id");
}

QCoro::Task<bj::object> getState(const Transport& t, QString roomId, QString type, QString stateKey) {
    return callObject(t, t.request("GET", room(roomId, {u"state"_s, type, stateKey})));
}

QCoro::Task<bj::array> getFullState(const Transport& t, QString roomId) {
    return fullState(t, t.request("GET", room(roomId, {u"state"_s})));
}

// The body holds only the optional reason; the answer must carry event_id.
QCoro::Task<QString> redact(const Transport& t, QString roomId, QString eventId, QString txnId, QString reason) {
    return callForString(
        t, t.jsonRequest("PUT", room(roomId, {u"redact"_s, eventId, txnId}), {}, bj::value(withReason(reason))),
        "event_id");
}

QCoro::Task<MessagesPage> messages(const Transport& t, QString roomId, QString from, Direction dir, int limit,
                                   QString filter) {
    // Backward becomes "b" and forward "f", and limit always goes in: the defaults give
    // dir=b&limit=30. from and filter are added only when set.
    Query query{{u"dir"_s, dir == Direction::backward ? u"b"_s : u"f"_s}, {u"limit"_s, QString::number(limit)}};
    if (!from.isEmpty()) query.append({u"from"_s, from});
    if (!filter.isEmpty()) query.append({u"filter"_s, filter});
    return page(t, t.request("GET", room(roomId, {u"messages"_s}), query));
}

QCoro::Task<ContextAnswer> context(const Transport& t, QString roomId, QString eventId, int limit, QString filter) {
    Query query{{u"limit"_s, QString::number(limit)}};
    if (!filter.isEmpty()) query.append({u"filter"_s, filter});
    return contextOf(t, t.request("GET", room(roomId, {u"context"_s, eventId}), query));
}

QCoro::Task<bj::object> event(const Transport& t, QString roomId, QString eventId) {
    return callObject(t, t.request("GET", room(roomId, {u"event"_s, eventId})));
}

QCoro::Task<bj::array> members(const Transport& t, QString roomId, QString membership, QString notMembership,
                               QString at) {
    Query query;
    // Each filter is added only when non-empty, so members(t, roomId) sends no query at all.
    if (!membership.isEmpty()) query.append({u"membership"_s, membership});
    if (!notMembership.isEmpty()) query.append({u"not_membership"_s, notMembership});
    if (!at.isEmpty()) query.append({u"at"_s, at});
    return chunkOf(t, t.request("GET", room(roomId, {u"members"_s}), query));
}

QCoro::Task<bj::object> joinedMembers(const Transport& t, QString roomId) {
    return joined(t, t.request("GET", room(roomId, {u"joined_members"_s})));
}

QCoro::Task<QStringList> joinedRooms(const Transport& t) {
    return roomIds(t, t.request("GET", v3({u"joined_rooms"_s})));
}

QCoro::Task<QString> createRoom(const Transport& t, CreateRoomRequest r) {
    // createBody leaves out every unset field; the answer must carry room_id.
    return callForString(t, t.jsonRequest("POST", v3({u"createRoom"_s}), {}, bj::value(createBody(r))), "room_id");
}

QCoro::Task<QString> join(const Transport& t, QString roomIdOrAlias, QStringList via, QString reason) {
    Query query;
    // Each via server becomes its own "via" parameter in the given order, e.g. {"a.org", "b.org"}
    // gives via=a.org&via=b.org.
    for (const auto& server : via) query.append({u"via"_s, server});
    return callForString(t, t.jsonRequest("POST", v3({u"join"_s, roomIdOrAlias}), query, bj::value(withReason(reason))),
                         "room_id");
}

QCoro::Task<void> leave(const Transport& t, QString roomId, QString reason) {
    return callVoid(t, t.jsonRequest("POST", room(roomId, {u"leave"_s}), {}, bj::value(withReason(reason))));
}
QCoro::Task<void> forget(const Transport& t, QString roomId) {
    // The request still carries an empty JSON object as its body.
    return callVoid(t, t.jsonRequest("POST", room(roomId, {u"forget"_s}), {}, bj::value(bj::object{})));
}
QCoro::Task<void> invite(const Transport& t, QString roomId, QString userId, QString reason) {
    return callVoid(t, memberRequest(t, roomId, u"invite"_s, userId, reason));
}
QCoro::Task<void> kick(const Transport& t, QString roomId, QString userId, QString reason) {
    return callVoid(t, memberRequest(t, roomId, u"kick"_s, userId, reason));
}
QCoro::Task<void> ban(const Transport& t, QString roomId, QString userId, QString reason) {
    return callVoid(t, memberRequest(t, roomId, u"ban"_s, userId, reason));
}
QCoro::Task<void> unban(const Transport& t, QString roomId, QString userId, QString reason) {
    return callVoid(t, memberRequest(t, roomId, u"unban"_s, userId, reason));
}

QCoro::Task<void> setReadMarkers(const Transport& t, QString roomId, ReadMarkers markers) {
    bj::object body;
    // Each marker is sent only when set, so a ReadMarkers with all three empty posts {}.
    if (!markers.fullyRead.isEmpty()) body["m.fully_read"] = json::toValue(markers.fullyRead);
    if (!markers.read.isEmpty()) body["m.read"] = json::toValue(markers.read);
    if (!markers.readPrivate.isEmpty()) body["m.read.private"] = json::toValue(markers.readPrivate);
    return callVoid(t, t.jsonRequest("POST", room(roomId, {u"read_markers"_s}), {}, bj::value(std::move(body))));
}

QCoro::Task<void> sendReceipt(const Transport& t, QString roomId, QString receiptType, QString eventId,
                              QString threadId) {
    bj::object body;
    // Without a thread id the receipt body is {}.
    if (!threadId.isEmpty()) body["thread_id"] = json::toValue(threadId);
    return callVoid(
        t, t.jsonRequest("POST", room(roomId, {u"receipt"_s, receiptType, eventId}), {}, bj::value(std::move(body))));
}

QCoro::Task<void> setTyping(const Transport& t, QString userId, QString roomId, bool typing,
                            std::chrono::milliseconds timeout) {
    bj::object body{{"typing", typing}};
    // The timeout goes out as whole milliseconds only while typing, e.g. 30000 for the default;
    // stopping sends {"typing": false} alone.
    if (typing) body["timeout"] = timeout.count();
    return callVoid(t, t.jsonRequest("PUT", room(roomId, {u"typing"_s, userId}), {}, bj::value(std::move(body))));
}

}  // namespace matrix::api
