#pragma once

// Reading and writing the content object of a Matrix message event: its kind,
// plain body without the reply quote, caption and HTML body, the forward header
// a bridge writes, album marks, web GIFs, sticker references, what a
// notification announces, and our own content keys ("com.ravlen.*").
//
// Every reader takes the content as a JSON object, never fails, and treats a key
// whose value has the wrong JSON type (or is null) as absent.

#include "data/model/chat_enums.h"
#include "data/model/models.h"
#include "data/model/stickers.h"

#include <QString>

#include <boost/json/object.hpp>

#include <functional>
#include <optional>

namespace message_content {

// Our own keys, at the top level of the content.
inline constexpr const char* albumKey = "com.ravlen.album";
inline constexpr const char* forwardKey = "com.ravlen.forward";
inline constexpr const char* gifKey = "com.ravlen.gif";
inline constexpr const char* stickerKey = "com.ravlen.sticker";
inline constexpr const char* contactKey = "com.ravlen.contact";
inline constexpr const char* silentKey = "com.ravlen.silent";
inline constexpr const char* noPreviewKey = "com.ravlen.no_preview";
inline constexpr const char* clientKey = "com.ravlen.client";

// The bridges that claim the room a message is in.
struct BridgedTo {
    bool instagram = false;
    bool telegram = false;
    bool whatsapp = false;

    bool any() const { return instagram || telegram || whatsapp; }
};

// Whether a content is a service event of a bridged network. The standard tests are
// the WhatsApp and Instagram readers, and for Telegram the key its service events
// are carried under until the Telegram reader exists to take its place.
using ServiceEventTest = std::function<bool(const boost::json::object&)>;
struct ServiceEvents {
    ServiceEventTest telegram;
    ServiceEventTest whatsapp;
    ServiceEventTest instagram;

    static const ServiceEvents& standard();
};

// What a message shows, decided from the event type and its content.
MessageKind messageKindOf(const QString& eventType, const boost::json::object& content, BridgedTo bridged,
                          const ServiceEvents& services = ServiceEvents::standard());
bool isRoundVideo(const boost::json::object& content);
// The kind of a video in a bridged room: video, roundVideo or gif.
MessageKind telegramVideoKind(const boost::json::object& content);
bool kindHasFile(MessageKind kind);

// The reply quote at the start of a reply's body, removed; other bodies stay whole.
QString withoutReplyQuote(const QString& body, const boost::json::object& content);

// The plain body, never empty.
QString messageBody(const QString& eventType, const boost::json::object& content);
QString textWithoutReply(const QString& eventType, const boost::json::object& content);
// The caption of a file message, or empty.
QString captionOf(const boost::json::object& content);
// The HTML body of a text message.
std::optional<QString> formattedHtmlOf(const boost::json::object& content);
// The HTML caption of a file message.
std::optional<QString> captionHtmlOf(const boost::json::object& content);

// A message relayed as a forward: the forwarded content and where it came from.
struct Forward {
    boost::json::object content;
    ForwardedFrom from;
};
std::optional<Forward> splitForward(const boost::json::object& content);
// The forwarded content of a bridged forward, else the content itself.
boost::json::object unforwarded(const boost::json::object& content);
std::optional<ForwardedFrom> forwardOf(const boost::json::object& content);
// The content of a forwarded copy; a message that was itself a forward keeps its first origin.
// An empty sender id is left out.
boost::json::object forwardContent(const boost::json::object& content, const QString& senderId,
                                   const QString& senderName);

std::optional<AlbumMark> albumOf(const boost::json::object& content);
// {"com.ravlen.album": {"id", "index", "count"}}
boost::json::object albumContent(const AlbumMark& mark);

std::optional<WebGif> webGifOf(const boost::json::object& content);
// The value written under "com.ravlen.gif" for a GIF being sent.
boost::json::object webGifContent(const WebGif& gif);

std::optional<StickerRef> stickerRefOf(const boost::json::object& content);
// The value written under "com.ravlen.sticker"; `original` is the mxc address of
// the sticker's own image when it is sent from another file.
boost::json::object stickerRefContent(const Sticker& sticker, const std::optional<QString>& original = std::nullopt);
// Telegram's file unique id of a sticker document id.
std::optional<QString> telegramStickerUniqueId(const QString& documentId);

bool sentSilently(const boost::json::object& content);

// The text a notification shows for the message.
QString announcedText(const QString& eventType, const boost::json::object& content, MessageKind kind);

// Whether a call invitation is for a video call.
bool callInviteIsVideo(const boost::json::object& content);

// "audio/mpeg", "audio/mp4" or nothing.
std::optional<QString> musicTypeOf(const QString& mimeType);

// A readable name from a user id: "@john_smith:server" is "John Smith".
QString localpartName(const QString& userId);

}  // namespace message_content
