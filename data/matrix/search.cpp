/*
 * Finds messages through the homeserver. It offers a full-text search across joined rooms, a
 * search in one chat that can be narrowed to a sender, a backward browse of one sender's messages
 * when no text is given, and the first message at or after a date. Each public method runs its
 * private counterpart under core_->guard, with the chat id where there is one. All search paths
 * end in foundMessages, which folds edits into their originals, drops hidden and non-message
 * events, and reads the rest into ChatMessage through reader_, newest first. The server's
 * next-batch tokens are handed back as next so the caller can ask for the following page.
 */
#include "data/matrix/search.h"

#include "data/matrix/classification.h"
#include "platform/json/json.h"
#include "platform/matrix/api/rooms.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/search.h"

#include <algorithm>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace {

// A room whose m.room.create content has type m.space is a space, and its hits are left out.
bool isSpace(const matrix::RoomSnapshot& room) {
    const auto create = room.stateEvent(u"m.room.create"_s);
    return create && json::readString(create->content(), "type").value == u"m.space"_s;
}

bool isEdit(const matrix::Event& event) {
    return event.relation && event.relation->relType == u"m.replace"_s;
}

// Matches on content.body only, most recent first, at most pageLimit results; searchIn replaces
// this filter to add the room and sender.
matrix::api::RoomEventsSearch searchRequest(const QString& term) {
    matrix::api::RoomEventsSearch request;
    request.searchTerm = term;
    request.keys = {u"content.body"_s};
    request.orderBy = u"recent"_s;
    request.filter = bj::object{{"limit", Search::pageLimit}};
    return request;
}

// Limits the events fetched around a jump target to messages and stickers, the same types
// messagesOf browses.
QString contextFilter() {
    return json::writeString(bj::object{{"types", bj::array{"m.room.message", "m.sticker"}}});
}

// Strict greater-than, so stable_sort keeps the incoming order among equal times.
bool newerFirst(const ChatMessage& a, const ChatMessage& b) {
    return a.time > b.time;
}

}  // namespace

// reader_ reads *core_, so core_ must be initialised first, which C++ decides by declaration
// order.
Search::Search(std::shared_ptr<Core> core) : core_(std::move(core)), reader_(*core_) {}

// ---- across all chats ----------------------------------------------------------------------

QCoro::Task<FoundInChats> Search::searchAllMessages(QString text, std::optional<QString> pageToken) {
    auto self = shared_from_this();
    auto work = [self, text, pageToken] { return self->searchAll(text, pageToken); };
    return core_->guard(std::move(work));
}

QCoro::Task<FoundInChats> Search::searchAll(QString text, std::optional<QString> pageToken) {
    auto keep = shared_from_this();
    // Blank or whitespace-only text returns an empty result without asking the server.
    const QString term = text.trimmed();
    if (term.isEmpty()) co_return FoundInChats{};
    auto asked = matrix::search::roomEvents(core_->client, searchRequest(term), pageToken.value_or(QString()));
    const matrix::SearchPage page = co_await std::move(asked);

    // Rooms in the order they first appear, each with its events.
    QList<matrix::RoomPtr> rooms;
    QHash<QString, QList<matrix::EventPtr>> groups;
    for (const auto& result : page.results) {
        if (!result.event) continue;
        const auto room = core_->client->room(result.event->roomId);
        // Hits are dropped when their room is unknown to the client, not joined, or a space.
        if (!room || room->membership != matrix::Membership::join || isSpace(*room)) continue;
        // rooms keeps first-appearance order while groups collects each room's events; hits in A,
        // B, A give rooms [A, B], with A holding two events.
        if (!groups.contains(room->roomId)) rooms.append(room);
        groups[room->roomId].append(result.event);
    }
    FoundInChats found;
    for (const auto& room : rooms) {
        auto messages = foundMessages(room, groups.value(room->roomId));
        for (auto& message : co_await std::move(messages))
            found.entries.append(FoundInChat{room->roomId, std::move(message)});
    }
    // The final list is ordered by time across all rooms; equal times keep room order.
    std::stable_sort(found.entries.begin(), found.entries.end(),
                     [](const FoundInChat& a, const FoundInChat& b) { return newerFirst(a.message, b.message); });
    // An empty nextBatch means there is no further page, so next stays unset.
    if (!page.nextBatch.isEmpty()) found.next = page.nextBatch;
    co_return found;
}

