// Forums and the saved-messages chat of the ChatList part (see chat_list.h), and the forums
// index of Core (see core.h).

#include "data/matrix/chat_list.h"

#include "data/matrix/account_writes.h"
#include "data/matrix/classification.h"
#include "data/providers/spans.h"
#include "platform/async/detach.h"
#include "platform/async/sleep.h"
#include "platform/json/json.h"
#include "platform/matrix/api/account_data.h"
#include "platform/matrix/room_ops.h"
#include "platform/matrix/timeline.h"

using namespace Qt::StringLiterals;
namespace bj = boost::json;
using namespace matrix_chat_service;

// ---- the index --------------------------------------------------------------------------

Forums Forums::of(const QList<matrix::RoomPtr>& rooms) {
    // Builds the index in two passes. The first pass looks only at joined rooms that have a forum
    // key. It records a space whose key has topic -1 under its channel, and it skips a space with
    // any other topic. Every other room goes to its channel's topic list. The second pass attaches
    // a channel's topics to a space only when that channel has one.
    Forums index;
    QHash<qint64, QStringList> topicsByChannel;
    QList<qint64> channels;
    for (const auto& room : rooms) {
        if (room->membership != matrix::Membership::join) continue;
        const auto bridge = bridgeRoom(*room);
        const auto key = bridge ? bridge->forumKey() : std::nullopt;
        if (!key) continue;
        const bool space = isSpace(*room);
        if (key->second == -1) {
            if (space) index.spacesByChannel.insert(key->first, room->roomId);  // a later one wins
            continue;
        }
        if (space) continue;
        // Records each channel once, at its first topic room, so the second pass visits each
        // channel once; topics keep the order of the room list.
        if (!topicsByChannel.contains(key->first)) channels.append(key->first);
        topicsByChannel[key->first].append(room->roomId);
    }
    for (const qint64 channel : channels) {
        const auto space = index.spacesByChannel.constFind(channel);
        // Such topics get no entry in spaceOfTopic, so forumOf returns none for them.
        if (space == index.spacesByChannel.constEnd()) continue;  // its topics stay ordinary chats
        const QStringList topics = topicsByChannel.value(channel);
        index.topicsBySpace.insert(*space, topics);
        for (const auto& topic : topics) index.spaceOfTopic.insert(topic, *space);
    }
    return index;
}

std::optional<QString> Forums::forumOf(const QString& roomId) const {
    const auto it = spaceOfTopic.constFind(roomId);
    if (it == spaceOfTopic.constEnd()) return std::nullopt;
    return *it;
}

// True when the space has at least one indexed topic. Otherwise a linear scan of spacesByChannel
// decides, so a channel's space with no joined topics is still listed.
bool Forums::listsSpace(const QString& spaceId) const {
    if (!topicsBySpace.value(spaceId).isEmpty()) return true;
    for (auto it = spacesByChannel.constBegin(); it != spacesByChannel.constEnd(); ++it)
        if (it.value() == spaceId) return true;
    return false;
}

std::shared_ptr<const Forums> Core::forums() {
    // rooms() is a shared copy: its size costs nothing.
    const qsizetype count = client->rooms().size();
    // The cached index is reused only while both shapeVersion and the room count are unchanged
    // since the last build; any change to either rebuilds it from the full room list.
    if (forumsIndex && forumsShape == shapeVersion && forumsRooms == count) return forumsIndex;
    forumsIndex = std::make_shared<const Forums>(Forums::of(client->roomList()));
    forumsShape = shapeVersion;
    forumsRooms = count;
    return forumsIndex;
}

// False without a last event or a user id, or when the last event is the user's own message or
// reaction. True with no receipt. Otherwise the last event is new only when the receipt is on
// another event and is older: a receipt at ts 1000 and a last event at 2000 gives true, while a
// receipt at 2000 gives false.
bool Core::hasNewMessages(const matrix::RoomSnapshot& room) const {
    const auto& last = room.lastEvent;
    const QString me = client->userId();
    if (!last || me.isEmpty()) return false;
    // The user's own join or other state is no reading; what the user wrote is.
    if (last->sender == me && (isMessage(*last) || last->type == u"m.reaction"_s)) return false;
    const auto receipt = room.receiptOf(me);
    if (!receipt) return true;
    return receipt->eventId != last->eventId && receipt->ts < last->originServerTs;
}

