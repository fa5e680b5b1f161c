// Sending, editing and forwarding texts, of the timeline topic (see timeline.h).

#include "data/matrix/timeline.h"

#include "data/content/message_content.h"
#include "data/matrix/classification.h"
#include "data/model/chat_extras.h"
#include "data/providers/spans.h"
#include "data/text/message_markup.h"
#include "platform/async/detach.h"
#include "platform/async/promise.h"
#include "platform/json/json.h"
#include "platform/matrix/api/rooms.h"
#include "platform/matrix/send_queue.h"
#include "platform/matrix/timeline.h"

using namespace Qt::StringLiterals;
namespace bj = boost::json;
using namespace matrix_chat_service;

namespace {

// Caps how many member ids a mention of the whole room adds to m.mentions.
constexpr int everyoneLimit = 500;

// A message the room does not know any more: the composer must not take it as sent.
ChatException chatGone() {
    return ChatException(ChatError::chatGone, u"the chat is not known"_s);
}

// Writes the reply relation, replacing any m.relates_to already in the content. A null target
// leaves the content untouched.
void addReply(bj::object& content, const matrix::EventPtr& target) {
    if (!target) return;
    content["m.relates_to"] = bj::object{{"m.in_reply_to", bj::object{{"event_id", json::toValue(target->eventId)}}}};
}

bj::array idArray(const QStringList& ids) {
    bj::array out;
    for (const auto& id : ids) out.push_back(json::toValue(id));
    return out;
}

// Queues content under the given transaction id. fill, when set, goes along to the queue and
// defaults to empty.
QCoro::Task<std::optional<QString>> queueSend(std::shared_ptr<matrix::Client> client, QString roomId, QString type,
                                              bj::object content, QString transactionId,
                                              matrix::SendQueue::Fill fill = {}) {
    auto queue = client->sendQueue(roomId);
    co_return co_await queue->send(std::move(type), std::move(content), std::move(transactionId), std::move(fill));
}

}  // namespace

namespace matrix_chat_service {

namespace {
bool isPrivateUse(QChar c) {
    // The Private Use Area of the Basic Multilingual Plane, U+E000 to U+F8FF.
    return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF;
}
}  // namespace

QHash<QChar, CustomEmoji> emojiByCharacter(const QString& text, const QList<CustomEmoji>& emoji) {
    QHash<QChar, CustomEmoji> out;
    int next = 0;
    for (const QChar c : text) {
        if (!isPrivateUse(c) || out.contains(c) || next >= emoji.size()) continue;
        out.insert(c, emoji[next++]);
    }
    return out;
}

}  // namespace matrix_chat_service

// Throws chatGone before anything is shown when the room is unknown. Otherwise it shows a local
// echo under a new transaction id at once, records a "send" span covering only the time up to that
// echo, and runs the real send under the chat guard.
QCoro::Task<void> Timelines::sendText(QString chatId, QString text, SendTextOptions options) {
    auto keep = shared_from_this();
    const auto room = core_->client->room(chatId);
    if (!room) throw chatGone();
    const qint64 start = spans::spans().now();
    const QString transactionId = matrix::SendQueue::newTransactionId();
    bj::object extra = core_->extraFor(*room);
    message_markup::MarkupInput input;
    input.emoji = emojiByCharacter(text, options.emoji);
    // Markdown is read only when the room adds no extra content.
    input.markdown = extra.empty();
    input.mentions = options.mentions;
    input.styles = options.styles;
    const MessageMarkup markup = message_markup::messageMarkup(text, input);
    // Only a reply target that is already loaded is taken here; Timelines::send fetches a missing
    // one.
    const auto replyEvent = options.replyToId ? loadedEvent(*room, *options.replyToId) : nullptr;
    // The echo carries body, formatting and reply only; mentions and extra content go into the
    // sent content alone.
    bj::object echo{{"msgtype", "m.text"}, {"body", json::toValue(markup.body)}};
    if (markup.html) {
        echo["format"] = json::toValue(message_markup::htmlFormat);
        echo["formatted_body"] = json::toValue(*markup.html);
    }
    addReply(echo, replyEvent);
    showLocalText(*room, transactionId, echo);
    spans::spans().add(u"send"_s, start, spans::spans().now() - start);
    auto work = [keep, room, chatId, transactionId, text, markup, replyEvent, options, extra]() {
        return keep->send(room, chatId, transactionId, text, markup, replyEvent, options, extra);
    };
    auto guarded = core_->guard(std::move(work), chat_guard::Options{chatId, false});
    co_await std::move(guarded);
}

