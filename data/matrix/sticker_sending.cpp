/*
 * Builds the Matrix content for stickers and GIFs and sends it. stickerContent chooses what goes
 * as the url: the sticker's own file, its animated WebP, or its thumbnail as a still. gifContent
 * and gifLinkFormat make a GIF into a text message, and the link is added for Telegram chats.
 * sendSticker and sendGif run under the core's guard for the chat. sendContent then adds the
 * room's extra content and any reply relation. It hands the send to core_->send with a fresh
 * transaction id, and the operation behind it goes through the client's send queue for the room.
 */
#include "data/matrix/sticker_sending.h"

#include "data/content/message_content.h"
#include "data/matrix/classification.h"
#include "data/matrix/stickers.h"
#include "platform/json/json.h"
#include "platform/matrix/send_queue.h"

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace matrix_chat_service {

std::optional<std::pair<int, int>> stickerDisplaySize(std::optional<int> width, std::optional<int> height) {
    if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    const qint64 longer = std::max(*width, *height);
    // Rounded to the nearest, halves up, in integers.
    const auto scaled = [longer](qint64 side) { return int((2 * side * 256 + longer) / (2 * longer)); };
    return std::pair{scaled(*width), scaled(*height)};
}

namespace {

// The w and h keys are written only when both sides are above 0, and never one without the other.
void putSize(bj::object& info, std::optional<int> width, std::optional<int> height) {
    if (const auto size = stickerDisplaySize(width, height)) {
        info["w"] = size->first;
        info["h"] = size->second;
    }
}

// Only the fields that are set are copied; the mxc itself is not part of the info.
bj::object fileInfo(const MediaFile& file) {
    bj::object info;
    if (file.mimetype) info["mimetype"] = json::toValue(*file.mimetype);
    if (file.w) info["w"] = *file.w;
    if (file.h) info["h"] = *file.h;
    if (file.size) info["size"] = *file.size;
    return info;
}

}  // namespace

bj::object stickerContent(const Sticker& sticker, std::optional<ChatNetwork> network) {
    // A static sticker's thumbnail is never used, either as the still or as thumbnail_url.
    const bool thumbnailCounts = sticker.kind != StickerKind::static_ && sticker.thumbnail.has_value();
    const bool stillNetwork = network == ChatNetwork::whatsapp || network == ChatNetwork::instagram;
    // Those bridges turn animations into nothing useful, so a still goes instead.
    const bool still = stillNetwork && thumbnailCounts &&
                       (sticker.kind == StickerKind::animated ||
                        (sticker.kind == StickerKind::video &&
                         (network == ChatNetwork::instagram || !sticker.animated_webp.has_value())));
    bj::object content;
    content["body"] = json::toValue(sticker.emoji.isEmpty() ? u"Sticker"_s : sticker.emoji);
    bj::object info;
    std::optional<QString> original;
    if (still) {
        const MediaFile& thumbnail = *sticker.thumbnail;
        content["url"] = json::toValue(thumbnail.mxc);
        info["mimetype"] = json::toValue(thumbnail.mimetype.value_or(u"image/webp"_s));
        // For each side, the thumbnail's own dimension is used when it is set, and otherwise the
        // sticker's. The mimetype falls back to image/webp.
        putSize(info, thumbnail.w ? thumbnail.w : sticker.w, thumbnail.h ? thumbnail.h : sticker.h);
        if (thumbnail.size) info["size"] = *thumbnail.size;
        // The sticker's own mxc is carried in the pack reference whenever a different file is sent
        // as the url.
        original = sticker.mxc;
    } else {
        // The WebP is used only for a video sticker that has one. Its displayed size still comes
        // from the sticker's w and h, while its byte size comes from the WebP.
        const MediaFile* webp =
            sticker.kind == StickerKind::video && sticker.animated_webp ? &*sticker.animated_webp : nullptr;
        content["url"] = json::toValue(webp ? webp->mxc : sticker.mxc);
        if (webp) info["mimetype"] = "image/webp";
        else if (sticker.mimetype) info["mimetype"] = json::toValue(*sticker.mimetype);
        putSize(info, sticker.w, sticker.h);
        if (const auto size = webp ? webp->size : sticker.size) info["size"] = *size;
        if (thumbnailCounts) {
            info["thumbnail_url"] = json::toValue(sticker.thumbnail->mxc);
            info["thumbnail_info"] = fileInfo(*sticker.thumbnail);
        }
        if (webp) original = sticker.mxc;
    }
    content["info"] = std::move(info);
    // The pack reference is added only for a sticker with a pack name.
    if (!sticker.pack.isEmpty())
        content[message_content::stickerKey] = message_content::stickerRefContent(sticker, original);
    return content;
}

bj::object gifContent(const WebGif& gif) {
    bj::object content;
    content["msgtype"] = "m.text";
    // The body is the MP4 address as plain text, and gifKey carries the full GIF description.
    content["body"] = json::toValue(gif.mp4.url.toString());
    content[message_content::gifKey] = message_content::webGifContent(gif);
    return content;
}

std::optional<bj::object> gifLinkFormat(const WebGif& gif) {
    // Anything else in an href (javascript:, data:, file:) would act when the link is opened.
    const QString scheme = gif.mp4.url.scheme().toLower();
    if (!gif.mp4.url.isValid() || (scheme != u"http"_s && scheme != u"https"_s)) return std::nullopt;
    QString address = gif.mp4.url.toString();
    // The ampersand is replaced first; otherwise the ampersands added by the later replacements
    // would be escaped a second time, giving &amp;lt; for example.
    address.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s).replace(u'"', u"&quot;"_s);
    return bj::object{{"format", "org.matrix.custom.html"},
                      {"formatted_body", json::toValue(u"<a href=\""_s + address + u"\">GIF</a>"_s)}};
}

}  // namespace matrix_chat_service

