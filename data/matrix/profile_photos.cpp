/*
 * Builds and rewrites the user's own photo list as pure functions over QStringList. photoList
 * reads the list from the avatar and history JSON values, and each change function returns the
 * PhotoChange the caller writes. Every result is cut to limit entries, and whenever a photo is
 * placed first, any other copies of it are removed.
 */
#include "data/matrix/profile_photos.h"

#include "platform/json/json.h"

#include <boost/json/value.hpp>

namespace profile_photos {

namespace {

std::optional<QString> mxcText(const boost::json::value& value) {
    if (!value.is_string()) return std::nullopt;
    const QString text = json::toQString(value.get_string());
    if (!text.startsWith(u"mxc://")) return std::nullopt;
    return text;
}

QStringList without(QStringList photos, const QString& photo) {
    photos.removeAll(photo);
    return photos;
}

}  // namespace

QStringList photoList(const boost::json::value* avatar, const boost::json::value* history) {
    const auto current = avatar ? mxcText(*avatar) : std::nullopt;
    if (!current) return {};
    QStringList photos{*current};
    if (history && history->is_array())
        for (const auto& element : history->get_array())
            if (const auto photo = mxcText(element); photo && *photo != *current) photos.append(*photo);
    // Example: current A with history [A, B, C] gives [A, B, C], because the history's copy of A
    // is skipped. Only after that is the list cut to limit.
    return photos.mid(0, limit);
}

PhotoChange withNewCurrent(const QStringList& photos, const std::optional<QString>& uploaded) {
    PhotoChange change;
    change.setsCurrent = true;
    if (uploaded) {
        change.photos = QStringList{*uploaded} + without(photos, *uploaded);
    } else {
        // Removing the current photo promotes the next one: [A, B, C] becomes [B, C] with B
        // current. From [A] the list becomes empty and current stays none, which clears the
        // avatar.
        change.photos = photos.mid(1);
    }
    change.photos = change.photos.mid(0, limit);
    if (!change.photos.isEmpty()) change.current = change.photos.first();
    return change;
}

std::optional<PhotoChange> withMain(const QStringList& photos, const QString& photo) {
    if (!photos.contains(photo)) return std::nullopt;
    return PhotoChange{true, photo, (QStringList{photo} + without(photos, photo)).mid(0, limit)};
}

std::optional<PhotoChange> withoutPhoto(const QStringList& photos, const QString& photo) {
    if (!photos.contains(photo)) return std::nullopt;
    PhotoChange change;
    change.photos = without(photos, photo).mid(0, limit);
    // Only removing the first entry changes the avatar. Removing B from [A, B] leaves setsCurrent
    // false and current unset.
    change.setsCurrent = photos.first() == photo;
    if (change.setsCurrent && !change.photos.isEmpty()) change.current = change.photos.first();
    return change;
}

}  // namespace profile_photos