// ---- forum summaries ----------------------------------------------------------------------

bool ChatList::sameChats(const Summaries* kept, const Summaries& topics) {
    // A null kept list or a different length means a change; otherwise the elements are compared
    // pairwise in order, so a reordering also counts as a change.
    if (!kept || kept->size() != topics.size()) return false;
    for (qsizetype i = 0; i < topics.size(); ++i)
        if ((*kept)[i] != topics[i]) return false;
    return true;
}

// The version is the space's version plus each found topic's version: space 3 with topics 2 and 5
// gives 10. The kept summary is returned only when that sum matches, holds() accepts the space and
// the topic summaries are the same; otherwise a new entry replaces it.
std::shared_ptr<const ChatSummary> ChatList::keptForum(const matrix::RoomPtr& spacePtr, const Forums& forums) {
    const matrix::RoomSnapshot& space = *spacePtr;
    Summaries topics;
    qint64 versions = core_->versionOf(space.roomId);
    for (const auto& id : forums.topicsOf(space.roomId)) {
        const auto topic = core_->client->room(id);
        // A topic id with no room on the client is left out of both the topic list and the version
        // sum.
        if (!topic) continue;
        topics.append(keptSummary(topic));
        versions += core_->versionOf(id);
    }
    const auto it = keptForums_.constFind(space.roomId);
    if (it != keptForums_.constEnd() && it->chat.version == versions && holds(it->chat, space) &&
        sameChats(&it->topics, topics))
        return it->chat.summary;
    spans::spans().count(u"chats.mapped"_s);
    KeptForum kept;
    kept.chat.summary = std::make_shared<const ChatSummary>(forumSummary(space, topics));
    kept.chat.version = versions;
    kept.chat.room = spacePtr;
    kept.chat.lastEvent = space.lastEvent;
    if (space.lastEvent) {
        kept.chat.lastStatus = space.lastEvent->sendStatus;
        kept.chat.lastRedacted = space.lastEvent->redacted;
    }
    kept.chat.counts = space.counts;
    kept.chat.typing = space.typing;
    kept.chat.timeline = core_->openTimelines.value(space.roomId);
    kept.chat.marks = marksOf(space);
    kept.topics = std::move(topics);
    auto out = kept.chat.summary;
    keptForums_.insert(space.roomId, std::move(kept));
    return out;
}

// The newest topic is the one with the greatest lastActivity, and a topic without one is never
// chosen. The general topic is the first topic flagged as general.
ChatSummary ChatList::forumSummary(const matrix::RoomSnapshot& space, const Summaries& topics) const {
    std::shared_ptr<const ChatSummary> newest, general;
    for (const auto& topic : topics) {
        if (!general && topic->isGeneralTopic) general = topic;
        // The comparison is strict, so on equal times the earlier topic in the list stays newest.
        // newest is set only with a lastActivity, so dereferencing it is sound.
        if (topic->lastActivity && (!newest || *topic->lastActivity > *newest->lastActivity)) newest = topic;
    }
    const auto generalRoom = general ? core_->client->room(general->id) : nullptr;
    const auto bridge = bridgeRoom(space);

    ChatSummary s;
    s.id = space.roomId;
    s.title = core_->titleOf(space);
    if (newest && newest->lastMessage)
        s.lastMessage = newest->lastMessage->inTopic(newest->title, newest->isGeneralTopic);
    if (newest) s.lastActivity = newest->lastActivity;
    // Starts true only when there are topics, so a forum without topics is muted only if the space
    // itself is.
    bool allMuted = !topics.isEmpty();
    for (const auto& topic : topics) {
        s.unreadCount += topic->unreadCount;
        s.mentionCount += topic->mentionCount;
        s.typing += topic->typing;
        allMuted = allMuted && topic->isMuted;
    }
    // The outer optional is empty when there is no favourite tag. The inner one is empty when the
    // tag has no numeric order: {"order":0.5} gives 0.5, and {} gives pinned without an order.
    const auto pinOf = [](const matrix::RoomSnapshot& room) -> std::optional<std::optional<double>> {
        const auto fav = room.tags.constFind(u"m.favourite"_s);
        if (fav == room.tags.constEnd()) return std::nullopt;
        if (const auto it = fav->find("order"); it != fav->end() && it->value().is_number())
            return std::optional<double>(it->value().to_number<double>());
        return std::optional<double>();
    };
    auto pin = pinOf(space);
    // The space's own pin wins; the general topic's pin is used only when the space has none.
    if (!pin && generalRoom) pin = pinOf(*generalRoom);
    if (pin) {
        s.isPinned = true;
        s.pinOrder = *pin;
    }
    s.isLowPriority =
        space.tags.contains(u"m.lowpriority"_s) || (generalRoom && generalRoom->tags.contains(u"m.lowpriority"_s));
    // The member count comes from the general topic; without one it is 0.
    s.memberCount = general ? general->memberCount : 0;
    s.avatar = avatarRef(avatarOf(space, core_->accountData(u"m.direct"_s)));
    s.isMuted = core_->isMuted(space) || allMuted;
    s.mutedUntil = core_->mutedUntil(space);
    s.network = ChatNetwork::telegram;
    // The space's own bridge receiver comes first; otherwise the first topic in list order that
    // has one supplies it.
    if (bridge && bridge->receiver) s.bridgeReceiver = bridge->receiver;
    else
        for (const auto& topic : topics)
            if (topic->bridgeReceiver) {
                s.bridgeReceiver = topic->bridgeReceiver;
                break;
            }
    if (bridge) s.telegramChatId = telegram::telegramChatIdOf(bridge->portalId);
    s.isForum = true;
    // Marked unread only when "unread" reads exactly true; a missing or non-boolean value leaves
    // it unset.
    if (const auto marked = space.accountData.value(u"m.marked_unread"_s))
        s.markedUnread = json::readBool(marked->content, "unread").value == true;
    return s;
}

