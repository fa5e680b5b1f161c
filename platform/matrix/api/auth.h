#pragma once

#include "platform/matrix/api/transport.h"

#include <optional>

namespace matrix::api {

// GET /.well-known/matrix/client on the server's own host. None when the host has no such
// file (404) or it is unreadable: the entered address is then used as it is.
struct WellKnown {
    QUrl homeserver;
    std::optional<QUrl> identityServer;
};
[[nodiscard]] QCoro::Task<std::optional<WellKnown>> wellKnown(const http::Client& http, QUrl server);

struct Versions {
    QStringList versions;
    QHash<QString, bool> unstableFeatures;
    bool supports(const QString& version) const { return versions.contains(version); }
};
[[nodiscard]] QCoro::Task<Versions> versions(const Transport& t);

// GET /login: the login types the server offers ("m.login.password", "org.matrix.login.jwt", ...).
[[nodiscard]] QCoro::Task<QStringList> loginFlows(const Transport& t);

struct LoginRequest {
    QString type;   // "org.matrix.login.jwt", "m.login.password"
    QString token;  // JWT login token
    QString user;   // password login: the user id or localpart
    QString password;
    QString deviceId;  // "" lets the server make a new device
    QString initialDeviceDisplayName;
    bool refreshToken = false;
};
struct LoginAnswer {
    QString userId;
    QString accessToken;
    QString deviceId;
    std::optional<qint64> expiresInMs;
    std::optional<QUrl> wellKnownHomeserver;
};
[[nodiscard]] QCoro::Task<LoginAnswer> login(const Transport& t, LoginRequest request);
[[nodiscard]] QCoro::Task<void> logout(const Transport& t);
[[nodiscard]] QCoro::Task<void> logoutAll(const Transport& t);

struct WhoAmI {
    QString userId;
    QString deviceId;
};
[[nodiscard]] QCoro::Task<WhoAmI> whoami(const Transport& t);

}  // namespace matrix::api
