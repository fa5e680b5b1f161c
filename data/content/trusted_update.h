#pragma once

// Reading an update announced by the maker's bot (the content key
// "com.ravlen.update" of a text message), choosing the file for a platform and the
// newest announcement. Only the bot of the maker's own server is trusted, and every
// download address must be https on the maker's chat host.

#include "data/model/update_announcement.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <boost/json/fwd.hpp>

#include <optional>

namespace update_announcement {

inline constexpr const char* contentKey = "com.ravlen.update";

// "@ravlen=bot:" + the maker's server domain.
QString makerBotId();
// The https address of the maker's chat host with an empty path.
QUrl updatePageUrl();

// None unless the sender is the maker's bot and every required field passes.
std::optional<UpdateAnnouncement> trustedUpdate(const QString& senderId, const boost::json::object& content);

// The Android package of an announcement.
UpdateFile apk(const UpdateAnnouncement& update);
// None for ios, and for a desktop platform the announcement has no file for.
std::optional<UpdateFile> fileFor(const UpdateAnnouncement& update, UpdatePlatform platform);
// The greatest build that has a file for the platform; the earlier one of equal builds.
std::optional<UpdateAnnouncement> newestUpdate(const QList<UpdateAnnouncement>& updates, UpdatePlatform platform);

}  // namespace update_announcement
