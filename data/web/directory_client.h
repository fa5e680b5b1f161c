#pragma once

// The client of the maker's directory routes: the own identity, identities of other users
// (cached for a while, batched, one lookup per id at a time), the people directory,
// usernames, verified people, ending another device's sign-in and own groups' invite links.

#include "data/model/chat_error.h"
#include "data/model/identity.h"
#include "platform/http/http_client.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <boost/json/fwd.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// One entry of the people directory.
struct DirectoryPerson {
    UserIdentity identity;
    std::optional<QString> displayName;  // kept as sent, only when not blank
    std::optional<QString> avatar;       // kept as sent, only when not blank

    bool operator==(const DirectoryPerson&) const = default;
};

// The group an invite token leads to; equal by value over all five fields.
struct GroupLinkInfo {
    QString roomId;
    QString title;                  // trimmed
    std::optional<QString> avatar;  // an "mxc://" address only
    int members = 0;                // 0 when the server gave no count of at least 1
    bool joined = false;

    bool operator==(const GroupLinkInfo&) const = default;

    // Nothing when the value is no object or breaks a required rule.
    [[nodiscard]] static std::optional<GroupLinkInfo> tryParse(const boost::json::value& value);
};

namespace directory_client {

// The web API base with the path /api/v1.
QUrl defaultDirectoryUri();

// A cached identity, the own record and a miss are trusted this long.
inline constexpr std::chrono::seconds freshFor{600};
// Identities are asked for in requests of at most this many ids.
inline constexpr int batchSize = 50;

}  // namespace directory_client

class DirectoryClient {
public:
    using TokenRead = std::function<std::optional<QString>()>;
    using Clock = std::function<QDateTime()>;

    struct Options {
        QUrl base = directory_client::defaultDirectoryUri();
        std::chrono::milliseconds timeout{20000};
        std::chrono::milliseconds freshness = directory_client::freshFor;
        Clock now;                             // the system clock when empty
        std::shared_ptr<http::Client> client;  // one of its own when empty
    };

    explicit DirectoryClient(TokenRead token);
    DirectoryClient(TokenRead token, Options options);
    ~DirectoryClient();
    DirectoryClient(const DirectoryClient&) = delete;
    DirectoryClient& operator=(const DirectoryClient&) = delete;

    // Every operation fails with ChatException; without a token with signInRejected and no message.
    [[nodiscard]] QCoro::Task<UserIdentity> me();
    [[nodiscard]] QCoro::Task<QMap<QString, UserIdentity>> users(QStringList userIds);
    [[nodiscard]] QCoro::Task<QList<DirectoryPerson>> people();
    [[nodiscard]] QCoro::Task<std::optional<UserIdentity>> resolve(QString text);
    [[nodiscard]] QCoro::Task<QList<UserIdentity>> search(QString text);
    [[nodiscard]] QCoro::Task<QSet<QString>> verified();
    [[nodiscard]] QCoro::Task<UsernameAvailability> checkUsername(QString name);
    [[nodiscard]] QCoro::Task<UserIdentity> setUsername(std::optional<QString> name);
    // false when the server does not know the device.
    [[nodiscard]] QCoro::Task<bool> endDevice(QString deviceId);
    [[nodiscard]] QCoro::Task<QString> groupLink(QString roomId);
    [[nodiscard]] QCoro::Task<QString> revokeGroupLink(QString roomId);
    [[nodiscard]] QCoro::Task<GroupLinkInfo> checkGroupLink(QString token);

    // No request may be sent afterwards.
    void close();

    struct State;

private:
    std::shared_ptr<State> state_;
};
