#pragma once

// Small facts about a chat that the chat service reads from content and account data:
// when its history was cleared, how a photo must be sent into Telegram, which name
// the client gives its device, and who may add the user to groups.

#include <QString>

#include <boost/json/fwd.hpp>

#include <optional>

namespace cleared_history {

// The clear time in ms from the room account data com.ravlen.cleared; 0 for none.
// Events at or before it are hidden.
qint64 clearedTsOf(const boost::json::object* content);

}  // namespace cleared_history

namespace upload_limits {

// Telegram takes photos above 10 MiB only as files.
inline constexpr qint64 telegramPhotoLimit = 10485760;

// The content with msgtype m.file for an m.image whose info.size is above the limit, else unchanged.
boost::json::object asTelegramTakes(const boost::json::object& content);

}  // namespace upload_limits

namespace device_name {

// The app and the platform it runs on, as the device list shows it.
#ifdef Q_OS_WIN
inline const QString ownDeviceName = QStringLiteral("Nolm by Ravlen Windows");
#else
inline const QString ownDeviceName = QStringLiteral("Nolm by Ravlen Linux");
#endif

// The name to give this device, or nothing to leave a name the user chose.
std::optional<QString> deviceNameToSet(const std::optional<QString>& current);

}  // namespace device_name

// Who may add the user to groups.
enum class GroupInvites { everybody, contacts, nobody };

namespace group_invites {

QString name(GroupInvites value);

// From the account data com.ravlen.privacy; missing or unknown reads as everybody.
GroupInvites groupInvitesOf(const boost::json::object* stored);

// The content to write for the value over the stored one (kept keys, a stored "v" included),
// or nothing when the stored value already is that value.
std::optional<boost::json::object> contentToWrite(const boost::json::object* stored, GroupInvites value);

}  // namespace group_invites
