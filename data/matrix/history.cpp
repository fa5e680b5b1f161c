#include "data/matrix/history.h"

#include "data/content/service_accounts.h"
#include "platform/matrix/room_ops.h"
#include "platform/matrix/send_queue.h"
#include "platform/matrix/timeline.h"

using namespace Qt::StringLiterals;
namespace bj = boost::json;

History::History(std::shared_ptr<Core> core) : core_(std::move(core)) {}

QCoro::Task<OlderMessages> History::loadOlder(QString chatId) {
    auto keep = shared_from_this();
    const auto timeline = core_->openTimelineOf(chatId);
    if (!timeline) co_return OlderMessages::more;
    auto& flight = older_[chatId];
    if (!flight) flight = std::make_shared<async::SingleFlight<OlderMessages>>();
    auto running = flight;
    auto start = [timeline] { return requestOlder(timeline); };
    co_return co_await running->run(start);
}

QCoro::Task<OlderMessages> History::requestOlder(std::shared_ptr<matrix::Timeline> timeline) {
    if (timeline->reachedStart()) co_return OlderMessages::end;
    try {
        co_await timeline->paginateBack(pageSize);
    } catch (...) {
        co_return OlderMessages::failed;
    }
    co_return timeline->reachedStart() ? OlderMessages::end : OlderMessages::more;
}

QCoro::Task<void> History::setTyping(QString chatId, bool typing) {
    auto keep = shared_from_this();
    try {
        if (!core_->client->room(chatId)) co_return;
        co_await matrix::room_ops::setTyping(core_->client, chatId, typing);
    } catch (...) {
        // A typing notice is a courtesy: nobody is told when it does not arrive.
    }
}

QCoro::Task<void> History::sendAgentCommand(QString chatId, AgentCommand command) {
    auto self = shared_from_this();
    auto work = [self, chatId, command]() -> QCoro::Task<void> {
        Core& core = *self->core_;
        const auto room = core.client->room(chatId);
        if (!room) co_return;
        bj::object content = service_accounts::agentCommandContent(command);
        for (const auto& item : core.extraFor(*room)) content[item.key()] = item.value();
        const QString txid = matrix::SendQueue::newTransactionId();
        auto queue = core.client->sendQueue(chatId);
        Core::SendOperation operation = [queue, content, txid] {
            return queue->send(u"m.room.message"_s, content, txid);
        };
        auto sending = core.send(room, txid, std::move(operation));
        co_await std::move(sending);
    };
    auto guarded = core_->guard(std::move(work), chat_guard::Options{chatId, false});
    co_await std::move(guarded);
}
