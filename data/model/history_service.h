#pragma once

// Shared media, incoming messages, history marks and link previews.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/models.h"
#include "data/model/service_topic.h"
#include "data/model/shared_media.h"
#include "data/text/link_preview.h"

#include <QString>

#include <optional>

class HistoryService : public ServiceTopic {
public:
    // One page; `from` none for the newest; `links` only links, else media, files and voice. (G+)
    virtual Task<SharedPage> loadShared(QString chatId, std::optional<QString> from, bool links) = 0;
    // Each new message once (broadcast). (-)
    virtual Stream<IncomingMessage> incomingMessages() = 0;
    // False when nobody is signed in or the Telegram bridge refused. (G+)
    virtual Task<bool> clearHistory(QString chatId, bool forEveryone) = 0;
    virtual Task<void> markUnread(QString chatId, bool unread) = 0;  // (G+)
    // One request per URL, the answer kept; nothing without a preview. (Q)
    virtual Task<std::optional<LinkPreview>> linkPreview(QString url) = 0;
};
