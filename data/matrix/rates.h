#pragma once

// The rates panel of a chat: the room state com.ravlen.widget.rates that the maker's rates
// account keeps, streamed while a view listens, and the requests the panel sends that account
// as room events: a refresh of the panel, and a coin's price history, whose answer comes back
// as an event of the account in a later sync. State and answers from anyone else are ignored.

#include "data/matrix/core.h"
#include "data/model/rates.h"

#include <QList>
#include <QString>

#include <boost/json/object.hpp>

#include <memory>
#include <optional>

namespace matrix_chat_service {

// The panel of the room when the rates account of the user's own server domain set it.
std::optional<RatesWidget> ratesOf(const matrix::RoomSnapshot& room, const QString& ownUserId);

// Widgets::watchRatesWidget: none while the room is unknown, then the panel on every change.
async::Stream<std::optional<RatesWidget>> watchRatesWidget(std::shared_ptr<Core> core, QString chatId);

// Widgets::refreshRatesWidget: asks the rates account to refresh the panel; nothing is awaited.
QCoro::Task<void> refreshRatesWidget(std::shared_ptr<Core> core, QString chatId);

// What one history request hears in the syncs: the rates account's history events in the chat,
// gathered from before the ask is sent, and the first whose "asked" names the ask.
struct HistoryReplies {
    QString chatId;
    QString ratesAccount;
    std::optional<QString> askId;
    QList<boost::json::object> replies;
    std::optional<boost::json::object> answer;

    // Gathers the replies of one sync; true when the answer is now known.
    bool take(const matrix::SyncUpdate& sync);
    bool look();
};

// Widgets::rateHistory: asks and waits up to `wait` for the answer (network when none comes,
// unknown when it holds no valid history).
QCoro::Task<RateHistory> rateHistory(std::shared_ptr<Core> core, QString chatId, QString coin, RateRange range,
                                     std::chrono::milliseconds wait = std::chrono::seconds(10));

}  // namespace matrix_chat_service
