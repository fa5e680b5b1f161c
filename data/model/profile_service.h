#pragma once

// Profiles, profile photos, devices and presence.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/models.h"
#include "data/model/service_records.h"
#include "data/model/service_topic.h"

#include <QList>
#include <QString>

#include <optional>

class ProfileService : public ServiceTopic {
public:
    virtual Task<UserProfile> getProfile(QString userId) = 0;  // (G)
    virtual Stream<UserProfile> watchOwnProfile() = 0;         // (-)
    virtual Task<void> setDisplayName(QString name) = 0;       // (G)
    // Sets the profile field com.ravlen.about; an empty text removes it. (G)
    virtual Task<void> setAbout(QString text) = 0;
    // A new photo, or none to remove the current one. (G)
    virtual Task<void> setAvatar(std::optional<OutgoingFile> picture) = 0;
    virtual Task<QList<QString>> profilePhotos(QString userId) = 0;       // (G)
    virtual Task<void> setMainProfilePhoto(QString photo) = 0;            // (G)
    virtual Task<void> deleteProfilePhoto(QString photo) = 0;             // (G)
    virtual Task<QList<DeviceSession>> getDevices() = 0;                  // current first (G)
    virtual Task<void> renameDevice(QString deviceId, QString name) = 0;  // trimmed (G)
    // notAllowed ("own device") for this device; true when the device is gone. (C)
    virtual Task<bool> endDevice(QString deviceId) = 0;
    // Stores the choice and reports presence again. (-)
    virtual Task<void> setPresenceSharing(bool share) = 0;
    virtual Stream<std::optional<UserPresence>> watchPresence(QString userId) = 0;  // (-)
    // Reports presence when the value changes. (-)
    virtual Task<void> setActive(bool foreground) = 0;
};