// ---- found events as messages ------------------------------------------------------------

QCoro::Task<QList<ChatMessage>> Search::foundMessages(matrix::RoomPtr room, QList<matrix::EventPtr> events) {
    auto keep = shared_from_this();
    const auto bridge = matrix_chat_service::bridgeRoom(*room);
    const Veil veil = core_->veilOf(*room);
    // Indexes the non-edit hits by id, so an edit whose original is in the same page needs no
    // fetch.
    QHash<QString, matrix::EventPtr> originals;
    for (const auto& event : events)
        if (!isEdit(*event)) originals.insert(event->eventId, event);

    QSet<QString> taken;
    QList<ChatMessage> messages;
    for (auto event : events) {
        // An edit hit stands for its original. It is skipped when its target is empty or already
        // taken, or when the original can be found neither here nor by fetching.
        if (isEdit(*event)) {
            const QString target = event->relation->eventId;
            if (target.isEmpty() || taken.contains(target)) continue;
            event = originals.value(target);
            if (!event) {
                auto fetch = originalOf(room, target);
                event = co_await std::move(fetch);
            }
            if (!event) continue;
        }
        if (!matrix_chat_service::isMessage(*event) || veil.hides(*event)) continue;
        // taken keeps one message per original: an original and its edit in the same page yield a
        // single entry.
        if (taken.contains(event->eventId)) continue;
        taken.insert(event->eventId);
        // Each message is read with a fresh empty quote map, a no-op quote callback, read set to
        // true, and edits seeded with the bundled replacement, so it shows its latest text.
        EventReader::Inputs in;
        in.quoted = std::make_shared<QHash<QString, matrix::EventPtr>>();
        in.onQuoted = [] {};
        in.read = true;
        in.bridge = bridge;
        in.edits = QList<matrix::EventPtr>{};
        if (auto edit = bundledEdit(*event, room->roomId)) in.edits->append(std::move(edit));
        ChatMessage message = reader_.message(event, *room, in);
        if (message.isLine || message.kind == MessageKind::telegramService) continue;
        messages.append(std::move(message));
    }
    std::stable_sort(messages.begin(), messages.end(), newerFirst);
    co_return messages;
}

// Uses unsigned m.relations.m.replace only when it parses, has the same sender, is an
// m.room.message and is not redacted; otherwise the message keeps its original content.
matrix::EventPtr Search::bundledEdit(const matrix::Event& event, const QString& roomId) {
    const auto* relations = json::readObject(event.unsignedData(), "m.relations");
    const auto* replace = relations ? json::readObject(*relations, "m.replace") : nullptr;
    if (!replace) return nullptr;
    auto edit = matrix::Event::fromJson(*replace, roomId);
    if (!edit || edit->sender != event.sender || edit->type != u"m.room.message"_s || edit->redacted) return nullptr;
    return edit;
}

// A Matrix error becomes a null pointer, which makes foundMessages skip the hit; any other
// exception propagates.
QCoro::Task<matrix::EventPtr> Search::originalOf(matrix::RoomPtr room, QString eventId) {
    auto keep = shared_from_this();
    try {
        const matrix::api::Transport transport = core_->client->transport();
        auto body = co_await matrix::api::event(transport, room->roomId, eventId);
        co_return matrix::Event::fromJson(std::move(body), room->roomId);
    } catch (const matrix::MatrixError&) {
        co_return matrix::EventPtr();
    }
}

// ---- the jump to a date ------------------------------------------------------------------

QCoro::Task<std::optional<QString>> Search::messageSince(QString chatId, QDateTime time) {
    auto self = shared_from_this();
    auto work = [self, chatId, time] { return self->since(chatId, time); };
    return core_->guard(std::move(work), chat_guard::Options{chatId});
}

