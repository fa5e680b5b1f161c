#pragma once

// Telegram calls coming in and the peers they can go to.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/service_records.h"
#include "data/model/service_topic.h"

#include <QString>

#include <optional>

class TelegramCallService : public ServiceTopic {
public:
    // Incoming Telegram calls (broadcast), created on first use. (-)
    virtual Stream<TelegramCallRing> telegramCallRings() = 0;
    // The peer of a joined Telegram direct chat; nothing for other chats, the own
    // account and Telegram's service account. (-)
    virtual std::optional<TelegramCallPeer> telegramCallPeer(QString chatId) = 0;
};
