/*
 * Schedules messages as server-side delayed events and lists the ones waiting. Each public call
 * first checks that the chat is a plain room: bridged chats get no list, and one bridged network's
 * chats report the feature as not built. Work then runs under the core guard, and keepsDelayed is
 * asked whether the server holds delayed events. It remembers a settled answer taken from the
 * versions list or from a probe send. Text and file calls build message content, add the reply
 * relation and the room's extra fields, and send it with a delay computed from the requested time.
 * Files are uploaded first, within the media upload cap.
 */
#include "data/matrix/scheduled.h"

#include "data/content/message_content.h"
#include "data/matrix/classification.h"
#include "data/matrix/media.h"
#include "data/matrix/timeline.h"
#include "data/matrix/unbuilt_topics.h"
#include "platform/json/json.h"
#include "platform/matrix/api/auth.h"
#include "platform/matrix/api/delayed_events.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/send_queue.h"

#include <QFileInfo>
#include <QMimeDatabase>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace {

ChatException notScheduledHere() {
    return ChatException(ChatError::unknown, u"not scheduled here"_s);
}

// A server without delayed events would send the message at once, ignoring the delay.
ChatException noDelayedEvents() {
    return ChatException(ChatError::schedulingUnavailable, u"the homeserver holds no scheduled messages"_s);
}

// The probe: a message with a delay far beyond any server's limit into a room nobody has.
http::Request probeRequest(const matrix::api::Transport& transport, const QString& userId, const QString& txnId) {
    const QString domain = userId.contains(u':') ? userId.section(u':', 1) : QString();
    const QString roomId = u"!nolm-delay-probe:"_s + domain;
    const QStringList segments{u"_matrix"_s, u"client"_s,         u"v3"_s, u"rooms"_s, roomId,
                               u"send"_s,    u"m.room.message"_s, txnId};
    const matrix::api::Query query{{QString::fromLatin1(matrix::api::delayQueryKey), u"1000000000000000"_s}};
    return transport.jsonRequest("PUT", segments, query, bj::value(bj::object{{"msgtype", "m.text"}, {"body", ""}}));
}

// A versions answer listing the unstable delayed-event feature settles the question without a
// probe.
bool listsDelayed(const matrix::api::Versions& versions) {
    return versions.unstableFeatures.value(Scheduled::delayFeature, false);
}

message_markup::MarkupInput textInput(const QString& text, const QList<CustomEmoji>& emoji,
                                      const QList<Mention>& mentions, const QList<StyleRange>& styles, bool markdown) {
    message_markup::MarkupInput input;
    input.emoji = matrix_chat_service::emojiByCharacter(text, emoji);
    input.markdown = markdown;
    input.mentions = mentions;
    input.styles = styles;
    return input;
}

void merge(bj::object& content, const bj::object& more) {
    for (const auto& item : more) content[item.key()] = item.value();
}

// Delayed events that ScheduledMessage cannot read are dropped, and the rest are put in scheduled
// order.
QList<ScheduledMessage> scheduledOf(const QList<matrix::DelayedEvent>& events) {
    QList<ScheduledMessage> messages;
    for (const auto& event : events)
        if (auto message = ScheduledMessage::ofDelayed(event.content, event.delayMs, event.delayId,
                                                       event.runningSinceMs, event.type))
            messages.append(std::move(*message));
    return scheduled::scheduledInOrder(messages);
}

// A path that is not a regular file gives no size, which skips both the size check and the size
// field.
std::optional<qint64> sizeOnDisk(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    return info.size();
}

}  // namespace

Scheduled::Scheduled(std::shared_ptr<Core> core, std::shared_ptr<Media> media)
    : core_(std::move(core)), media_(std::move(media)) {}

// Bridged rooms give null, so scheduling here works only in rooms without a bridge.
matrix::RoomPtr Scheduled::ownRoom(const QString& chatId) const {
    const auto room = core_->client->room(chatId);
    if (!room || matrix_chat_service::bridgeRoom(*room)) return nullptr;
    return room;
}

