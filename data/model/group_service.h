#pragma once

// Groups of the own network, a chat's members, name, picture and mute.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/models.h"
#include "data/model/service_records.h"
#include "data/model/service_topic.h"

#include <QList>
#include <QString>

#include <optional>

class GroupService : public ServiceTopic {
public:
    // A group of the own network with the members invited; the name is trimmed. (G)
    virtual Task<QString> createGroup(std::optional<OutgoingFile> picture, QList<QString> memberIds, QString name) = 0;
    virtual Task<void> addMember(QString chatId, QString userId) = 0;            // (G+)
    virtual Task<void> removeMember(QString chatId, QString userId) = 0;         // (G+)
    virtual Task<void> leaveChat(QString chatId) = 0;                            // (G+)
    virtual Task<void> renameChat(QString chatId, QString name) = 0;             // trimmed (G+)
    virtual Task<void> setChatAvatar(QString chatId, OutgoingFile picture) = 0;  // (G+)
    virtual Task<void> setMuted(QString chatId, bool muted) = 0;                 // a forum's topics follow (G)
    virtual Task<void> muteFor(QString chatId, Duration duration) = 0;           // until now plus the duration (G)
    // Nothing when the chat is not joined. (-)
    virtual Stream<std::optional<ChatDetails>> watchChatDetails(QString chatId) = 0;
    // Asks the bridge to delete the Telegram chat, then leaves and forgets it; chatGone is success. (G+)
    virtual Task<void> deleteTelegramChat(QString chatId, bool forEveryone) = 0;
    virtual ServiceMemory memory() = 0;  // (-)
    // Lets go of every chat's members that no screen holds. (-)
    virtual void trimMemory() = 0;
};
