/*
 * Reads and derives small per-chat and per-account settings from JSON content: the cleared-history
 * time, the message type a large photo needs for Telegram, the name to give this device, and the
 * group-invite privacy value together with the content to store for it.
 */
#include "data/model/chat_extras.h"

#include "platform/json/json.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace cleared_history {

// ts must be a positive, finite number and is rounded to the nearest ms, so 1500.6 gives 1501.
// Missing content, a non-number, 0, negatives and NaN all give 0, since !(x > 0) is also true for
// NaN.
qint64 clearedTsOf(const boost::json::object* content) {
    if (!content) return 0;
    const auto ts = json::readDouble(*content, "ts");
    if (!ts.ok() || !(*ts.value > 0) || !std::isfinite(*ts.value)) return 0;
    return static_cast<qint64>(std::llround(*ts.value));
}

}  // namespace cleared_history

namespace upload_limits {

boost::json::object asTelegramTakes(const boost::json::object& content) {
    if (json::readString(content, "msgtype").value != u"m.image"_s) return content;
    const auto* info = json::readObject(content, "info");
    if (!info) return content;
    const auto size = json::readDouble(*info, "size");
    // The test is strictly above the limit: a size of exactly 10485760 stays m.image, and a
    // missing or non-numeric size leaves the content unchanged.
    if (!size.ok() || !(*size.value > telegramPhotoLimit)) return content;
    // Only the copy changes; every other key, info included, is kept.
    auto copy = content;
    copy["msgtype"] = "m.file";
    return copy;
}

}  // namespace upload_limits

namespace device_name {

// The name is trimmed first. An empty name or one from clientNames is replaced by ownDeviceName; a
// name already equal to it needs no change, and any other name is the user's and is kept.
std::optional<QString> deviceNameToSet(const std::optional<QString>& current) {
    const QString name = current.value_or(QString()).trimmed();
    if (name == ownDeviceName) return std::nullopt;
    static const QStringList clientNames = {
        u"Ravlen Chat Android"_s,  u"Ravlen Chat Windows"_s,    u"Ravlen Chat Mac"_s,
        u"Ravlen Chat iOS"_s,      u"Nolm by Ravlen Android"_s, u"Nolm by Ravlen Windows"_s,
        u"Nolm by Ravlen Linux"_s, u"Nolm by Ravlen Mac"_s,     u"Nolm by Ravlen iOS"_s,
    };
    if (name.isEmpty() || clientNames.contains(name)) return ownDeviceName;
    return std::nullopt;
}

}  // namespace device_name

namespace group_invites {

QString name(GroupInvites value) {
    switch (value) {
    case GroupInvites::everybody: return u"everybody"_s;
    case GroupInvites::contacts: return u"contacts"_s;
    case GroupInvites::nobody: return u"nobody"_s;
    }
    return u"everybody"_s;
}

GroupInvites groupInvitesOf(const boost::json::object* stored) {
    // No stored object, or an unknown group_invites value, reads as everybody.
    if (!stored) return GroupInvites::everybody;
    const auto stored_name = json::readString(*stored, "group_invites");
    for (auto value : {GroupInvites::everybody, GroupInvites::contacts, GroupInvites::nobody}) {
        if (stored_name.value == name(value)) return value;
    }
    return GroupInvites::everybody;
}

std::optional<boost::json::object> contentToWrite(const boost::json::object* stored, GroupInvites value) {
    // An empty content is always written, so the choice is kept even when it is the default.
    if (stored && !stored->empty() && groupInvitesOf(stored) == value) return std::nullopt;
    // Starts from v:1, then copies every stored key, so a stored v overwrites it; group_invites is
    // set last.
    boost::json::object content{{"v", 1}};
    if (stored)
        for (const auto& entry : *stored) content[entry.key()] = entry.value();
    content["group_invites"] = json::fromQString(name(value));
    return content;
}

}  // namespace group_invites
