#pragma once

#include "platform/async/stream.h"
#include "platform/matrix/api/auth.h"
#include "platform/matrix/api/profile.h"
#include "platform/matrix/sync_update.h"

#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace matrix {

class Client;
class ServerInfo;

// A user's profile as the server gave it: the two classic fields and every field it holds.
struct Profile {
    QString userId;
    QString displayName;  // "" when none
    QString avatarUrl;    // "" when none
    bj::object fields;    // all keys, custom ones included
};
using ProfilePtr = std::shared_ptr<const Profile>;
ProfilePtr profileFromJson(const QString& userId, const bj::object& body);

// The route of single fields the server offers: stable with v1.16 or the msc4133 stable flag,
// unstable with only the msc4133 flag; stable when it says nothing.
api::ProfileRoute profileRouteFor(const api::Versions& versions);

// Users whose member events in this update changed their display name or avatar.
QStringList profileChangesIn(const SyncUpdate& update);

// Profiles of one client: reads with a cache the caller bounds by age, single fields, writes of
// the own profile, and a stream of users whose profile changed (own writes; name and avatar
// changes seen in syncs). Held in a shared_ptr by its users; follows the client weakly.
class Profiles {
public:
    explicit Profiles(std::shared_ptr<Client> client, std::shared_ptr<ServerInfo> server = nullptr);
    ~Profiles();

    // The cached copy when younger than maxAge; else the server's. When the server cannot be
    // asked and a copy is kept, the copy serves; otherwise the failure passes.
    [[nodiscard]] QCoro::Task<ProfilePtr> profile(QString userId,
                                                  std::chrono::milliseconds maxAge = std::chrono::minutes(10));
    ProfilePtr cached(const QString& userId) const;

    // One field of any user; none when the server has no such field (M_NOT_FOUND).
    [[nodiscard]] QCoro::Task<std::optional<bj::value>> field(QString userId, QString key);
    // Own profile writes. deleteField answers false when the server says the field was not
    // there (M_NOT_FOUND); servers that answer success for a missing field give true.
    [[nodiscard]] QCoro::Task<void> setField(QString key, bj::value value);
    [[nodiscard]] QCoro::Task<bool> deleteField(QString key);
    [[nodiscard]] QCoro::Task<void> setDisplayName(QString name);
    [[nodiscard]] QCoro::Task<void> setAvatarUrl(QString mxcUrl);  // "" removes the avatar

    async::Stream<QString> updates() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace matrix
