/*
 * Reads and writes a user's profile and presence. Single fields go to the stable or the unstable
 * route chosen by ProfileRoute, with the user id and key as the last two path steps. Reading and
 * deleting a field treat M_NOT_FOUND as an ordinary answer, not an error. Every other MatrixError
 * passes through to the caller.
 */
#include "platform/matrix/api/profile.h"

#include "platform/json/json.h"
#include "platform/matrix/api/paths.h"
#include "platform/matrix/matrix_error.h"

using namespace Qt::StringLiterals;

namespace matrix::api {
namespace {

QStringList fieldPath(const QString& userId, const QString& key, ProfileRoute route) {
    // Both routes end in profile/{userId}/{key}; only the prefix before them differs.
    if (route == ProfileRoute::unstable)
        return QStringList{u"_matrix"_s, u"client"_s, u"unstable"_s, u"uk.tcpip.msc4133"_s, u"profile"_s, userId, key};
    return paths::v3({u"profile"_s, userId, key});
}

http::Request profileRequest(const Transport& t, const QString& userId) {
    return t.request("GET", paths::v3({u"profile"_s, userId}));
}

http::Request fieldRequest(const Transport& t, const QByteArray& method, const QString& userId, const QString& key,
                           ProfileRoute route) {
    return t.request(method, fieldPath(userId, key, route));
}

http::Request putFieldRequest(const Transport& t, const QString& userId, const QString& key, bj::value value,
                              ProfileRoute route) {
    bj::object body;
    // The body's only member is named after the key, e.g. key "displayname" gives {"displayname":
    // value}.
    body[json::fromQString(key)] = std::move(value);
    return t.jsonRequest("PUT", fieldPath(userId, key, route), {}, bj::value(std::move(body)));
}

std::optional<bj::value> valueOf(const bj::object& body, const QString& key) {
    const auto* v = body.if_contains(json::fromQString(key));
    // A body without the key gives none, the same answer as M_NOT_FOUND.
    if (!v) return std::nullopt;
    return *v;
}

bool isNotFound(const MatrixError& e) {
    return e.errcode() == u"M_NOT_FOUND";
}

http::Request presenceRequest(const Transport& t, const QString& userId) {
    return t.request("GET", paths::v3({u"presence"_s, userId, u"status"_s}));
}

http::Request setPresenceRequest(const Transport& t, const QString& userId, const QString& presence,
                                 const std::optional<QString>& statusMsg) {
    bj::object body{{"presence", json::toValue(presence)}};
    // status_msg is sent whenever it is present, so an empty string goes out as "" while
    // std::nullopt leaves the member out.
    if (statusMsg) body["status_msg"] = json::toValue(*statusMsg);
    return t.jsonRequest("PUT", paths::v3({u"presence"_s, userId, u"status"_s}), {}, bj::value(std::move(body)));
}

// Kept at namespace scope and passed by reference into fieldRequest from the coroutines below.
const QByteArray getMethod = QByteArrayLiteral("GET");
const QByteArray deleteMethod = QByteArrayLiteral("DELETE");

}  // namespace

QCoro::Task<bj::object> profile(const Transport& t, QString userId) {
    // Copied so the coroutine does not depend on the caller's transport living until the answer.
    Transport transport = t;
    co_return co_await transport.call(profileRequest(transport, userId));
}

QCoro::Task<std::optional<bj::value>> profileField(const Transport& t, QString userId, QString key,
                                                   ProfileRoute route) {
    Transport transport = t;
    // body stays empty when the GET throws M_NOT_FOUND, and that empty body becomes the none
    // answer below.
    std::optional<bj::object> body;
    try {
        body = co_await transport.call(fieldRequest(transport, getMethod, userId, key, route));
    } catch (const MatrixError& e) {
        // Any other Matrix error, and any exception that is not a MatrixError, goes on to the
        // caller.
        if (!isNotFound(e)) throw;
    }
    if (!body) co_return std::nullopt;
    co_return valueOf(*body, key);
}

QCoro::Task<void> setProfileField(const Transport& t, QString userId, QString key, bj::value value,
                                  ProfileRoute route) {
    Transport transport = t;
    co_await transport.call(putFieldRequest(transport, userId, key, std::move(value), route));
}

QCoro::Task<bool> deleteProfileField(const Transport& t, QString userId, QString key, ProfileRoute route) {
    Transport transport = t;
    // Starts true, so a call that returns normally reports the field as removed; only the
    // M_NOT_FOUND branch clears it.
    bool removed = true;
    try {
        co_await transport.call(fieldRequest(transport, deleteMethod, userId, key, route));
    } catch (const MatrixError& e) {
        if (!isNotFound(e)) throw;
        removed = false;
    }
    co_return removed;
}

QCoro::Task<bj::object> presence(const Transport& t, QString userId) {
    Transport transport = t;
    co_return co_await transport.call(presenceRequest(transport, userId));
}

QCoro::Task<void> setPresence(const Transport& t, QString userId, QString presence, std::optional<QString> statusMsg) {
    Transport transport = t;
    co_await transport.call(setPresenceRequest(transport, userId, presence, statusMsg));
}

}  // namespace matrix::api
