#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace matrix {

// The signed-in account as kept in the store. The token is a secret: it is written only to the
// store and the Authorization header; describe() and every log line leave it out.
struct Session {
    QString userId;
    QString deviceId;
    QString accessToken;
    QUrl homeserver;
    std::optional<qint64> expiresAtMs;  // when the server gave the token an expiry

    bool operator==(const Session&) const = default;
    QString describe() const;  // user, device and server; never the token
};

// What the homeserver check found out: the API base after discovery, its versions and login types.
struct HomeserverInfo {
    QUrl homeserver;  // after .well-known discovery
    QStringList versions;
    QStringList loginFlows;
    bool supportsLogin(const QString& type) const { return loginFlows.contains(type); }
};

enum class LoginState {
    signedOut,
    signedIn,
    softSignedOut,  // the server ended the session (M_UNKNOWN_TOKEN with soft_logout)
};

}  // namespace matrix