bool Scheduled::isTelegramPortal(const QString& chatId) const {
    const auto room = core_->client->room(chatId);
    const auto bridge = room ? matrix_chat_service::bridgeRoom(*room) : std::nullopt;
    return bridge && bridge->network == ChatNetwork::telegram;
}

// Builds the reply relation that is merged into content. No reply gives an empty object, which
// merges nothing.
bj::object Scheduled::answering(const std::optional<QString>& replyTo) {
    if (!replyTo) return {};
    return bj::object{
        {"m.relates_to", bj::object{{"m.in_reply_to", bj::object{{"event_id", json::toValue(*replyTo)}}}}}};
}

// Times less than a second ahead, including past ones, are sent with a one-second delay: 400 ms
// ahead or 5 s ago both give 1000.
qint64 Scheduled::delayMsOf(const QDateTime& now, const QDateTime& time) {
    const qint64 ms = now.msecsTo(time);
    return ms < 1000 ? 1000 : ms;
}

// Maps the probe's error to an answer. Rate limiting settles nothing, the delay-too-large code
// means yes, and any other error means no.
std::optional<bool> Scheduled::probeRefusal(const QString& errcode) {
    if (errcode == u"M_LIMIT_EXCEEDED"_s) return std::nullopt;
    // A server that knows delayed events refuses the delay as too large before it looks at the room.
    return errcode == u"ORG.MATRIX.MSC4140_DELAY_TOO_LARGE"_s;
}

// ---- does the server hold delayed events ----------------------------------------------

QCoro::Task<bool> Scheduled::keepsDelayed() {
    auto keep = shared_from_this();
    // A settled answer is kept for this object's lifetime; only a rate-limited probe leaves it
    // unset, so the next call asks again.
    if (delayedMemo) co_return *delayedMemo;
    const matrix::api::Transport transport = core_->client->transport();
    try {
        const auto versions = co_await matrix::api::versions(transport);
        if (listsDelayed(versions)) {
            delayedMemo = true;
            co_return true;
        }
    } catch (...) {
        // The probe decides.
    }
    ++probes;
    try {
        // A probe the server accepts settles the answer as no.
        co_await transport.call(
            probeRequest(transport, core_->client->userId(), matrix::SendQueue::newTransactionId()));
        delayedMemo = false;
        co_return false;
    } catch (const matrix::MatrixError& e) {
        const auto settled = probeRefusal(e.errcode());
        if (!settled) co_return false;  // rate-limited: asked again next time
        delayedMemo = *settled;
        co_return *settled;
    }
}

// Lists all of the user's delayed events and keeps only those in this chat.
QCoro::Task<QList<matrix::DelayedEvent>> Scheduled::delayedOf(QString chatId) {
    auto keep = shared_from_this();
    auto listing = matrix::delayed_events::list(core_->client);
    const auto all = co_await std::move(listing);
    QList<matrix::DelayedEvent> mine;
    for (const auto& event : all)
        if (event.roomId == chatId) mine.append(event);
    co_return mine;
}

// ---- the list ------------------------------------------------------------------------------

QCoro::Task<std::optional<QList<ScheduledMessage>>> Scheduled::scheduledMessages(QString chatId) {
    // Telegram chats keep their list at the bridge: no list here.
    if (isTelegramPortal(chatId) || !ownRoom(chatId))
        return []() -> QCoro::Task<std::optional<QList<ScheduledMessage>>> { co_return std::nullopt; }();
    auto self = shared_from_this();
    auto work = [self, chatId] { return self->listOwn(chatId); };
    return core_->guard(std::move(work));
}

