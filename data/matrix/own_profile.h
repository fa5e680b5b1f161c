#pragma once

// The signed-in user's own profile kept fresh and streamed, the presence reported to the
// homeserver from the show-online setting and the window state, and the account's devices.

#include "data/model/models.h"
#include "data/model/service_records.h"
#include "data/matrix/core.h"
#include "platform/matrix/presence.h"
#include "platform/matrix/profile.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class OwnProfile : public std::enable_shared_from_this<OwnProfile> {
public:
    explicit OwnProfile(std::shared_ptr<Core> core);

    // One refresh at a time; requests during one fold into one more pass. Never fails.
    QCoro::Task<void> refreshOwnProfile();
    async::Stream<UserProfile> watchOwnProfile();
    UserProfile profile(const QString& userId, const matrix::ProfilePtr& info);
    QCoro::Task<void> setPresenceSharing(bool share);
    QCoro::Task<void> setActive(bool foreground);
    QCoro::Task<void> reportPresence();
    QCoro::Task<QList<DeviceSession>> getDevices();

    // The session's hooks: the own profile is forgotten on every login change.
    void forgetOwnProfile() { ownProfile.reset(); }
    void close() { ownProfiles_.close(); }
    void watchProfileUpdates();

    std::optional<UserProfile> ownProfile;
    std::shared_ptr<matrix::Profiles> profiles;
    std::shared_ptr<matrix::PresenceTracker> presence;
    bool presenceSharing = true;
    bool foreground = true;
    int passes = 0;  // refresh passes that asked the server, for tests

private:
    QCoro::Task<void> refreshLoop();
    QCoro::Task<QList<DeviceSession>> listDevices();

    std::shared_ptr<Core> core_;
    async::StreamController<UserProfile> ownProfiles_;
    bool refreshing_ = false;
    bool again_ = false;
    std::vector<std::function<void()>> waiting_;
    async::Subscription updates_;
};
