#pragma once

// Sending a sticker from a pack or a GIF found through the GIF service: the message content
// every reader of stickers and GIFs relies on, with the still form for networks whose bridges
// cannot carry an animation and the visible link a Telegram chat needs for a GIF.

#include "data/model/chat_enums.h"
#include "data/model/stickers.h"

#include <boost/json/object.hpp>

#include <optional>
#include <utility>

namespace matrix_chat_service {

// The longer side scaled to 256 and the other in proportion; none unless both are above 0.
std::optional<std::pair<int, int>> stickerDisplaySize(std::optional<int> width, std::optional<int> height);
// The m.sticker content, without the room's extra content.
boost::json::object stickerContent(const Sticker& sticker, std::optional<ChatNetwork> network);
// The m.room.message content of a GIF, without the room's extra content or its link.
boost::json::object gifContent(const WebGif& gif);
// "format" and "formatted_body" with a link to the MP4, for chats whose bridge shows only the
// text; none unless the address is a web address (http or https).
std::optional<boost::json::object> gifLinkFormat(const WebGif& gif);

}  // namespace matrix_chat_service