// A server without delayed events gives no list at all, rather than an empty one.
QCoro::Task<std::optional<QList<ScheduledMessage>>> Scheduled::listOwn(QString chatId) {
    auto keep = shared_from_this();
    auto asked = keepsDelayed();
    if (!co_await std::move(asked)) co_return std::nullopt;
    auto listing = delayedOf(chatId);
    const auto events = co_await std::move(listing);
    co_return scheduledOf(events);
}

// ---- scheduling --------------------------------------------------------------------------

QCoro::Task<QString> Scheduled::delay(matrix::RoomPtr room, bj::object content, QDateTime time) {
    auto keep = shared_from_this();
    // The delay is measured at sending time, after any upload, so the message falls due at the
    // requested time.
    const std::chrono::milliseconds wait(delayMsOf(core_->now(), time));
    // No local echo and no send queue: the server holds the message until its time.
    co_return co_await matrix::delayed_events::send(core_->client, room->roomId, u"m.room.message"_s,
                                                    std::move(content), wait);
}

// Plain text gets only msgtype and body. With HTML it also gets the format, the formatted body and
// m.mentions, whose user ids are deduplicated and never include the own user. Example: ids [me, B,
// B] give user_ids [B].
bj::object Scheduled::textContent(const MessageMarkup& markup, const QString& ownUserId) {
    bj::object content{{"msgtype", "m.text"}, {"body", json::toValue(markup.body)}};
    if (!markup.html) return content;
    content["format"] = json::toValue(message_markup::htmlFormat);
    content["formatted_body"] = json::toValue(*markup.html);
    bj::object mentions;
    bj::array ids;
    QSet<QString> seen{ownUserId};
    for (const auto& id : markup.userIds)
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.push_back(json::toValue(id));
        }
    if (!ids.empty()) mentions["user_ids"] = std::move(ids);
    if (markup.room) mentions["room"] = true;
    // m.mentions is written whenever HTML is present, even when it holds neither ids nor room.
    content["m.mentions"] = std::move(mentions);
    return content;
}

QCoro::Task<void> Scheduled::scheduleText(QString chatId, QString text, ScheduleAt at, QList<CustomEmoji> emoji,
                                          QList<Mention> mentions, std::optional<QString> replyTo,
                                          QList<StyleRange> styles) {
    // Chats of the network isTelegramPortal checks fail as not built. Other bridged chats fail
    // later in textIn as not scheduled here.
    if (isTelegramPortal(chatId)) return matrix_chat_service::notBuiltYet<void>(u"scheduleText in a Telegram chat"_s);
    auto self = shared_from_this();
    auto work = [self, chatId, text, at, emoji, mentions, replyTo, styles] {
        return self->textIn(chatId, text, at, emoji, mentions, replyTo, styles);
    };
    return core_->guard(std::move(work), chat_guard::Options{chatId});
}

QCoro::Task<void> Scheduled::textIn(QString chatId, QString text, ScheduleAt at, QList<CustomEmoji> emoji,
                                    QList<Mention> mentions, std::optional<QString> replyTo, QList<StyleRange> styles) {
    auto keep = shared_from_this();
    const auto room = ownRoom(chatId);
    // A missing time, or a room that is not plain, throws before the server is asked.
    if (!room || !at.time) throw notScheduledHere();
    auto asked = keepsDelayed();
    if (!co_await std::move(asked)) throw noDelayedEvents();
    const bj::object extra = core_->extraFor(*room);
    // Markdown is applied only when the room adds no extra fields.
    const MessageMarkup markup =
        message_markup::messageMarkup(text, textInput(text, emoji, mentions, styles, extra.empty()));
    bj::object content = textContent(markup, core_->client->userId());
    merge(content, answering(replyTo));
    // extra is merged last, so its keys override any body or reply fields of the same name.
    merge(content, extra);
    co_await delay(room, std::move(content), *at.time);
}

