/*
 * Creates group rooms and changes their members, name, avatar, mute state and membership on the
 * homeserver. Each operation is a work lambda run through inChat or Core::guard. Mute changes also
 * pass through a per-chat write chain keyed "mute", so plain and timed mute writes for one chat
 * run in order. Muting a forum space covers its joined topic rooms as well, and leaving or
 * deleting ends by forgetting the room on the server.
 */
#include "data/matrix/groups.h"

#include "data/content/own_group.h"
#include "data/content/timed_mute.h"
#include "data/matrix/classification.h"
#include "data/matrix/pictures.h"
#include "platform/async/promise.h"
#include "platform/json/json.h"
#include "platform/matrix/api/rooms.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/room_ops.h"
#include "platform/matrix/send_queue.h"

#include <QTimer>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace matrix_chat_service {

// Objects are equal when they have the same size and every key of one maps to an equal value in
// the other, whatever the key order. Arrays are compared element by element in order. Numbers are
// compared as doubles, so 1 and 1.0 match. Any other pair uses boost::json equality.
bool sameJson(const bj::value& a, const bj::value& b) {
    if (a.is_object() && b.is_object()) {
        const auto& x = a.get_object();
        const auto& y = b.get_object();
        if (x.size() != y.size()) return false;
        for (const auto& item : x) {
            const auto* other = y.if_contains(item.key());
            if (!other || !sameJson(item.value(), *other)) return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        const auto& x = a.get_array();
        const auto& y = b.get_array();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!sameJson(x[i], y[i])) return false;
        return true;
    }
    if (a.is_number() && b.is_number()) return a.to_number<double>() == b.to_number<double>();
    return a == b;
}

}  // namespace matrix_chat_service

namespace {

// A room is a space when its create event's content has type "m.space".
bool isSpace(const matrix::RoomSnapshot& room) {
    const auto create = room.stateEvent(u"m.room.create"_s);
    return create && json::readString(create->content(), "type").value == u"m.space"_s;
}

// The room's timed-mute account data content, or none when the room has none.
std::optional<bj::object> muteContentOf(const matrix::RoomSnapshot& room) {
    const auto data = room.accountData.value(QString::fromLatin1(timed_mute::contentType));
    if (!data) return std::nullopt;
    return data->content;
}

// Wraps one room account data event in the shape of a sync response, under rooms.join.<roomId>, so
// applyLocalSync can apply the write as if a sync had delivered it.
bj::object roomAccountDataSync(const QString& roomId, const QString& type, bj::object content) {
    bj::object event{{"type", json::toValue(type)}, {"content", std::move(content)}};
    bj::object room{{"account_data", bj::object{{"events", bj::array{std::move(event)}}}}};
    bj::object join;
    join[json::fromQString(roomId)] = std::move(room);
    return bj::object{{"rooms", bj::object{{"join", std::move(join)}}}};
}

// Both error codes from leave are taken to mean the user's room is already gone on the server.
bool roomAlreadyGone(const matrix::MatrixError& e) {
    return e.errcode() == u"M_NOT_FOUND"_s || e.errcode() == u"M_UNKNOWN"_s;
}

// Any failure to forget is ignored.
QCoro::Task<void> forgetOnServer(std::shared_ptr<matrix::Client> client, QString roomId) {
    try {
        co_await matrix::room_ops::forget(client, roomId);
    } catch (...) {}
}

}  // namespace

Groups::Groups(std::shared_ptr<Core> core) : core_(std::move(core)) {}

