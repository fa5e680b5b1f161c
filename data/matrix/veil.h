#pragma once

// The hiding rule of one chat, used by every list of its messages: messages the user hid or
// deleted on this device, history up to the moment the user cleared the chat, and the
// sponsored messages the Telegram bridge posts.

#include "platform/matrix/event.h"
#include "platform/matrix/room.h"

#include <QSet>
#include <QString>

#include <optional>

struct Veil {
    QSet<QString> hiddenIds;
    qint64 clearedTs = 0;                    // ms since the epoch; 0 when never cleared
    std::optional<QString> sponsoredSender;  // the Telegram bridge bot in a Telegram chat

    bool operator==(const Veil&) const = default;

    // At or before the clearing.
    bool before(const matrix::Event& event) const;
    // A sponsored message of the bridge bot.
    bool isAd(const matrix::Event& event) const;
    // Hidden by id (also by the transaction id it was sent under), cleared, or an ad.
    bool hides(const matrix::Event& event) const;
};

namespace matrix_chat_service {

// The text ids of com.ravlen.hidden_messages.
QSet<QString> hiddenIn(const matrix::RoomSnapshot& room);
Veil veilOf(const matrix::RoomSnapshot& room, const QSet<QString>& deletedHere);

}  // namespace matrix_chat_service
