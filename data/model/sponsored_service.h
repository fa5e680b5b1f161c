#pragma once

// Sponsored messages of Telegram channels.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/service_records.h"
#include "data/model/service_topic.h"

#include <QString>

#include <optional>

class SponsoredService : public ServiceTopic {
public:
    virtual Stream<std::optional<TelegramSponsored>> watchSponsored(QString chatId) = 0;  // (-)
    virtual Task<void> telegramSponsoredSeen(QString chatId, QString sponsoredId) = 0;    // once per id (Q)
    virtual Task<void> telegramSponsoredClick(QString chatId, QString sponsoredId) = 0;   // (Q)
    // Nothing for a chat that is not a Telegram channel or on failure. (Q)
    virtual Task<std::optional<SponsoredReport>> telegramSponsoredReport(QString chatId, QString sponsoredId,
                                                                         std::optional<QString> option) = 0;
};
