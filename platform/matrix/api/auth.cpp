/*
 * Carries out discovery and sign-in against a homeserver: the well-known look-up, the versions and
 * login-flow queries, login, logout and whoami. Each public call builds its request in a helper
 * and awaits it; well-known uses the plain http::Client and the rest use the Transport. A reader
 * then turns the JSON answer into a struct. It throws ClientError badAnswer only when a member the
 * caller cannot do without is missing, and keeps optional members lenient.
 */
#include "platform/matrix/api/auth.h"

#include "platform/json/json.h"
#include "platform/matrix/api/paths.h"
#include "platform/matrix/matrix_error.h"

using namespace Qt::StringLiterals;

namespace matrix::api {

namespace {
// Keeps only the entered server's scheme, host and port: the path is replaced and the query
// dropped. The connect and total limits bound how long a silent host can hold the call.
http::Request wellKnownRequest(QUrl server) {
    http::Request request;
    request.url = server;
    request.url.setPath(u"/.well-known/matrix/client"_s);
    request.url.setQuery(QString());
    request.limits.connect = std::chrono::seconds(10);
    request.limits.total = std::chrono::seconds(20);
    return request;
}

std::optional<WellKnown> readWellKnown(const http::Response& response) {
    if (response.status != 200) return std::nullopt;
    auto body = json::parseObject(response.body);
    if (!body) return std::nullopt;
    const auto* hs = json::readObject(*body, "m.homeserver");
    if (!hs) return std::nullopt;
    auto base = json::readString(*hs, "base_url");
    if (!base.ok()) return std::nullopt;
    QUrl url(*base.value);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http")) return std::nullopt;
    WellKnown known{url, std::nullopt};
    if (const auto* is = json::readObject(*body, "m.identity_server"))
        if (auto isBase = json::readString(*is, "base_url").value) known.identityServer = QUrl(*isBase);
    return known;
}

http::Request versionsRequest(const Transport& t) {
    auto request = t.request("GET", {u"_matrix"_s, u"client"_s, u"versions"_s});
    request.headers.clear();  // asked before signing in too; no token needed
    return request;
}

// A feature counts as on only for a JSON true, so {"f": 1} or {"f": "true"} stores false. A
// missing or malformed versions list reads as empty and is refused with badAnswer.
Versions readVersions(const bj::object& body) {
    Versions v;
    v.versions = json::readStringList(body, "versions").valueOr({});
    if (const auto* features = json::readObject(body, "unstable_features"))
        for (const auto& item : *features)
            v.unstableFeatures.insert(json::toQString(item.key()), item.value().is_bool() && item.value().get_bool());
    if (v.versions.isEmpty()) throw ClientError(ClientError::Kind::badAnswer, u"the server lists no versions"_s);
    return v;
}

// Flows that are not objects or lack a string type are skipped. A missing flows array gives an
// empty list, not an error.
QStringList readFlows(const bj::object& body) {
    QStringList types;
    if (const auto* flows = json::readArray(body, "flows"))
        for (const auto& flow : *flows)
            if (flow.is_object())
                if (auto type = json::readString(flow.get_object(), "type").value) types.append(*type);
    return types;
}

// Each optional field is written only when non-empty, while refresh_token is always sent as a JSON
// bool. A user name is wrapped in an m.id.user identifier object.
http::Request loginRequest(const Transport& t, const LoginRequest& request) {
    bj::object body{{"type", json::toValue(request.type)}};
    if (!request.token.isEmpty()) body["token"] = json::toValue(request.token);
    if (!request.user.isEmpty())
        body["identifier"] = bj::object{{"type", "m.id.user"}, {"user", json::toValue(request.user)}};
    if (!request.password.isEmpty()) body["password"] = json::toValue(request.password);
    if (!request.deviceId.isEmpty()) body["device_id"] = json::toValue(request.deviceId);
    if (!request.initialDeviceDisplayName.isEmpty())
        body["initial_device_display_name"] = json::toValue(request.initialDeviceDisplayName);
    body["refresh_token"] = request.refreshToken;
    auto http = t.jsonRequest("POST", paths::v3({u"login"_s}), {}, bj::value(std::move(body)));
    // A login never carries an older token.
    http.headers.removeIf([](const auto& h) { return h.first == "Authorization"; });
    return http;
}

// expires_in_ms is read strictly, so 3600000.0 leaves it unset, and the well-known URL is taken
// without a scheme check. An answer without a user id, token or device id is refused.
LoginAnswer readLogin(const bj::object& answer) {
    LoginAnswer out;
    out.userId = json::readString(answer, "user_id").valueOr({});
    out.accessToken = json::readString(answer, "access_token").valueOr({});
    out.deviceId = json::readString(answer, "device_id").valueOr({});
    if (auto ms = json::readInt(answer, "expires_in_ms").value) out.expiresInMs = *ms;
    if (const auto* known = json::readObject(answer, "well_known"))
        if (const auto* hs = json::readObject(*known, "m.homeserver"))
            if (auto base = json::readString(*hs, "base_url").value) out.wellKnownHomeserver = QUrl(*base);
    if (out.userId.isEmpty() || out.accessToken.isEmpty() || out.deviceId.isEmpty())
        throw ClientError(ClientError::Kind::badAnswer, u"the login answer lacks the user, token or device"_s);
    return out;
}

QCoro::Task<void> callVoid(Transport t, http::Request request) {
    co_await t.call(std::move(request));
}
}  // namespace

// Only an http::HttpError becomes none; any other exception reaches the caller, and any answer
// that does arrive is judged by readWellKnown.
QCoro::Task<std::optional<WellKnown>> wellKnown(const http::Client& http, QUrl server) {
    auto request = wellKnownRequest(server);
    http::Response response;
    try {
        response = co_await http.send(std::move(request));
    } catch (const http::HttpError&) {
        co_return std::nullopt;
    }
    co_return readWellKnown(response);
}

QCoro::Task<Versions> versions(const Transport& t) {
    auto request = versionsRequest(t);
    auto body = co_await t.call(std::move(request));
    co_return readVersions(body);
}

QCoro::Task<QStringList> loginFlows(const Transport& t) {
    auto request = t.request("GET", paths::v3({u"login"_s}));
    auto body = co_await t.call(std::move(request));
    co_return readFlows(body);
}

QCoro::Task<LoginAnswer> login(const Transport& t, LoginRequest request) {
    auto http = loginRequest(t, request);
    auto answer = co_await t.call(std::move(http));
    co_return readLogin(answer);
}

QCoro::Task<void> logout(const Transport& t) {
    return callVoid(t, t.jsonRequest("POST", paths::v3({u"logout"_s}), {}, bj::value(bj::object{})));
}

QCoro::Task<void> logoutAll(const Transport& t) {
    return callVoid(t, t.jsonRequest("POST", paths::v3({u"logout"_s, u"all"_s}), {}, bj::value(bj::object{})));
}

namespace {
// Unlike readLogin, nothing is required here: a missing member reads as an empty string.
WhoAmI readWhoAmI(const bj::object& body) {
    return WhoAmI{json::readString(body, "user_id").valueOr({}), json::readString(body, "device_id").valueOr({})};
}
}  // namespace

QCoro::Task<WhoAmI> whoami(const Transport& t) {
    auto request = t.request("GET", paths::v3({u"account"_s, u"whoami"_s}));
    auto body = co_await t.call(std::move(request));
    co_return readWhoAmI(body);
}

}  // namespace matrix::api