QCoro::Task<std::optional<QString>> Search::since(QString chatId, QDateTime time) {
    auto keep = shared_from_this();
    const auto room = core_->room(chatId);
    const qint64 ts = time.toMSecsSinceEpoch();
    // No event near the time means no jump target.
    auto nearest = matrix::search::timestampToEvent(core_->client, room->roomId, ts, true);
    const auto found = co_await std::move(nearest);
    if (!found) co_return std::nullopt;
    const matrix::api::Transport transport = core_->client->transport();
    // The nearest event may not be a visible message, so up to contextLimit events after it are
    // fetched as well.
    const auto context =
        co_await matrix::api::context(transport, room->roomId, found->eventId, contextLimit, contextFilter());
    QList<matrix::EventPtr> candidates;
    if (auto event = matrix::Event::fromJson(context.event, room->roomId)) candidates.append(std::move(event));
    for (const auto& value : context.eventsAfter)
        if (value.is_object())
            if (auto event = matrix::Event::fromJson(value.get_object(), room->roomId))
                candidates.append(std::move(event));
    const Veil veil = core_->veilOf(*room);
    // The first candidate wins if it is a message, not veiled and at or after ts; an event at ts-5
    // is passed over for a following one at ts+200.
    for (const auto& event : candidates)
        if (matrix_chat_service::isMessage(*event) && !veil.hides(*event) && event->originServerTs >= ts)
            co_return event->eventId;
    co_return std::nullopt;
}

// ---- one chat ------------------------------------------------------------------------------

QCoro::Task<FoundMessages> Search::searchMessages(QString chatId, QString text, std::optional<QString> senderId,
                                                  std::optional<QString> next) {
    auto self = shared_from_this();
    auto work = [self, chatId, text, senderId, next] { return self->searchIn(chatId, text, senderId, next); };
    return core_->guard(std::move(work), chat_guard::Options{chatId});
}

QCoro::Task<FoundMessages> Search::searchIn(QString chatId, QString text, std::optional<QString> senderId,
                                            std::optional<QString> next) {
    auto keep = shared_from_this();
    const auto room = core_->room(chatId);
    const QString term = text.trimmed();
    // Empty text with a sender browses that sender's messages; empty text without one yields
    // nothing.
    if (term.isEmpty()) {
        if (!senderId) co_return FoundMessages{};
        auto browsing = messagesOf(room, *senderId, next);
        co_return co_await std::move(browsing);
    }
    auto request = searchRequest(term);
    bj::object filter{{"limit", pageLimit}, {"rooms", bj::array{json::toValue(room->roomId)}}};
    if (senderId) filter["senders"] = bj::array{json::toValue(*senderId)};
    request.filter = std::move(filter);
    auto asked = matrix::search::roomEvents(core_->client, std::move(request), next.value_or(QString()));
    const matrix::SearchPage page = co_await std::move(asked);
    QList<matrix::EventPtr> events;
    for (const auto& result : page.results)
        if (result.event) events.append(result.event);
    FoundMessages found;
    auto building = foundMessages(room, events);
    found.messages = co_await std::move(building);
    // The server's total is passed on only when no sender narrows the search.
    if (!senderId && page.count) found.count = int(*page.count);
    if (!page.nextBatch.isEmpty()) found.next = page.nextBatch;
    co_return found;
}

// Walks back through at most browsePages pages of browsePage events, filtered to the sender and to
// message and sticker types. It stops early once pageLimit messages are counted. Counted events
// can still be dropped as veiled later, so the result may be shorter.
QCoro::Task<FoundMessages> Search::messagesOf(matrix::RoomPtr room, QString senderId, std::optional<QString> from) {
    auto keep = shared_from_this();
    const bj::object filter{{"senders", bj::array{json::toValue(senderId)}},
                            {"types", bj::array{"m.room.message", "m.sticker"}}};
    QList<matrix::EventPtr> events;
    std::optional<QString> next = from;
    int messages = 0;
    for (int page = 0; page < browsePages; ++page) {
        auto asked = matrix::search::messages(core_->client, room->roomId, next.value_or(QString()),
                                              matrix::api::Direction::backward, browsePage, filter);
        const auto answer = co_await std::move(asked);
        for (const auto& value : answer.chunk)
            if (value.is_object())
                if (auto event = matrix::Event::fromJson(value.get_object(), room->roomId)) {
                    if (matrix_chat_service::isMessage(*event)) ++messages;
                    events.append(std::move(event));
                }
        // An empty end token or an empty chunk means the room's start was reached, so next is
        // cleared and no further page is offered.
        if (answer.end.isEmpty() || answer.chunk.empty()) {
            next.reset();
            break;
        }
        // If the page budget runs out, next still points past the oldest event read, so browsing
        // can continue from there.
        next = answer.end;
        if (messages >= pageLimit) break;
    }
    FoundMessages found;
    auto building = foundMessages(room, events);
    found.messages = co_await std::move(building);
    found.next = next;
    co_return found;
}
