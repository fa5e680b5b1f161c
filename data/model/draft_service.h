#pragma once

// The drafts of every chat.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/drafts.h"
#include "data/model/service_topic.h"

#include <QMap>
#include <QString>

class DraftService : public ServiceTopic {
public:
    virtual Stream<QMap<QString, ChatDraft>> watchDrafts() = 0;  // (-)
    // Stores the draft in the room account data; a Telegram chat's bridge also gets it,
    // its failures ignored; unknown for an unknown chat or nobody signed in. (G)
    virtual Task<void> setDraft(QString chatId, ChatDraft draft) = 0;
};
