#include "data/matrix/cleared_history.h"

#include "data/matrix/account_writes.h"
#include "data/model/chat_extras.h"
#include "platform/async/detach.h"
#include "platform/json/json.h"
#include "platform/matrix/room_ops.h"
#include "platform/matrix/timeline.h"

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace {

qint64 clearedMarkOf(const matrix::RoomSnapshot& room) {
    const auto data = room.accountData.value(ClearedHistory::clearedType);
    return data ? cleared_history::clearedTsOf(&data->content) : 0;
}

bool reachedServer(const matrix::Event& event) {
    return event.sendStatus == matrix::SendStatus::none || event.sendStatus == matrix::SendStatus::sent ||
           event.sendStatus == matrix::SendStatus::synced;
}

QCoro::Task<void> quietly(QCoro::Task<void> work) {
    try {
        co_await std::move(work);
    } catch (...) {}
}

}  // namespace

ClearedHistory::ClearedHistory(std::shared_ptr<Core> core, std::shared_ptr<Timelines> timelines,
                               std::shared_ptr<HistoryMarks> marks)
    : core_(std::move(core)), timelines_(std::move(timelines)), marks_(std::move(marks)) {}

QCoro::Task<bool> ClearedHistory::clearHistory(QString chatId, bool forEveryone) {
    auto self = shared_from_this();
    auto work = [self, chatId, forEveryone] { return self->clear(chatId, forEveryone); };
    return core_->guard(std::move(work), chat_guard::Options{chatId});
}

QCoro::Task<bool> ClearedHistory::clear(QString chatId, bool forEveryone) {
    auto keep = shared_from_this();
    Core& core = *core_;
    const auto room = core.room(chatId);
    if (core.client->userId().isEmpty()) co_return false;
    const auto telegram = HistoryMarks::telegramOf(*room);
    qint64 bridgeTime = 0;
    if (telegram) {
        if (!telegramClearRoute) co_return false;
        auto asking = telegramClearRoute(room->roomId, telegram->receiver, forEveryone);
        const auto answer = co_await std::move(asking);
        if (!answer) co_return false;
        bridgeTime = *answer;
    }
    const qint64 current = clearedMarkOf(*room);
    qint64 mark = bridgeTime;
    if (mark < 1) {
        std::optional<qint64> newest;
        if (room->lastEvent) newest = room->lastEvent->originServerTs;
        if (const auto timeline = core.openTimelineOf(chatId))
            for (const auto& event : timeline->events())
                if (reachedServer(*event)) {
                    newest = std::max(newest.value_or(0), event->originServerTs);
                    break;
                }
        mark = std::max(newest.value_or(core.now().toMSecsSinceEpoch()), current);
    }
    const bj::object content{{"ts", mark}};
    if (!telegram) co_await matrix::room_ops::setRoomAccountData(core.client, chatId, clearedType, content);
    if (mark > current)
        co_await core.client->applyLocalSync(matrix_chat_service::roomAccountDataSync(chatId, clearedType, content));
    if (const auto timeline = core.openTimelineOf(chatId)) timeline->update();
    if (!core.chatsChanged().isClosed()) core.chatsChanged().add(std::nullopt);
    async::detach(quietly(timelines_->markRead(chatId)));
    co_return true;
}

QCoro::Task<void> ClearedHistory::markUnread(QString chatId, bool unread) {
    auto self = shared_from_this();
    auto work = [self, chatId, unread]() -> QCoro::Task<void> {
        auto marking = [self, chatId, unread] { return self->mark(chatId, unread); };
        co_await self->core_->writesOf(Core::roomKey(chatId, u"m.marked_unread"_s)).run(marking);
    };
    return core_->guard(std::move(work), chat_guard::Options{chatId});
}

// Runs in the chat's chain of unread marks: the room read here shows the mark before it.
QCoro::Task<void> ClearedHistory::mark(QString chatId, bool unread) {
    auto keep = shared_from_this();
    Core& core = *core_;
    const auto room = core.room(chatId);
    const auto marked = room->accountData.value(u"m.marked_unread"_s);
    const bool now = marked && json::readBool(marked->content, "unread").value == true;
    if (now != unread) {
        const bj::object content{{"unread", unread}};
        co_await matrix::room_ops::setRoomAccountData(core.client, chatId, u"m.marked_unread"_s, content);
        co_await core.client->applyLocalSync(
            matrix_chat_service::roomAccountDataSync(chatId, u"m.marked_unread"_s, content));
        if (!core.chatsChanged().isClosed()) core.chatsChanged().add(std::nullopt);
    }
    marks_->tellTelegramUnread(*room, unread);
}