// ---- the saved-messages chat ---------------------------------------------------------------

std::optional<QString> ChatList::savedMessagesId() const {
    // The account-data pointer wins when its room is joined here. Otherwise savedFound is used if
    // set. Otherwise the pointer is returned even though it is not joined, and none comes back
    // when neither exists.
    std::optional<QString> pointer;
    if (const auto data = core_->accountData(savedPointerType))
        if (auto id = json::readString(data->content, "room_id").value; id && !id->isEmpty()) pointer = *id;
    if (pointer)
        if (const auto room = core_->client->room(*pointer); room && room->membership == matrix::Membership::join)
            return pointer;
    if (savedFound) return savedFound;
    return pointer;
}

// A room counts as a stray copy when it is not the current saved id and its create event was sent
// by the user with the saved marker set to true.
bool ChatList::strayCopy(const matrix::RoomSnapshot& room, const std::optional<QString>& saved) const {
    if (saved == room.roomId) return false;
    const auto create = room.stateEvent(u"m.room.create"_s);
    const QString me = core_->client->userId();
    return create && !me.isEmpty() && create->sender == me &&
           json::readBool(create->content(), "com.ravlen.saved").value == true;
}

QCoro::Task<QString> ChatList::findSaved() {
    auto self = shared_from_this();
    auto start = [self] { return self->ensureSaved(); };
    // The start function captures self, so the ChatList stays alive for as long as the search
    // holds it.
    auto search = savedSearch_.run(std::move(start));
    co_return co_await std::move(search);
}

QCoro::Task<std::optional<QString>> ChatList::savedOnServer(QString userId) {
    auto self = shared_from_this();
    // The server's copy, not the local one: another device may have written it meanwhile.
    const auto content = co_await matrix::api::getAccountData(core_->client->transport(), userId, savedPointerType);
    // No account data, or a missing or empty room_id, means no pointer.
    if (!content) co_return std::nullopt;
    auto id = json::readString(*content, "room_id").value;
    if (!id || id->isEmpty()) co_return std::nullopt;
    co_return *id;
}

QCoro::Task<bool> ChatList::joinedOnServer(QString roomId) {
    auto self = shared_from_this();
    // A local join answers at once. Otherwise the server's joined-room list decides, which covers
    // a room the local state does not yet show as joined.
    if (const auto room = core_->client->room(roomId); room && room->membership == matrix::Membership::join)
        co_return true;
    const QStringList joined = co_await matrix::room_ops::joinedRooms(core_->client);
    co_return joined.contains(roomId);
}

