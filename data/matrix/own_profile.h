#pragma once

// The signed-in user's own profile kept fresh and streamed, its changes and photo history, the
// presence reported to the homeserver from the show-online setting and the window state, any
// user's presence, and the account's devices. Changes of the own profile run one after another,
// each reading the fields afresh, so that two quick photo changes never lose one.

#include "data/model/models.h"
#include "data/model/service_records.h"
#include "data/matrix/core.h"
#include "data/matrix/profile_photos.h"
#include "platform/async/serial_chain.h"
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

    // ---- profile changes, photos, presence and devices -----------------------------
    QCoro::Task<UserProfile> getProfile(QString userId);
    QCoro::Task<void> setDisplayName(QString name);
    QCoro::Task<void> setAbout(QString text);
    QCoro::Task<void> setAvatar(std::optional<OutgoingFile> picture);
    QCoro::Task<void> setMainProfilePhoto(QString photo);
    QCoro::Task<void> deleteProfilePhoto(QString photo);
    QCoro::Task<QList<QString>> profilePhotos(QString userId);
    // None once (and nothing more) with sharing off or for a bridge's ghost.
    async::Stream<std::optional<UserPresence>> watchPresence(QString userId);
    QCoro::Task<void> renameDevice(QString deviceId, QString name);
    // Not guarded: the directory's failures are ChatException already.
    QCoro::Task<bool> endDevice(QString deviceId);
    static std::optional<UserPresence> presenceOf(const std::optional<matrix::PresenceRecord>& record);
    // The server's presence of the user, else the one last heard.
    QCoro::Task<std::optional<matrix::PresenceRecord>> currentPresence(QString userId);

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
    using Change = std::function<QCoro::Task<void>(QString userId)>;
    QCoro::Task<void> changeProfile(Change change);
    QCoro::Task<void> changeAndRefresh(Change change);
    QCoro::Task<QStringList> photosOf(QString userId);
    QCoro::Task<void> writePhotos(profile_photos::PhotoChange change);

    std::shared_ptr<Core> core_;
    async::StreamController<UserProfile> ownProfiles_;
    bool refreshing_ = false;
    bool again_ = false;
    std::vector<std::function<void()>> waiting_;
    async::Subscription updates_;
    async::SerialChain changes_;
};