namespace {

// The content of a text: the markup, the mentioned users (everybody of `members` when the text
// mentions the room), the reply and the extra content.
bj::object textContent(const MessageMarkup& markup, const matrix::EventPtr& target, const QStringList& members,
                       bj::object extra, const SendTextOptions& options, bool telegram, const QString& me) {
    // The quote object is added only with a reply target in a Telegram-bridged room. A missing
    // offset is written as 0.
    if (options.quote && target && telegram)
        extra["com.ravlen.tg_quote"] = bj::object{{"text", json::toValue(options.quote->text)},
                                                  {"offset", options.quote->offset.value_or(0)}};
    if (options.silent) extra[message_content::silentKey] = true;
    if (options.noPreview) extra[message_content::noPreviewKey] = true;
    bj::object content{{"msgtype", "m.text"}, {"body", json::toValue(markup.body)}};
    QStringList ids;
    if (markup.html) {
        content["format"] = json::toValue(message_markup::htmlFormat);
        content["formatted_body"] = json::toValue(*markup.html);
        // Mention ids are collected only for formatted text.
        ids = markup.userIds;
        // A room mention adds, after the named users, the first 500 members not already listed.
        if (markup.room)
            for (const auto& id : members.mid(0, everyoneLimit))
                if (!ids.contains(id)) ids.append(id);
    }
    // The reply target's sender is mentioned even in plain text. Example: a plain reply to @b
    // gives user_ids [@b]; a plain message with no reply gets no m.mentions at all.
    if (target && !ids.contains(target->sender)) ids.append(target->sender);
    // The sender never mentions itself.
    ids.removeAll(me);
    if (markup.html || !ids.isEmpty()) {
        bj::object mentions;
        if (!ids.isEmpty()) mentions["user_ids"] = idArray(ids);
        if (markup.html && markup.room) mentions["room"] = true;
        content["m.mentions"] = std::move(mentions);
    }
    // Extra keys overwrite content keys of the same name. The reply is added after, so the reply
    // relation replaces any m.relates_to from extra.
    for (const auto& item : extra) content[item.key()] = item.value();
    addReply(content, target);
    return content;
}

// Members whose membership state is "join". An empty state key is listed as unknownUserId.
QStringList joinedKnown(const matrix::RoomSnapshot& room) {
    QStringList members;
    for (auto it = room.members.constBegin(); it != room.members.constEnd(); ++it)
        if (json::readString(it.value()->content(), "membership").value == u"join"_s)
            members.append(it.key().isEmpty() ? unknownUserId : it.key());
    return members;
}

// What a text waits for before it can be sent as it should: its reply target and the members
// a mention of everybody names.
struct Looked {
    // The fetched reply target, or the one passed in when no fetch happened or it failed.
    matrix::EventPtr target;
    // The joined members to mention for a room mention.
    QStringList members;
};

// Starts from what was already known. A successful fetch replaces the target with its result, and
// a non-empty joined-members answer replaces the members. The promise is resolved on every path,
// so filledText's wait ends even when both lookups fail.
QCoro::Task<void> lookUp(std::shared_ptr<Core> core, matrix::RoomPtr room, std::optional<QString> replyToId,
                         bool everyone, QStringList known, matrix::EventPtr target, async::Promise<Looked> out) {
    Looked looked;
    looked.target = std::move(target);
    looked.members = std::move(known);
    try {
        if (replyToId) looked.target = co_await core->findEvent(room, *replyToId);
    } catch (...) {}
    if (everyone) {
        try {
            const auto answer = co_await matrix::api::joinedMembers(core->client->transport(), room->roomId);
            // The answer is the "joined" map itself, user id to profile.
            QStringList members;
            for (const auto& m : answer) members.append(json::toQString(m.key()));
            // Without an answer the members the room knows stand in.
            if (!members.isEmpty()) looked.members = std::move(members);
        } catch (...) {}
    }
    out.resolve(std::move(looked));
}

// Ignores the content the queue offers and rebuilds it from the lookup results with the same
// markup and options.
QCoro::Task<bj::object> filledText(async::Promise<Looked> looking, MessageMarkup markup, bj::object extra,
                                   SendTextOptions options, bool telegram, QString me) {
    const Looked looked = co_await looking;
    co_return textContent(markup, looked.target, looked.members, std::move(extra), options, telegram, me);
}

}  // namespace