// The type comes from the file itself, else from the name's extension, else
// application/octet-stream. Media not sent as a file may then be mapped to a music type.
QString Scheduled::mimeOf(const OutgoingFile& file) {
    QString mime = file.mimeType.value_or(QString());
    if (mime.isEmpty()) {
        const auto type = QMimeDatabase().mimeTypeForFile(file.name, QMimeDatabase::MatchExtension);
        if (!type.isDefault()) mime = type.name();
    }
    if (mime.isEmpty()) mime = u"application/octet-stream"_s;
    if (file.asFile) return mime;
    return message_content::musicTypeOf(mime).value_or(mime);
}

bj::object Scheduled::fileContent(const OutgoingFile& file, const MessageMarkup& caption, const QString& url,
                                  std::optional<qint64> size) {
    const QString mime = mimeOf(file);
    const auto music = file.asFile ? std::nullopt : message_content::musicTypeOf(mime);
    QString msgtype = u"m.file"_s;
    // A file sent as a file is always m.file. Otherwise images, videos and music types get their
    // own msgtype, and anything else stays m.file.
    if (!file.asFile) {
        if (mime.startsWith(u"image/"_s)) msgtype = u"m.image"_s;
        else if (mime.startsWith(u"video/"_s)) msgtype = u"m.video"_s;
        else if (music) msgtype = u"m.audio"_s;
    }
    const bool captioned = !file.caption.isEmpty();
    // With a caption, the body is the caption text and the name appears only in filename.
    bj::object content{{"msgtype", json::toValue(msgtype)},
                       {"body", json::toValue(captioned ? caption.body : file.name)},
                       {"filename", json::toValue(file.name)}};
    if (captioned && caption.html) {
        content["format"] = json::toValue(message_markup::htmlFormat);
        content["formatted_body"] = json::toValue(*caption.html);
    }
    content["url"] = json::toValue(url);
    bj::object info{{"mimetype", json::toValue(mime)}};
    if (size) info["size"] = *size;
    if (file.width) info["w"] = *file.width;
    if (file.height) info["h"] = *file.height;
    if (file.duration) info["duration"] = qint64(file.duration->count());
    content["info"] = std::move(info);
    return content;
}

QCoro::Task<void> Scheduled::scheduleFile(QString chatId, OutgoingFile file, ScheduleAt at,
                                          std::optional<QString> replyTo) {
    if (isTelegramPortal(chatId)) return matrix_chat_service::notBuiltYet<void>(u"scheduleFile in a Telegram chat"_s);
    auto self = shared_from_this();
    auto work = [self, chatId, file, at, replyTo] { return self->fileIn(chatId, file, at, replyTo); };
    return core_->guard(std::move(work), chat_guard::Options{chatId});
}

QCoro::Task<void> Scheduled::fileIn(QString chatId, OutgoingFile file, ScheduleAt at, std::optional<QString> replyTo) {
    auto keep = shared_from_this();
    const auto room = ownRoom(chatId);
    if (!room || !at.time) throw notScheduledHere();
    auto asked = keepsDelayed();
    if (!co_await std::move(asked)) throw noDelayedEvents();
    const QString mime = mimeOf(file);
    auto capAsked = media_->uploadCap();
    // The cap is fetched before the size check and also bounds the upload itself.
    const qint64 cap = co_await std::move(capAsked);
    const auto size = sizeOnDisk(file.path);
    // An unknown size skips this check.
    if (size && *size > cap)
        throw ChatException(ChatError::fileTooLarge,
                            u"the file has %1 bytes, at most %2 can be sent"_s.arg(*size).arg(cap));
    auto uploading = media_->uploadWhole(matrix::SendQueue::newTransactionId(), file.path, mime, file.name, cap,
                                         [] { return false; });
    const QString url = co_await std::move(uploading);
    const MessageMarkup caption = message_markup::messageMarkup(file.caption);
    // The size field uses the size read from disk and is absent when that could not be read.
    bj::object content = fileContent(file, caption, url, size);
    merge(content, answering(replyTo));
    merge(content, core_->extraFor(*room));
    co_await delay(room, std::move(content), *at.time);
}