namespace {

QCoro::Task<std::optional<QString>> queueSend(std::shared_ptr<matrix::Client> client, QString roomId, QString type,
                                              bj::object content, QString transactionId) {
    auto queue = client->sendQueue(roomId);
    co_return co_await queue->send(std::move(type), std::move(content), std::move(transactionId));
}

}  // namespace

// The room is looked up inside the guard, and a chat with no room ends quietly without an error.
QCoro::Task<void> Stickers::sendSticker(QString chatId, Sticker sticker, std::optional<QString> replyTo) {
    auto self = shared_from_this();
    auto work = [self, chatId, sticker, replyTo]() -> QCoro::Task<void> {
        const auto room = self->core_->client->room(chatId);
        if (!room) co_return;
        const auto bridge = matrix_chat_service::bridgeRoom(*room);
        auto content =
            matrix_chat_service::stickerContent(sticker, bridge ? std::optional(bridge->network) : std::nullopt);
        auto sending = self->sendContent(room, u"m.sticker"_s, std::move(content), replyTo);
        co_await std::move(sending);
    };
    auto guarded = core_->guard(std::move(work), chat_guard::Options{chatId});
    co_await std::move(guarded);
}

QCoro::Task<void> Stickers::sendGif(QString chatId, WebGif gif, std::optional<QString> replyTo) {
    auto self = shared_from_this();
    auto work = [self, chatId, gif, replyTo]() -> QCoro::Task<void> {
        const auto room = self->core_->client->room(chatId);
        if (!room) co_return;
        const auto link = matrix_chat_service::gifLinkFormat(gif);
        // The address is checked for every room, even though the link is only used for Telegram
        // chats.
        if (!link) throw ChatException(ChatError::unknown, u"sendGif: the GIF's address is not a web address"_s);
        auto content = matrix_chat_service::gifContent(gif);
        const auto bridge = matrix_chat_service::bridgeRoom(*room);
        if (bridge && bridge->network == ChatNetwork::telegram)
            for (const auto& [key, value] : *link) content[key] = value;
        auto sending = self->sendContent(room, u"m.room.message"_s, std::move(content), replyTo);
        co_await std::move(sending);
    };
    auto guarded = core_->guard(std::move(work), chat_guard::Options{chatId});
    co_await std::move(guarded);
}

QCoro::Task<void> Stickers::sendContent(matrix::RoomPtr room, QString type, bj::object content,
                                        std::optional<QString> replyTo) {
    auto self = shared_from_this();
    matrix::EventPtr target;
    if (replyTo) {
        // A reply target that cannot be found is dropped; the message still goes.
        auto finding = core_->findEvent(room, *replyTo);
        target = co_await std::move(finding);
    }
    // The room's extras are merged before m.relates_to is set, so a reply relation replaces any
    // m.relates_to coming from the extras.
    for (const auto& [key, value] : core_->extraFor(*room)) content[key] = value;
    if (target)
        content["m.relates_to"] =
            bj::object{{"m.in_reply_to", bj::object{{"event_id", json::toValue(target->eventId)}}}};
    // A single id is made and passed both to core_->send and, through the operation, to the send
    // queue.
    const QString transactionId = matrix::SendQueue::newTransactionId();
    auto client = core_->client;
    auto operation = [client, roomId = room->roomId, type, content, transactionId]() {
        return queueSend(client, roomId, type, content, transactionId);
    };
    auto sent = core_->send(room, transactionId, std::move(operation));
    co_await std::move(sent);
}