QCoro::Task<void> Timelines::send(matrix::RoomPtr room, QString chatId, QString transactionId, QString,
                                  MessageMarkup markup, matrix::EventPtr replyEvent, SendTextOptions options,
                                  bj::object extra) {
    auto keep = shared_from_this();
    try {
        const QString me = core_->client->userId();
        const auto bridge = bridgeRoom(*room);
        const bool telegram = bridge && bridge->network == ChatNetwork::telegram;
        // A room-wide mention counts only for formatted text whose markup mentions the room.
        const bool everyone = markup.html && markup.room;
        // A fetch is needed only for a reply id whose event was not loaded.
        const bool fetchTarget = options.replyToId && !replyEvent;
        const QStringList known = everyone ? joinedKnown(*room) : QStringList();
        // Queued (and stored) at once with what is known, so that it keeps its place before the
        // messages sent after it; what must be fetched first fills it in at its turn.
        bj::object content = textContent(markup, replyEvent, known, extra, options, telegram, me);
        matrix::SendQueue::Fill fill;
        // fill is set only when something must be looked up. lookUp runs detached, alongside the
        // wait for the queue's turn.
        if (everyone || fetchTarget) {
            async::Promise<Looked> looking;
            // With the target already loaded no id is passed, so lookUp keeps replyEvent.
            const std::optional<QString> asked = fetchTarget ? options.replyToId : std::nullopt;
            async::detach(lookUp(core_, room, asked, everyone, known, replyEvent, looking));
            fill = [looking, markup, extra, options, telegram, me](bj::object) {
                return filledText(looking, markup, extra, options, telegram, me);
            };
        }
        auto client = core_->client;
        auto operation = [client, roomId = room->roomId, content, transactionId, fill]() {
            return queueSend(client, roomId, u"m.room.message"_s, content, transactionId, fill);
        };
        auto sent = core_->send(room, transactionId, std::move(operation));
        co_await std::move(sent);
    } catch (...) {
        dropLocalText(chatId, transactionId);
        throw;
    }
    dropLocalText(chatId, transactionId);
}

