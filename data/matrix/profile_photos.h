#pragma once

// The own photo history kept in the profile field com.ravlen.photos (mxc addresses, newest
// first, at most 20, the current avatar first), and how each photo change rewrites it. Pure
// rules; OwnProfile reads and writes the fields.

#include <QString>
#include <QStringList>

#include <boost/json/fwd.hpp>

#include <optional>

namespace profile_photos {

inline constexpr qsizetype limit = 20;
inline const QString avatarField = QStringLiteral("avatar_url");
inline const QString photosField = QStringLiteral("com.ravlen.photos");
inline const QString aboutField = QStringLiteral("com.ravlen.about");

// The photo list of a user from the two fields (none: the server holds no such field). Without
// a current avatar there are no photos, whatever the history says.
QStringList photoList(const boost::json::value* avatar, const boost::json::value* history);

// What a change writes: the current photo (when it changes it; none is the empty avatar), then
// the list (an empty list deletes the field).
struct PhotoChange {
    bool setsCurrent = false;
    std::optional<QString> current;
    QStringList photos;

    bool operator==(const PhotoChange&) const = default;
};

// A new photo, or none to remove the current one.
PhotoChange withNewCurrent(const QStringList& photos, const std::optional<QString>& uploaded);
// None when the photo is not in the list: nothing to write.
std::optional<PhotoChange> withMain(const QStringList& photos, const QString& photo);
std::optional<PhotoChange> withoutPhoto(const QStringList& photos, const QString& photo);

}  // namespace profile_photos
