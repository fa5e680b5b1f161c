/*
 * Wraps the unstable delayed-event endpoints: sending a message or state event after a delay,
 * listing what is scheduled, and acting on one entry. The two sends use the room send and state
 * paths with the delay as a query, and each answers the delay_id from the body. Listing and
 * updates go under the prefix built by delayedPath, and listing follows next_batch across pages.
 */
#include "platform/matrix/api/delayed_events.h"

#include "platform/json/json.h"
#include "platform/matrix/api/paths.h"
#include "platform/matrix/matrix_error.h"

using namespace Qt::StringLiterals;

namespace matrix::api {
namespace {

QStringList delayedPath(const QStringList& rest) {
    return QStringList{u"_matrix"_s, u"client"_s, u"unstable"_s, u"org.matrix.msc4140"_s, u"delayed_events"_s} + rest;
}

// A negative delay is clamped to 0, so -5 ms is sent as "0".
Query delayQuery(std::chrono::milliseconds delay) {
    return Query{{QString::fromLatin1(delayQueryKey), QString::number(qMax<qint64>(0, delay.count()))}};
}

http::Request sendRequest(const Transport& t, const QString& roomId, const QString& type, const QString& txnId,
                          bj::object content, std::chrono::milliseconds delay) {
    return t.jsonRequest("PUT", paths::room(roomId, {u"send"_s, type, txnId}), delayQuery(delay),
                         bj::value(std::move(content)));
}

http::Request stateRequest(const Transport& t, const QString& roomId, const QString& type, const QString& stateKey,
                           bj::object content, std::chrono::milliseconds delay) {
    return t.jsonRequest("PUT", paths::room(roomId, {u"state"_s, type, stateKey}), delayQuery(delay),
                         bj::value(std::move(content)));
}

// fallback picks the .../scheduled path. The from token is added only when non-empty, so the first
// page carries no query.
http::Request listRequest(const Transport& t, bool fallback, const QString& from) {
    Query query;
    if (!from.isEmpty()) query.append({u"from"_s, from});
    return t.request("GET", fallback ? delayedPath({u"scheduled"_s}) : delayedPath({}), query);
}

http::Request updateRequest(const Transport& t, const QString& delayId, const QString& action) {
    bj::object body{{"action", json::toValue(action)}};
    return t.jsonRequest("POST", delayedPath({delayId}), {}, bj::value(std::move(body)));
}

// The entries of one page: "delayed_events", or "scheduled" in the newer answer shape.
void appendEntries(bj::array& out, const bj::object& body) {
    const auto* list = json::readArray(body, "delayed_events");
    if (!list) list = json::readArray(body, "scheduled");
    if (!list) return;
    for (const auto& e : *list) out.push_back(e);
}

QString delayIdOf(const bj::object& body) {
    return paths::requireString(body, "delay_id");
}

// An absent or non-string next_batch reads as empty, which ends the paging in listDelayed.
QString nextBatchOf(const bj::object& body) {
    return json::readString(body, "next_batch").valueOr({});
}

// This counts the first request too, so at most 50 pages are read: the first plus pages 1 to 49.
constexpr int maxPages = 50;

}  // namespace

QCoro::Task<QString> sendDelayed(const Transport& t, QString roomId, QString type, QString txnId, bj::object content,
                                 std::chrono::milliseconds delay) {
    // The later steps use this copy rather than the caller's reference.
    Transport transport = t;
    auto body = co_await transport.call(sendRequest(transport, roomId, type, txnId, std::move(content), delay));
    co_return delayIdOf(body);
}

QCoro::Task<QString> putStateDelayed(const Transport& t, QString roomId, QString type, QString stateKey,
                                     bj::object content, std::chrono::milliseconds delay) {
    Transport transport = t;
    auto body = co_await transport.call(stateRequest(transport, roomId, type, stateKey, std::move(content), delay));
    co_return delayIdOf(body);
}

QCoro::Task<bj::array> listDelayed(const Transport& t) {
    Transport transport = t;
    bool fallback = false;
    bj::object first;
    // Any MatrixError on the first listing switches to the scheduled endpoint for this page and
    // every later one. An error from that second try reaches the caller.
    try {
        first = co_await transport.call(listRequest(transport, false, QString()));
    } catch (const MatrixError&) {
        fallback = true;
    }
    // The retry sits outside the catch because co_await may not appear in a handler.
    if (fallback) first = co_await transport.call(listRequest(transport, true, QString()));
    bj::array out;
    appendEntries(out, first);
    QString next = nextBatchOf(first);
    // A server that keeps answering the same token must not hold the caller forever.
    for (int page = 1; !next.isEmpty() && page < maxPages; ++page) {
        auto body = co_await transport.call(listRequest(transport, fallback, next));
        appendEntries(out, body);
        const QString after = nextBatchOf(body);
        // The page just read is kept, but its next token equals the one that fetched it, so
        // another request would only read it again.
        if (after == next) break;
        next = after;
    }
    co_return out;
}

QCoro::Task<void> updateDelayed(const Transport& t, QString delayId, QString action) {
    Transport transport = t;
    co_await transport.call(updateRequest(transport, delayId, action));
}

}  // namespace matrix::api
