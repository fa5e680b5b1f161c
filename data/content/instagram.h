#pragma once

// Reading the service lines of Instagram portals, and recognising reel links that
// the bridge has not fetched yet.

#include "data/model/telegram_records.h"

#include <QRegularExpression>
#include <boost/json/fwd.hpp>
#include <optional>

namespace instagram {

// The line of a shown event content, with the network instagram; none for an ordinary message.
std::optional<TelegramService> instagramServiceOf(const boost::json::object& content);

// An https link to a reel on Instagram's site, from the link's first character.
const QRegularExpression& reelLink();

// The content of an image message is a reel link the bridge has not resolved yet.
bool unresolvedReelOf(const boost::json::object& content);

}  // namespace instagram
