#pragma once

#include "platform/matrix/api/auth.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace matrix {

namespace bj = boost::json;

class Client;

// What /capabilities says, read leniently: a missing capability has the Matrix client-server API's default.
struct Capabilities {
    QString defaultRoomVersion;
    QHash<QString, QString> roomVersions;  // version -> "stable" | "unstable"
    bool changePassword = true;
    bool setDisplayName = true;
    bool setAvatarUrl = true;
    // Custom profile fields (m.profile_fields, or its unstable name); none when not advertised.
    struct ProfileFields {
        bool enabled = false;
        std::optional<QStringList> allowed;  // only these keys, when given
        QStringList disallowed;
    };
    std::optional<ProfileFields> profileFields;
    bj::object raw;

    // Whether the server lets the user set this profile key (true when it says nothing).
    bool profileFieldAllowed(const QString& key) const;
};
[[nodiscard]] Capabilities parseCapabilities(const bj::object& capabilities);

// The server's versions and capabilities, kept for as long as a caller accepts. One per client;
// callers share it. A `maxAge` of zero always asks the server.
class ServerInfo {
public:
    explicit ServerInfo(std::shared_ptr<Client> client);

    [[nodiscard]] QCoro::Task<api::Versions> versions(std::chrono::milliseconds maxAge = std::chrono::hours(1));
    [[nodiscard]] QCoro::Task<Capabilities> capabilities(std::chrono::milliseconds maxAge = std::chrono::hours(1));
    std::optional<api::Versions> cachedVersions() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace matrix
