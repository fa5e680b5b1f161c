#pragma once

// Finding messages in one chat or in all.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/service_records.h"
#include "data/model/service_topic.h"

#include <QDateTime>
#include <QString>

#include <optional>

class MessageSearchService : public ServiceTopic {
public:
    // Empty for a query of blanks without a sender; `next` continues an earlier search. (G+)
    virtual Task<FoundMessages> searchMessages(QString chatId, QString query, std::optional<QString> senderId,
                                               std::optional<QString> next = std::nullopt) = 0;
    // Empty for a query of blanks. (G)
    virtual Task<FoundInChats> searchAllMessages(QString query, std::optional<QString> continuation) = 0;
    // The first message at or after the time. (G+)
    virtual Task<std::optional<QString>> messageSince(QString chatId, QDateTime time) = 0;
};
