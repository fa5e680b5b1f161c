#pragma once

// The rates panel of a chat.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/rates.h"
#include "data/model/service_topic.h"

#include <QString>

#include <optional>

class RatesService : public ServiceTopic {
public:
    virtual Stream<std::optional<RatesWidget>> watchRatesWidget(QString chatId) = 0;           // (-)
    virtual Task<void> refreshRatesWidget(QString chatId) = 0;                                 // (G+)
    virtual Task<RateHistory> rateHistory(QString chatId, QString coin, RateRange range) = 0;  // (G+)
};