// The name is trimmed, and the picture is uploaded first so its URL can go into the initial avatar
// state. Once the room is made, the call waits only if the client does not know it yet, then
// returns the room id either way.
QCoro::Task<QString> Groups::createGroup(std::optional<OutgoingFile> picture, QList<QString> memberIds, QString name) {
    auto self = shared_from_this();
    auto work = [self, picture, memberIds, name]() -> QCoro::Task<QString> {
        Core& core = *self->core_;
        matrix::api::CreateRoomRequest request;
        request.preset = u"private_chat"_s;
        request.name = name.trimmed();
        request.invite = memberIds;
        if (picture) {
            auto uploading = matrix_chat_service::uploadPicture(core.client, matrix_chat_service::picture(*picture));
            const QString url = co_await std::move(uploading);
            request.initialState.push_back(bj::object{
                {"type", "m.room.avatar"}, {"state_key", ""}, {"content", bj::object{{"url", json::toValue(url)}}}});
        }
        request.powerLevelContentOverride = own_group::newGroupLevels();
        const QString roomId = co_await matrix::room_ops::createRoom(core.client, std::move(request));
        if (!core.client->room(roomId)) {
            // Bounded: a sync that never brings the room must not hold the caller for ever; the
            // room is made, and the list shows it when it comes.
            const auto client = core.client;
            async::Promise<bool> known;
            // Each sync checks whether the room has arrived, and the timer gives up after
            // newRoomWait. The subscription and the timer are locals of the coroutine frame, so
            // they last until co_await known returns.
            auto subscription = client->syncs().listen([known, client, roomId](const matrix::SyncUpdatePtr&) mutable {
                if (client->room(roomId)) known.resolve(true);
            });
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, [known]() mutable { known.resolve(false); });
            timer.start(int(self->newRoomWait.count()));
            co_await known;
        }
        co_return roomId;
    };
    return core_->guard(std::move(work));
}

QCoro::Task<void> Groups::addMember(QString chatId, QString userId) {
    auto core = core_;
    auto work = [core, chatId, userId]() -> QCoro::Task<void> {
        core->room(chatId);
        co_await matrix::room_ops::invite(core->client, chatId, userId);
    };
    return inChat(chatId, std::move(work));
}

QCoro::Task<void> Groups::removeMember(QString chatId, QString userId) {
    auto core = core_;
    auto work = [core, chatId, userId]() -> QCoro::Task<void> {
        core->room(chatId);
        co_await matrix::room_ops::kick(core->client, chatId, userId);
    };
    return inChat(chatId, std::move(work));
}

// A gone room is forgotten locally when leaving is set, and any other leave error is rethrown
// before anything else happens. In both other cases the room is then forgotten on the server, with
// errors ignored, and the chat list is told to recompute.
QCoro::Task<void> Groups::leaveChat(QString chatId) {
    auto core = core_;
    auto leaving = this->leaving;
    auto work = [core, leaving, chatId]() -> QCoro::Task<void> {
        core->room(chatId);
        bool gone = false;
        try {
            co_await matrix::room_ops::leave(core->client, chatId);
        } catch (const matrix::MatrixError& e) {
            if (!roomAlreadyGone(e)) throw;
            gone = true;
        }
        // The server knows no such room for the user: the chat is gone here as well.
        if (gone && leaving) co_await leaving->forgetLocally(chatId);
        co_await forgetOnServer(core->client, chatId);
        if (!core->chatsChanged().isClosed()) core->chatsChanged().add(std::nullopt);
    };
    return inChat(chatId, std::move(work));
}

QCoro::Task<void> Groups::renameChat(QString chatId, QString name) {
    auto core = core_;
    auto work = [core, chatId, name]() -> QCoro::Task<void> {
        core->room(chatId);
        bj::object content;
        content["name"] = json::toValue(name.trimmed());
        co_await matrix::room_ops::putState(core->client, chatId, u"m.room.name"_s, QString(), std::move(content));
    };
    return inChat(chatId, std::move(work));
}

