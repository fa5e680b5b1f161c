#pragma once

// The two rules that make a person or chat without a picture recognisable: the letters
// shown in the placeholder and the colour index (0..6) that placeholder avatars,
// notification avatars and sender names share.

#include "data/model/chat_enums.h"

#include <QString>

#include <optional>

namespace avatar {

// "?" when nothing is left of the name; else two letters: the first of the first two
// pieces, or the first two of the first piece for one piece or a user id ("@...").
QString initialsOf(const QString& name);

// The UTF-16 units folded as h = (h·31 + unit) mod 2³¹, then h mod 7; 0 for "".
int avatarColorIndex(const QString& id);

}  // namespace avatar

// How the notification system describes the avatar of an alert.
struct NotificationAvatar {
    bool saved = false;
    QString id;
    QString name;
    std::optional<QString> picture;
    ChatNetwork network = ChatNetwork::ravlen;

    bool operator==(const NotificationAvatar&) const = default;
    // "saved", or id|name|picture with "null" for no picture.
    QString toString() const;
};

size_t qHash(const NotificationAvatar& avatar, size_t seed = 0);
