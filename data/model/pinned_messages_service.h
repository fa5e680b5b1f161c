#pragma once

// Messages pinned in a chat.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/service_topic.h"
#include "data/model/shared_media.h"

#include <QString>

class PinnedMessagesService : public ServiceTopic {
public:
    virtual Task<void> setMessagePinned(QString chatId, QString eventId, bool pinned) = 0;  // (G+)
    virtual Task<void> unpinAllMessages(QString chatId) = 0;                                // (G+)
    virtual Stream<PinnedMessages> watchPinnedMessages(QString chatId) = 0;                 // (-)
};
