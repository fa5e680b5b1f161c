#pragma once

// The enumerations that the chat records use, in their declaration order.
// Nothing stores them by position; names are given where JSON needs them.

#include <QString>

#include <optional>

// sending: not yet confirmed (also an edit being sent, or a bridged delivery pending);
// error: the homeserver did not take it; failed: the bridged network refused delivery.
enum class MessageStatus { sending, sent, read, error, failed };

enum class MessageKind {
    text,
    image,
    file,
    voice,
    audio,
    other,
    encrypted,
    sticker,
    gif,
    video,
    roundVideo,
    location,
    telegramService,
};

// The state line of the connection to the homeserver.
enum class ConnectionStatus { waitingForNetwork, connecting, updating, connected };

enum class MemberRole { owner, admin, member };

// Result of loading older history.
enum class OlderMessages { more, end, failed };

// `ravlen` is the maker's own Matrix network, the network of every chat no bridge claims.
enum class ChatNetwork { ravlen, telegram, whatsapp, instagram };

namespace chat_enums {

// "ravlen", "telegram", "whatsapp", "instagram".
QString name(ChatNetwork network);
std::optional<ChatNetwork> networkFromName(const QString& name);

}  // namespace chat_enums
