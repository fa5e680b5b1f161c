/*
 * Creates server-side sync filters and performs the long-poll sync request, returning the sync
 * body unparsed. syncRequest starts from the transport's ordinary request and stretches its time
 * limits around the poll time-out.
 */
#include "platform/matrix/api/sync.h"

#include "platform/json/json.h"
#include "platform/matrix/api/paths.h"
#include "platform/matrix/matrix_error.h"

using namespace Qt::StringLiterals;

namespace matrix::api {

namespace {
http::Request filterRequest(const Transport& t, const QString& userId, bj::object filter) {
    return t.jsonRequest("POST", paths::user(userId, {u"filter"_s}), {}, bj::value(std::move(filter)));
}

http::Request syncRequest(const Transport& t, const SyncRequest& request) {
    Query query;
    if (!request.filter.isEmpty()) query.append({u"filter"_s, request.filter});
    if (!request.since.isEmpty()) query.append({u"since"_s, request.since});
    // The time-out is always sent, as whole milliseconds.
    query.append({u"timeout"_s, QString::number(request.timeout.count())});
    if (request.fullState) query.append({u"full_state"_s, u"true"_s});
    if (!request.setPresence.isEmpty()) query.append({u"set_presence"_s, request.setPresence});
    auto http = t.request("GET", paths::v3({u"sync"_s}), query);
    // The server holds the poll for `timeout`; a dead connection still ends within the bound.
    const auto head = http.limits.head.value_or(std::chrono::milliseconds(60000));
    // Example: a 30 s timeout with a transport head limit of 20 s gives head 50 s and total 170 s.
    // With no head limit set, 60 s is assumed, giving 90 s and 210 s. The transport's own total
    // limit is replaced here, not extended.
    http.limits.head = head + request.timeout;
    http.limits.total = head + request.timeout + std::chrono::milliseconds(120000);
    http.cancel = request.cancel;
    http.maxBodyBytes = request.maxBodyBytes;
    return http;
}
}  // namespace

QCoro::Task<QString> createFilter(const Transport& t, QString userId, bj::object filter) {
    auto request = filterRequest(t, userId, std::move(filter));
    auto body = co_await t.call(std::move(request));
    co_return paths::requireString(body, "filter_id");
}

QCoro::Task<QByteArray> sync(const Transport& t, SyncRequest request) {
    auto http = syncRequest(t, request);
    auto response = co_await t.callRaw(std::move(http));
    co_return response.body;
}

}  // namespace matrix::api
