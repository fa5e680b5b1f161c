#pragma once

// Reading the service lines of WhatsApp portals: the message events the bridge
// writes for things that are not ordinary messages (view-once media, pins, albums,
// failed media, calls, disappearing-message timers, polls and more).

#include "data/model/telegram_records.h"

#include <QString>
#include <boost/json/fwd.hpp>
#include <optional>

namespace whatsapp {

// The line of a shown event content, with the network whatsapp; none for an ordinary message.
std::optional<TelegramService> whatsappServiceOf(const boost::json::object& content, bool isDirect = true);

// The kind of a lost attachment from the bridge's description of it ("video message", ...).
std::optional<TelegramMedia> failedMedia(const QString& description);

}  // namespace whatsapp