// Without a picture the avatar state is written with empty content, which carries no URL.
QCoro::Task<void> Groups::setChatAvatar(QString chatId, std::optional<OutgoingFile> picture) {
    auto core = core_;
    auto work = [core, chatId, picture]() -> QCoro::Task<void> {
        core->room(chatId);
        bj::object content;
        if (picture) {
            auto uploading = matrix_chat_service::uploadPicture(core->client, matrix_chat_service::picture(*picture));
            content["url"] = json::toValue(co_await std::move(uploading));
        }
        co_await matrix::room_ops::putState(core->client, chatId, u"m.room.avatar"_s, QString(), std::move(content));
    };
    return inChat(chatId, std::move(work));
}

// For a space, returns the joined non-space rooms whose forum is this room, found by a scan of
// every room. For any other room the list is empty.
QList<matrix::RoomPtr> Groups::topicRoomsOf(const matrix::RoomSnapshot& room) const {
    QList<matrix::RoomPtr> topics;
    if (!isSpace(room)) return topics;
    for (const auto& candidate : core_->client->roomList()) {
        if (candidate->membership != matrix::Membership::join || isSpace(*candidate)) continue;
        const auto forum = core_->forumOfTopic(*candidate);
        if (forum && forum->roomId == room.roomId) topics.append(candidate);
    }
    return topics;
}

// Muting sets the push state to mentionsOnly and unmuting sets it to all. This is done for the
// chat and each of its topics, and each one's timed-mute end is cleared too, so a plain mute
// replaces a timed one.
QCoro::Task<void> Groups::setMuted(QString chatId, bool muted) {
    auto self = shared_from_this();
    auto work = [self, chatId, muted]() -> QCoro::Task<void> {
        Core& core = *self->core_;
        const auto room = core.room(chatId);
        QList<matrix::RoomPtr> rooms{room};
        rooms += self->topicRoomsOf(*room);
        const auto state = muted ? matrix::RoomNotificationState::mentionsOnly : matrix::RoomNotificationState::all;
        for (const auto& each : rooms) {
            co_await core.pushRules->setRoomState(each->roomId, state);
            auto clearing = self->setMutedUntil(each, std::nullopt);
            co_await std::move(clearing);
        }
        core.watchMuteEnds();
        if (!core.chatsChanged().isClosed()) core.chatsChanged().add(std::nullopt);
    };
    return core_->guard(inMuteChain(chatId, std::move(work)));
}

// The timed end, now plus the duration, is written only on the chat itself: 3600000 ms at 12:00
// gives 13:00. Every room, the chat and its topics, whose push state is not all is then set back
// to all, so the timed mute rests on account data alone.
QCoro::Task<void> Groups::muteFor(QString chatId, std::chrono::milliseconds duration) {
    auto self = shared_from_this();
    auto work = [self, chatId, duration]() -> QCoro::Task<void> {
        Core& core = *self->core_;
        const auto room = core.room(chatId);
        auto writing = self->setMutedUntil(room, core.now().addMSecs(duration.count()));
        co_await std::move(writing);
        QList<matrix::RoomPtr> rooms{room};
        rooms += self->topicRoomsOf(*room);
        for (const auto& each : rooms)
            if (core.pushRules->roomState(each->roomId) != matrix::RoomNotificationState::all)
                co_await core.pushRules->setRoomState(each->roomId, matrix::RoomNotificationState::all);
        core.watchMuteEnds();
        if (!core.chatsChanged().isClosed()) core.chatsChanged().add(std::nullopt);
    };
    return core_->guard(inMuteChain(chatId, std::move(work)));
}

// Wraps the work so it runs in the chat's "mute" write chain from writesOf, which keeps mute
// changes to one chat in order.
std::function<QCoro::Task<void>()> Groups::inMuteChain(const QString& chatId, std::function<QCoro::Task<void>()> work) {
    auto core = core_;
    return [core, chatId, work = std::move(work)]() -> QCoro::Task<void> {
        auto change = work;
        co_await core->writesOf(Core::roomKey(chatId, u"mute"_s)).run(change);
    };
}

