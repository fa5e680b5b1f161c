#pragma once

// The emoji groups the Telegram bridge offers, read from its reply.

#include "data/model/service_records.h"

#include <QList>

#include <boost/json/fwd.hpp>

namespace emoji_groups {

// Malformed groups are dropped one by one; the first group of an icon id keeps it.
QList<EmojiGroup> emojiGroupsOf(const boost::json::value& reply);

}  // namespace emoji_groups
