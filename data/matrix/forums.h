#pragma once

// The index of Telegram forums: a forum reaches the homeserver as one space room (topic -1 of
// its channel portal) plus one room per topic. Topic rooms of a channel whose space is not
// joined stay ordinary chats. Holds room ids: the snapshots are looked up when used.

#include "platform/matrix/room.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

struct Forums {
    QHash<qint64, QString> spacesByChannel;
    QHash<QString, QStringList> topicsBySpace;  // in the order of the joined rooms
    QHash<QString, QString> spaceOfTopic;

    static Forums of(const QList<matrix::RoomPtr>& rooms);
    // The forum space of a topic room, or none.
    std::optional<QString> forumOf(const QString& roomId) const;
    QStringList topicsOf(const QString& spaceId) const { return topicsBySpace.value(spaceId); }
    // A space is listed as a chat when it has topics or is the space of a channel.
    bool listsSpace(const QString& spaceId) const;
};
