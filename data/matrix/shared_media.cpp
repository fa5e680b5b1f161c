/*
 * Loads one page of a chat's shared files, voice messages or links by reading the room's history
 * backwards from the server. loadShared runs load under the core's guard for the chat id. load
 * asks for at most requestLimit batches with a type filter and turns each event into a ChatMessage
 * with the EventReader. It keeps only the messages whose shared kind matches the asked family and
 * puts their events into the core's recentEvents. trimRecentEvents then cuts that shared map back
 * to keptEvents entries.
 */
#include "data/matrix/shared_media.h"

#include "data/matrix/classification.h"
#include "platform/json/json.h"
#include "platform/matrix/api/rooms.h"

#include <algorithm>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

SharedMedia::SharedMedia(std::shared_ptr<Core> core) : core_(std::move(core)), reader_(*core_) {}

// For links the server filter only narrows the events to messages; the link family itself is
// picked out later by sharedKindOf.
QString SharedMedia::filterFor(bool links) {
    bj::object filter{{"types", bj::array{"m.room.message"}}};
    if (!links) filter["contains_url"] = true;
    return json::writeString(filter);
}

QCoro::Task<SharedPage> SharedMedia::loadShared(QString chatId, std::optional<QString> from, bool links) {
    auto self = shared_from_this();
    // The lambda holds a shared pointer, so the object stays alive while the guard runs the work.
    auto work = [self, chatId, from, links] { return self->load(chatId, from, links); };
    return core_->guard(std::move(work), chat_guard::Options{chatId});
}

QCoro::Task<SharedPage> SharedMedia::load(QString chatId, std::optional<QString> from, bool links) {
    auto keep = shared_from_this();
    const auto room = core_->room(chatId);
    const auto bridge = matrix_chat_service::bridgeRoom(*room);
    const Veil veil = core_->veilOf(*room);
    const QString filter = filterFor(links);
    const matrix::api::Transport transport = core_->client->transport();
    SharedPage page;
    std::optional<QString> token = from;
    int requests = 0;
    // A whole chunk is always read, so a page can pass enoughMessages: 29 kept messages followed
    // by a chunk with 10 matches give 39.
    while (requests < requestLimit && page.messages.size() < enoughMessages) {
        const auto answer = co_await matrix::api::messages(transport, room->roomId, token.value_or(QString()),
                                                           matrix::api::Direction::backward, eventsPerRequest, filter);
        for (const auto& value : answer.chunk) {
            if (!value.is_object()) continue;
            const auto event = matrix::Event::fromJson(value.get_object(), room->roomId);
            if (!event || !matrix_chat_service::isMessage(*event) || veil.hides(*event)) continue;
            EventReader::Inputs in;
            in.quoted = std::make_shared<QHash<QString, matrix::EventPtr>>();
            in.onQuoted = [] {};
            in.read = true;
            in.bridge = bridge;
            ChatMessage message = reader_.message(event, *room, in);
            const auto kind = shared_media::sharedKindOf(message);
            // The kind must be links exactly when links were asked for; with links false, every
            // other shared kind passes.
            if (!kind || (*kind == SharedKind::links) != links) continue;
            core_->recentEvents.insert(event->eventId, event);
            page.messages.append(std::move(message));
        }
        // An empty end token or an empty chunk means the start of history was reached, so
        // page.next ends up empty and the caller has no further page to ask for.
        if (answer.end.isEmpty() || answer.chunk.empty()) {
            token.reset();
            break;
        }
        token = answer.end;
        ++requests;
    }
    trimRecentEvents();
    page.next = token;
    co_return page;
}

void SharedMedia::trimRecentEvents() {
    auto& recent = core_->recentEvents;
    if (recent.size() <= keptEvents) return;
    // The oldest events go first.
    QList<std::pair<qint64, QString>> byAge;
    byAge.reserve(recent.size());
    for (auto it = recent.cbegin(); it != recent.cend(); ++it)
        byAge.append({it.value() ? it.value()->originServerTs : 0, it.key()});
    std::sort(byAge.begin(), byAge.end());
    const qsizetype drop = recent.size() - keptEvents;
    for (qsizetype i = 0; i < drop; ++i) recent.remove(byAge[i].second);
}