// Nothing happens without a user id or a known room.
QCoro::Task<void> Groups::setMutedUntil(matrix::RoomPtr asked, std::optional<QDateTime> end) {
    auto keep = shared_from_this();
    Core& core = *core_;
    if (core.client->userId().isEmpty()) co_return;
    // Judged on the room as it is now, not as the caller saw it: a change just made shows.
    const auto room = core.client->room(asked->roomId);
    if (!room) co_return;
    const auto current = timed_mute::timedMuteEnd(muteContentOf(*room));
    const auto ms = [](const std::optional<QDateTime>& t) {
        return t ? std::optional(t->toMSecsSinceEpoch()) : std::nullopt;
    };
    // Ends are compared at millisecond precision, so an equal end, or none on both sides, writes
    // nothing.
    if (ms(current) == ms(end)) co_return;
    // An empty object is written when there is no end, which clears the timed mute.
    const bj::object content = end ? timed_mute::timedMuteContent(*end) : bj::object{};
    const QString type = QString::fromLatin1(timed_mute::contentType);
    co_await matrix::room_ops::setRoomAccountData(core.client, room->roomId, type, content);
    // Applies the written content locally straight after the server write, so a later read of the
    // room sees the new end.
    co_await core.client->applyLocalSync(roomAccountDataSync(room->roomId, type, content));
}

// Counts every room, the rooms with fully loaded state and the members summed over all rooms, plus
// the number of open timelines.
ServiceMemory Groups::memory() const {
    ServiceMemory figures;
    for (const auto& room : core_->client->roomList()) {
        ++figures.rooms;
        if (room->stateFullyLoaded) ++figures.whole;
        figures.members += int(room->members.size());
    }
    figures.open = int(core_->openTimelines.size());
    return figures;
}

QCoro::Task<void> Groups::leaveAndForget(QString chatId) {
    auto core = core_;
    auto leaving = this->leaving;
    auto work = [core, leaving, chatId]() -> QCoro::Task<void> {
        // An unknown room means there is nothing to leave.
        if (!core->client->room(chatId)) co_return;
        co_await matrix::room_ops::leave(core->client, chatId);
        if (leaving) co_await leaving->forgetLocally(chatId);
    };
    auto guarded = inChat(chatId, std::move(work));
    // A chatGone error from inChat is swallowed; any other error is rethrown before the server
    // forget is started.
    try {
        co_await std::move(guarded);
    } catch (const ChatException& e) {
        if (e.error() != ChatError::chatGone) throw;
    }
    // Not waited for: the chat is gone here whatever the server says.
    forgetOnServer(core_->client, chatId);
}

// keep holds Groups alive while leaveAndForget runs.
QCoro::Task<void> Groups::deleteChat(QString chatId) {
    auto keep = shared_from_this();
    auto leaving = leaveAndForget(chatId);
    co_await std::move(leaving);
}

QCoro::Task<void> Groups::deleteTelegramChat(QString chatId, bool forEveryone) {
    auto keep = shared_from_this();
    auto core = core_;
    auto work = [core, chatId, forEveryone]() -> QCoro::Task<void> {
        if (!core->client->room(chatId)) co_return;
        const matrix::api::Transport transport = core->client->transport();
        bj::object content;
        // The flag is sent in the event content as a JSON boolean, with a fresh transaction id.
        content["delete_for_everyone"] = forEveryone;
        co_await matrix::api::sendEvent(transport, chatId, u"com.beeper.delete_chat"_s,
                                        matrix::SendQueue::newTransactionId(), std::move(content));
    };
    auto guarded = inChat(chatId, std::move(work));
    try {
        co_await std::move(guarded);
    } catch (const ChatException& e) {
        // A chat that is already gone ends the deletion here. Otherwise the room is then left and
        // forgotten like any other chat.
        if (e.error() == ChatError::chatGone) co_return;
        throw;
    }
    auto leaving = leaveAndForget(chatId);
    co_await std::move(leaving);
}