QCoro::Task<void> Timelines::editText(QString chatId, QString eventId, QString text, QList<StyleRange> styles,
                                      EditTextOptions options) {
    auto keep = shared_from_this();
    // Everything, including the room lookup, runs under the chat guard. Unlike sendText, no local
    // echo is shown, and mentions come from the markup only, with no reply sender added.
    auto work = [keep, chatId, eventId, text, styles, options]() -> QCoro::Task<void> {
        const auto room = keep->core_->client->room(chatId);
        if (!room) throw chatGone();
        const QString transactionId = matrix::SendQueue::newTransactionId();
        message_markup::MarkupInput input;
        input.markdown = keep->core_->extraFor(*room).empty();
        input.styles = styles;
        // The edit keeps the mentions and custom emoji the composer kept for it.
        input.emoji = emojiByCharacter(text, options.emoji);
        input.mentions = options.mentions;
        const MessageMarkup markup = message_markup::messageMarkup(text, input);
        bj::object inner{{"msgtype", "m.text"}, {"body", json::toValue(markup.body)}};
        if (markup.html) {
            inner["format"] = json::toValue(message_markup::htmlFormat);
            inner["formatted_body"] = json::toValue(*markup.html);
        }
        if (!markup.userIds.isEmpty() || markup.room) {
            bj::object mentioned;
            if (!markup.userIds.isEmpty()) mentioned["user_ids"] = idArray(markup.userIds);
            if (markup.room) mentioned["room"] = true;
            inner["m.mentions"] = std::move(mentioned);
        }
        // The outer content is a copy of the new content, m.mentions included, with "* " before
        // body and formatted body. Example: "hello" gives body "* hello" and m.new_content.body
        // "hello".
        bj::object content = inner;
        content["body"] = json::toValue(u"* "_s + markup.body);
        if (markup.html) content["formatted_body"] = json::toValue(u"* "_s + *markup.html);
        content["m.new_content"] = std::move(inner);
        // The replace relation points at the edited event.
        content["m.relates_to"] = bj::object{{"rel_type", "m.replace"}, {"event_id", json::toValue(eventId)}};
        auto client = keep->core_->client;
        auto operation = [client, roomId = room->roomId, content, transactionId]() {
            return queueSend(client, roomId, u"m.room.message"_s, content, transactionId);
        };
        auto sent = keep->core_->send(room, transactionId, std::move(operation));
        co_await std::move(sent);
    };
    auto guarded = core_->guard(std::move(work), chat_guard::Options{chatId, false});
    co_await std::move(guarded);
}

QCoro::Task<void> Timelines::forwardMessage(QString sourceChatId, QString messageId, QString targetChatId) {
    auto keep = shared_from_this();
    const auto source = core_->client->room(sourceChatId);
    const auto target = core_->client->room(targetChatId);
    if (!source || !target) throw chatGone();
    // The message is searched in the source room, which may need a server fetch.
    const auto event = co_await core_->findEvent(source, messageId);
    if (!event) throw ChatException(ChatError::unknown, u"forward: no such message"_s);
    // The shown form (for an edited message, its edited content) is what is forwarded. With no
    // open timeline for the source, the value is empty and get() passes null.
    const auto shownEvent = reader_.shown(event, core_->openTimelines.value(sourceChatId).get());
    // Only messages and stickers can be forwarded.
    if (shownEvent->type != u"m.room.message"_s && shownEvent->type != u"m.sticker"_s)
        throw ChatException(ChatError::unknown, u"forward: not a message"_s);
    bj::object content = message_content::forwardContent(shownEvent->content(), shownEvent->sender,
                                                         core_->nameOf(*source, shownEvent->sender));
    // Strips relations, edit content, mentions and client-specific keys, so the copy stands alone
    // in the target chat.
    for (const char* key :
         {"m.relates_to", "m.new_content", "m.mentions", "com.ravlen.client", "com.ravlen.agent.command"})
        content.erase(key);
    // Extra content of the target room overwrites keys of the same name.
    for (const auto& item : core_->extraFor(*target)) content[item.key()] = item.value();
    // The reply check reads the found event, not its shown form. A reply is sent as the plain text
    // of its shown form, with its formatting dropped.
    if (event->relation && !event->relation->inReplyTo.isEmpty()) {
        content["body"] = json::toValue(text(*shownEvent));
        content.erase("format");
        content.erase("formatted_body");
    }
    // For Telegram-bridged targets the content is reshaped last, after every other change.
    if (const auto bridge = bridgeRoom(*target); bridge && bridge->network == ChatNetwork::telegram)
        content = upload_limits::asTelegramTakes(content);
    const QString transactionId = matrix::SendQueue::newTransactionId();
    auto client = core_->client;
    // The type of the shown event is kept, so a sticker stays a sticker.
    auto operation = [client, roomId = target->roomId, type = shownEvent->type, content, transactionId]() {
        return queueSend(client, roomId, type, content, transactionId);
    };
    auto sent = core_->send(target, transactionId, std::move(operation));
    co_await std::move(sent);
}
