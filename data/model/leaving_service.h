#pragma once

// Chats deleted by the user and chats gone for the user.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/service_topic.h"

#include <QString>

class LeavingService : public ServiceTopic {
public:
    // Leaves and forgets the chat; chatGone is success; then forgets it on the server, unawaited. (G+)
    virtual Task<void> deleteChat(QString chatId) = 0;
    // Every chat that has gone for the user (broadcast). (-)
    virtual Stream<QString> goneChats() = 0;
};
