#pragma once

// Paging a chat's history backwards while its message list is open (one request per chat at
// a time, shared by every caller), the typing notice, and commands to the AI agent.

#include "data/matrix/core.h"
#include "data/model/chat_enums.h"
#include "data/model/service_records.h"
#include "platform/async/single_flight.h"

#include <QHash>
#include <QString>

#include <memory>

class History : public std::enable_shared_from_this<History> {
public:
    explicit History(std::shared_ptr<Core> core);

    // Never fails: a chat without an open list answers more, a failed request failed.
    QCoro::Task<OlderMessages> loadOlder(QString chatId);
    static QCoro::Task<OlderMessages> requestOlder(std::shared_ptr<matrix::Timeline> timeline);

    // Never fails; typing on lasts 30 s at the server unless renewed.
    QCoro::Task<void> setTyping(QString chatId, bool typing);
    QCoro::Task<void> sendAgentCommand(QString chatId, AgentCommand command);

    static constexpr int pageSize = 30;

private:
    std::shared_ptr<Core> core_;
    QHash<QString, std::shared_ptr<async::SingleFlight<OlderMessages>>> older_;  // chat id -> its history request
};