namespace {

QCoro::Task<void> leaveQuietly(std::shared_ptr<matrix::Client> client, QString roomId) {
    // If leave throws, forget is not attempted; any failure ends here silently.
    try {
        co_await matrix::room_ops::leave(client, roomId);
        co_await matrix::room_ops::forget(client, roomId);
    } catch (...) {
        // Left behind, it is hidden as a stray copy.
    }
}

// Built outside the coroutine: GCC 12 mishandles some temporaries inside coroutine frames.
matrix::api::CreateRoomRequest savedRoomRequest() {
    matrix::api::CreateRoomRequest request;
    request.preset = u"private_chat"_s;
    request.name = u"Saved Messages"_s;
    // The marker strayCopy reads from the create event.
    request.creationContent = bj::object{{"com.ravlen.saved", true}};
    return request;
}

bj::object savedPointer(const QString& roomId) {
    return bj::object{{"room_id", json::toValue(roomId)}};
}

}  // namespace

// Reuses the server's pointer when its room is joined. Otherwise it creates a room, writes the
// pointer, waits savedSettleMs and reads the pointer back. If another joined room now holds the
// pointer, that room is adopted and the new one is left.
QCoro::Task<QString> ChatList::ensureSaved() {
    auto self = shared_from_this();
    const QString me = core_->me();
    const auto client = core_->client;
    if (const auto pointer = co_await savedOnServer(me))
        if (co_await joinedOnServer(*pointer)) {
            savedFound = *pointer;
            co_return *pointer;
        }
    const QString created = co_await matrix::room_ops::createRoom(client, savedRoomRequest());
    // Set before the pointer write, so savedMessagesId can already return the new room while the
    // write is pending.
    savedFound = created;
    co_await writeAccountData(client, savedPointerType, savedPointer(created));
    // Two devices creating at once: the one that wrote last wins, the other leaves its copy.
    co_await async::sleep(std::chrono::milliseconds(savedSettleMs));
    if (const auto pointer = co_await savedOnServer(me); pointer && *pointer != created)
        if (co_await joinedOnServer(*pointer)) {
            savedFound = *pointer;
            co_await leaveQuietly(client, created);
            // Tells the chat list to recompute now that the copy is left; the notice is skipped
            // once the stream is closed.
            if (!core_->chatsChanged().isClosed()) core_->chatsChanged().add(std::nullopt);
            co_return *pointer;
        }
    // Reached when the re-read pointer is missing, equals the created room, or names a room that
    // is not joined.
    co_return created;
}

void ChatList::lookForSaved() {
    // Returns at once while a search runs, without an access token, or before the retry time. Only
    // a failure clears lookingForSaved here, so after a success no new search starts until
    // forgetSavedLook.
    if (lookingForSaved || core_->client->accessToken().isEmpty() || (nextSavedLook && *nextSavedLook > core_->now()))
        return;
    lookingForSaved = true;
    // The detached task holds only a weak pointer, so it does not keep the ChatList alive. After a
    // failure the next look waits 30 seconds.
    auto search = [](std::weak_ptr<ChatList> weak, QCoro::Task<QString> found) -> QCoro::Task<void> {
        try {
            co_await std::move(found);
        } catch (...) {
            if (const auto self = weak.lock()) {
                self->lookingForSaved = false;
                self->nextSavedLook = self->core_->now().addSecs(30);
            }
        }
    };
    async::detach(search(weak_from_this(), findSaved()));
}

void ChatList::forgetSavedLook() {
    // Clearing both lets the next lookForSaved call start a search at once.
    lookingForSaved = false;
    nextSavedLook.reset();
}

QCoro::Task<QString> ChatList::openSavedMessages() {
    auto self = shared_from_this();
    // Waits for a sync, allowing it 60 seconds. A saved room already joined is returned directly;
    // otherwise it is found or created and then awaited until known.
    auto work = [self]() -> QCoro::Task<QString> {
        auto& core = *self->core_;
        co_await core.client->waitForSync(std::chrono::seconds(60));
        if (const auto id = self->savedMessagesId())
            if (const auto room = core.client->room(*id); room && room->membership == matrix::Membership::join)
                co_return *id;
        const QString id = co_await self->findSaved();
        // The chat opens once a sync brought the room; no longer than a minute.
        const QDateTime until = QDateTime::currentDateTimeUtc().addSecs(60);
        // Reports true once the minute has passed, ending the wait for the room even if it never
        // arrives.
        auto stop = [until] { return QDateTime::currentDateTimeUtc() > until; };
        auto arrival = core.roomOnceKnown(id, std::move(stop));
        co_await std::move(arrival);
        co_return id;
    };
    return core_->guard(std::move(work));
}
