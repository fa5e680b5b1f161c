/*
 * Builds and sends several client-server requests: room event search, timestamp-to-event lookup,
 * user directory search, URL preview, TURN server and capabilities. Each public coroutine copies
 * the given Transport and has a helper in the anonymous namespace build the http::Request from
 * that copy. It then sends the request with Transport::call. For search, timestamp and
 * capabilities it narrows the JSON answer to the part the caller needs. Status errors and
 * non-object answers reach the caller as the exceptions Transport::call throws.
 */
#include "platform/matrix/api/search.h"

#include "platform/json/json.h"
#include "platform/matrix/api/paths.h"
#include "platform/matrix/matrix_error.h"

using namespace Qt::StringLiterals;

namespace matrix::api {
namespace {

// Prefixes the client v1 path. Only the timestamp and preview routes use it; the others go through
// paths::v3.
QStringList v1(const QStringList& rest) {
    return QStringList{u"_matrix"_s, u"client"_s, u"v1"_s} + rest;
}

// Only fields the caller set go into the room_events category, so the server applies its own
// defaults for the rest. Example: contextBefore 5 with contextAfter unset gives event_context
// {before_limit: 5, after_limit: 0}. With both unset, no event_context is sent. A non-empty
// nextBatch goes in the query string, not the body.
http::Request searchRequest(const Transport& t, const RoomEventsSearch& r, const QString& nextBatch) {
    bj::object category{{"search_term", json::toValue(r.searchTerm)}};
    if (!r.keys.isEmpty()) {
        bj::array keys;
        for (const auto& k : r.keys) keys.push_back(json::toValue(k));
        category["keys"] = std::move(keys);
    }
    if (!r.orderBy.isEmpty()) category["order_by"] = json::toValue(r.orderBy);
    if (r.filter) category["filter"] = *r.filter;
    if (r.contextBefore || r.contextAfter)
        category["event_context"] =
            bj::object{{"before_limit", r.contextBefore.value_or(0)}, {"after_limit", r.contextAfter.value_or(0)}};
    if (r.includeState) category["include_state"] = true;
    bj::object body{{"search_categories", bj::object{{"room_events", std::move(category)}}}};
    Query query;
    if (!nextBatch.isEmpty()) query.append({u"next_batch"_s, nextBatch});
    return t.jsonRequest("POST", paths::v3({u"search"_s}), query, bj::value(std::move(body)));
}

// Returns a copy of search_categories.room_events, or an empty object when either level is
// missing.
bj::object roomEventsOf(const bj::object& body) {
    const auto* categories = json::readObject(body, "search_categories");
    const auto* events = categories ? json::readObject(*categories, "room_events") : nullptr;
    return events ? *events : bj::object{};
}

http::Request timestampRequest(const Transport& t, const QString& roomId, qint64 ts, bool forward) {
    // The timestamp goes out as decimal text, and the direction as f when forward is true and b
    // otherwise.
    const Query query{{u"ts"_s, QString::number(ts)}, {u"dir"_s, forward ? u"f"_s : u"b"_s}};
    return t.request("GET", v1({u"rooms"_s, roomId, u"timestamp_to_event"_s}), query);
}

// A missing origin_server_ts reads as 0; event_id is taken through paths::requireString.
TimestampAnswer readTimestamp(const bj::object& body) {
    return {paths::requireString(body, "event_id"), json::readInt(body, "origin_server_ts").valueOr(0)};
}

http::Request directoryRequest(const Transport& t, const QString& term, int limit) {
    bj::object body{{"search_term", json::toValue(term)}, {"limit", limit}};
    return t.jsonRequest("POST", paths::v3({u"user_directory"_s, u"search"_s}), {}, bj::value(std::move(body)));
}

http::Request previewRequest(const Transport& t, const QString& url, std::optional<qint64> ts) {
    Query query{{u"url"_s, url}};
    // ts is appended only when given; otherwise the server picks the time.
    if (ts) query.append({u"ts"_s, QString::number(*ts)});
    return t.request("GET", v1({u"media"_s, u"preview_url"_s}), query);
}

http::Request turnRequest(const Transport& t) {
    return t.request("GET", paths::v3({u"voip"_s, u"turnServer"_s}));
}
http::Request capabilitiesRequest(const Transport& t) {
    return t.request("GET", paths::v3({u"capabilities"_s}));
}

bj::object capabilitiesOf(const bj::object& body) {
    const auto* c = json::readObject(body, "capabilities");
    return c ? *c : bj::object{};
}

}  // namespace

// Transport::call runs on the copy held in this coroutine frame, so its object outlives the await
// whatever becomes of the caller's reference.
QCoro::Task<bj::object> searchRoomEvents(const Transport& t, RoomEventsSearch request, QString nextBatch) {
    Transport transport = t;
    auto body = co_await transport.call(searchRequest(transport, request, nextBatch));
    co_return roomEventsOf(body);
}

QCoro::Task<TimestampAnswer> timestampToEvent(const Transport& t, QString roomId, qint64 ts, bool forward) {
    Transport transport = t;
    auto body = co_await transport.call(timestampRequest(transport, roomId, ts, forward));
    co_return readTimestamp(body);
}

QCoro::Task<bj::object> searchUserDirectory(const Transport& t, QString term, int limit) {
    Transport transport = t;
    co_return co_await transport.call(directoryRequest(transport, term, limit));
}

QCoro::Task<bj::object> previewUrl(const Transport& t, QString url, std::optional<qint64> ts) {
    Transport transport = t;
    co_return co_await transport.call(previewRequest(transport, url, ts));
}

QCoro::Task<bj::object> turnServer(const Transport& t) {
    Transport transport = t;
    co_return co_await transport.call(turnRequest(transport));
}

QCoro::Task<bj::object> capabilities(const Transport& t) {
    Transport transport = t;
    auto body = co_await transport.call(capabilitiesRequest(transport));
    co_return capabilitiesOf(body);
}

}  // namespace matrix::api
