/*
 * Builds the HTTP calls for global account data, per-room account data and room tags, and runs
 * them on the transport. Every path comes from paths::user with the segments for its kind. Reads
 * go through getOrNone, so a missing entry is not an error, and writes go through put, which drops
 * the answer.
 */
#include "platform/matrix/api/account_data.h"

#include "platform/matrix/api/paths.h"
#include "platform/matrix/matrix_error.h"

using namespace Qt::StringLiterals;

namespace matrix::api {

namespace {
QStringList globalPath(const QString& userId, const QString& type) {
    return paths::user(userId, {u"account_data"_s, type});
}
QStringList roomPath(const QString& userId, const QString& roomId, const QString& type) {
    return paths::user(userId, {u"rooms"_s, roomId, u"account_data"_s, type});
}
QStringList tagPath(const QString& userId, const QString& roomId, const QString& tag) {
    return paths::user(userId, {u"rooms"_s, roomId, u"tags"_s, tag});
}
// Only a MatrixError with status 404 becomes std::nullopt; any other MatrixError, and any other
// exception, reaches the caller.
QCoro::Task<std::optional<bj::object>> getOrNone(Transport t, http::Request request) {
    try {
        co_return co_await t.call(std::move(request));
    } catch (const MatrixError& e) {
        if (e.status() != 404) throw;
    }
    co_return std::nullopt;
}
// Awaits the call only for success or failure; the answer object is discarded and transport errors
// reach the caller.
QCoro::Task<void> put(Transport t, http::Request request) {
    co_await t.call(std::move(request));
}
}  // namespace

// Not a coroutine itself: passing t to put's by-value parameter gives the returned task its own
// Transport rather than the caller's reference.
QCoro::Task<void> putAccountData(const Transport& t, QString userId, QString type, bj::object content) {
    return put(t, t.jsonRequest("PUT", globalPath(userId, type), {}, bj::value(std::move(content))));
}
QCoro::Task<std::optional<bj::object>> getAccountData(const Transport& t, QString userId, QString type) {
    return getOrNone(t, t.request("GET", globalPath(userId, type)));
}
QCoro::Task<void> putRoomAccountData(const Transport& t, QString userId, QString roomId, QString type,
                                     bj::object content) {
    return put(t, t.jsonRequest("PUT", roomPath(userId, roomId, type), {}, bj::value(std::move(content))));
}
QCoro::Task<std::optional<bj::object>> getRoomAccountData(const Transport& t, QString userId, QString roomId,
                                                          QString type) {
    return getOrNone(t, t.request("GET", roomPath(userId, roomId, type)));
}
QCoro::Task<void> putTag(const Transport& t, QString userId, QString roomId, QString tag, bj::object content) {
    return put(t, t.jsonRequest("PUT", tagPath(userId, roomId, tag), {}, bj::value(std::move(content))));
}
// A DELETE with no body, run through put because only success or failure matters.
QCoro::Task<void> deleteTag(const Transport& t, QString userId, QString roomId, QString tag) {
    return put(t, t.request("DELETE", tagPath(userId, roomId, tag)));
}

}  // namespace matrix::api
