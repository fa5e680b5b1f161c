#pragma once

// The user's own groups are plain Matrix rooms: their membership and settings
// changes arrive as state events. These are turned into the same service records
// as bridged Telegram groups, so the timeline shows them with the same sentences.
// The creator's first invitations fold into the creation, and quick runs of
// invitations by one inviter merge into one line.

#include "data/model/telegram_records.h"

#include <QList>
#include <QString>

#include <boost/json/object.hpp>

#include <functional>
#include <optional>

// One state event of the timeline: confirmed, not redacted, with a state key.
struct GroupStateEvent {
    QString eventId;
    QString type;
    QString sender;
    QString stateKey;  // for membership, whose membership changed
    boost::json::object content;
    std::optional<boost::json::object> prevContent;
    qint64 time = 0;  // server time, ms since the epoch
};

// A line and the event that carries it.
struct OwnGroupLine {
    QString eventId;
    TelegramService service;

    bool operator==(const OwnGroupLine&) const = default;
};

namespace own_group_lines {

using DisplayName = std::function<QString(const QString& userId)>;

// `events` oldest first; `createdAt` from the room's creation event when known;
// `myUserId` empty when nobody is signed in; `publicNow` whether the join rule is
// "public" at present.
QList<OwnGroupLine> ownGroupLines(const QList<GroupStateEvent>& events, std::optional<qint64> createdAt,
                                  const std::optional<QString>& creatorId, const QString& myUserId,
                                  const DisplayName& displayName, bool publicNow);

}  // namespace own_group_lines
