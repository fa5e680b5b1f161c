/*
 * Wraps the device routes: listing, renaming and deleting a device. Each request is built by a
 * plain helper and sent from a thin coroutine that works on its own copy of the transport.
 * Deleting takes a different path from the other two: it goes through the raw HTTP send, so
 * readDelete sees the status. There a 401 with "flows" becomes an authentication challenge, which
 * the caller answers by calling deleteDevice again with an "auth" object.
 */
#include "platform/matrix/api/devices.h"

#include "platform/json/json.h"
#include "platform/matrix/api/paths.h"
#include "platform/matrix/matrix_error.h"

using namespace Qt::StringLiterals;

namespace matrix::api {
namespace {

http::Request listRequest(const Transport& t) {
    return t.request("GET", paths::v3({u"devices"_s}));
}

http::Request renameRequest(const Transport& t, const QString& deviceId, const QString& name) {
    bj::object body{{"display_name", json::toValue(name)}};
    return t.jsonRequest("PUT", paths::v3({u"devices"_s, deviceId}), {}, bj::value(std::move(body)));
}

// The body is always a JSON object; on the first round, with no auth, it is just {}.
http::Request deleteRequest(const Transport& t, const QString& deviceId, const std::optional<bj::object>& auth) {
    bj::object body;
    if (auth) body["auth"] = *auth;
    return t.jsonRequest("DELETE", paths::v3({u"devices"_s, deviceId}), {}, bj::value(std::move(body)));
}

bj::array devicesOf(const bj::object& body) {
    return paths::arrayOf(body, "devices");
}

// A 401 that carries flows is the server asking for authentication, not a failed token.
DeleteDeviceAnswer readDelete(const http::Response& response) {
    DeleteDeviceAnswer answer;
    // Only this status is looked at before throwIfError; a 401 whose body is not an object, or has
    // no "flows" array, falls through to throwIfError like any other answer.
    if (response.status == 401) {
        auto body = json::parseObject(response.body);
        if (body && json::readArray(*body, "flows")) {
            answer.authChallenge = std::move(*body);
            return answer;
        }
    }
    throwIfError(response);
    answer.done = true;
    return answer;
}

}  // namespace

QCoro::Task<bj::array> devices(const Transport& t) {
    Transport transport = t;
    auto body = co_await transport.call(listRequest(transport));
    co_return devicesOf(body);
}

QCoro::Task<void> renameDevice(const Transport& t, QString deviceId, QString displayName) {
    Transport transport = t;
    co_await transport.call(renameRequest(transport, deviceId, displayName));
}

QCoro::Task<DeleteDeviceAnswer> deleteDevice(const Transport& t, QString deviceId, std::optional<bj::object> auth) {
    // Copied so the coroutine does not rely on the caller's transport outliving the answer.
    Transport transport = t;
    auto response = co_await transport.http().send(deleteRequest(transport, deviceId, auth));
    co_return readDelete(response);
}

}  // namespace matrix::api
