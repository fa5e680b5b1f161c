#pragma once

// The rates panel of a chat: the room state com.ravlen.widget.rates that the maker's rates
// account keeps, streamed while a view listens. State from anyone else is ignored.

#include "data/matrix/core.h"
#include "data/model/rates.h"

#include <QString>

#include <memory>
#include <optional>

namespace matrix_chat_service {

// The panel of the room when the rates account of the user's own server domain set it.
std::optional<RatesWidget> ratesOf(const matrix::RoomSnapshot& room, const QString& ownUserId);

// Widgets::watchRatesWidget: none while the room is unknown, then the panel on every change.
async::Stream<std::optional<RatesWidget>> watchRatesWidget(std::shared_ptr<Core> core, QString chatId);

}  // namespace matrix_chat_service
