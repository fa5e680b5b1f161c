/*
 * Streams a chat's rates panel and sends the requests the panel makes. ratesOf reads the panel
 * from room state, but only when its sender is the rates account of the user's own domain.
 * RatesWatch wraps that in a stream: it emits none until the room is known, then re-reads the
 * panel on every sync that touches the chat and skips values equal to the last one.
 * refreshRatesWidget and rateHistory send custom room events through the chat guard. rateHistory
 * starts listening to syncs through HistoryReplies before it sends its ask, then waits, bounded by
 * a timer, for the account's reply that names that ask.
 */
#include "data/matrix/rates.h"

#include "data/content/rates_widget.h"
#include "data/matrix/watch_stream.h"
#include "platform/async/detach.h"
#include "platform/async/promise.h"
#include "platform/json/json.h"
#include "platform/matrix/api/rooms.h"
#include "platform/matrix/send_queue.h"

#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace matrix_chat_service {

// The domain is the section after the first colon of the own id, up to any further colon:
// @me:example.org gives example.org. An id without a colon yields none, and so does state set by
// any other sender.
std::optional<RatesWidget> ratesOf(const matrix::RoomSnapshot& room, const QString& ownUserId) {
    const auto state = room.stateEvent(QString::fromLatin1(rates_widget::widgetStateType));
    if (!state || !ownUserId.contains(u':')) return std::nullopt;
    const QString domain = ownUserId.section(u':', 1);
    if (!rates_widget::isRatesAccount(state->sender, domain)) return std::nullopt;
    return rates_widget::parseRatesWidget(state->content());
}

namespace {

// State of one stream run. closed is set on cancel. started is set once the room is known; syncs
// are ignored before that. emitted and last hold the previous value so equal panels are not sent
// again.
struct RatesWatch : std::enable_shared_from_this<RatesWatch> {
    std::shared_ptr<Core> core;
    QString chatId;
    std::function<void(const std::optional<RatesWidget>&)> emit;
    bool closed = false;
    bool started = false;
    bool emitted = false;
    std::optional<RatesWidget> last;

    void push() {
        if (closed || !emit) return;
        const auto room = core->client->room(chatId);
        // A room that is missing at push time emits nothing, rather than none.
        if (!room) return;
        auto rates = ratesOf(*room, core->client->userId());
        // Equal panels are not emitted again, so the view rebuilds only on real changes.
        if (emitted && rates == last) return;
        emitted = true;
        last = rates;
        emit(rates);
    }

    // When the room is missing, none is emitted at once and marked as emitted. A room that later
    // appears without a panel therefore compares equal to it and emits nothing new.
    void start() {
        if (core->client->room(chatId)) {
            started = true;
            push();
            return;
        }
        emit(std::nullopt);
        emitted = true;
        async::detach(waitForRoom());
    }

    // The coroutine keeps the watch alive while it waits. The stop check reads closed, so
    // cancelling the stream ends the wait, and a room found after cancel is dropped.
    QCoro::Task<void> waitForRoom() {
        auto keep = shared_from_this();
        std::weak_ptr<RatesWatch> weak = keep;
        auto stop = [weak] {
            const auto self = weak.lock();
            return !self || self->closed;
        };
        auto known = core->roomOnceKnown(chatId, std::move(stop));
        const auto room = co_await std::move(known);
        if (!room || closed) co_return;
        started = true;
        push();
    }
};

}  // namespace

// Each stream run builds its own RatesWatch. attach stores the emitter, and reasons subscribes to
// syncs. The first look starts the watch and always returns none, so values arrive only through
// emit. Cancel closes the watch and drops the emitter.
async::Stream<std::optional<RatesWidget>> watchRatesWidget(std::shared_ptr<Core> core, QString chatId) {
    return watchStream<std::optional<RatesWidget>>([core, chatId] {
        auto watch = std::make_shared<RatesWatch>();
        watch->core = core;
        watch->chatId = chatId;
        Watcher<std::optional<RatesWidget>> watcher;
        watcher.attach = [watch](std::function<void(const std::optional<RatesWidget>&)> emit) {
            watch->emit = std::move(emit);
        };
        watcher.reasons = [watch](std::function<void()>) {
            std::vector<async::Subscription> subscriptions;
            std::weak_ptr<RatesWatch> weak = watch;
            // Syncs reach the watch through a weak pointer and only after start. A sync counts
            // when any joined room in it is this chat.
            subscriptions.push_back(watch->core->client->syncs().listen([weak](const matrix::SyncUpdatePtr& sync) {
                const auto w = weak.lock();
                if (!w || !w->started) return;
                const bool touched = std::any_of(sync->join.cbegin(), sync->join.cend(),
                                                 [&](const auto& room) { return room.roomId == w->chatId; });
                if (touched) w->push();
            }));
            return subscriptions;
        };
        // The shared flag makes start run only on the first look, even if look is called again.
        auto first = std::make_shared<bool>(true);
        watcher.look = [watch, first]() -> std::optional<std::optional<RatesWidget>> {
            if (std::exchange(*first, false)) watch->start();
            return std::nullopt;
        };
        watcher.onCancel = [watch] {
            watch->closed = true;
            watch->emit = nullptr;
        };
        return watcher;
    });
}

}  // namespace matrix_chat_service

namespace matrix_chat_service {

namespace {

const QString refreshType = QStringLiteral("com.ravlen.widget.refresh");
const QString askType = QStringLiteral("com.ravlen.widget.history.ask");
const QString historyType = QStringLiteral("com.ravlen.widget.history");

}  // namespace

// Sends an empty refresh event with a fresh transaction id. A chat unknown to the client is
// silently skipped, and no reply is awaited.
QCoro::Task<void> refreshRatesWidget(std::shared_ptr<Core> core, QString chatId) {
    auto work = [core, chatId]() -> QCoro::Task<void> {
        if (!core->client->room(chatId)) co_return;
        const matrix::api::Transport transport = core->client->transport();
        co_await matrix::api::sendEvent(transport, chatId, refreshType, matrix::SendQueue::newTransactionId(),
                                        boost::json::object{});
    };
    return core->guard(std::move(work), chat_guard::Options{chatId});
}

// Collects every history event from the rates account in this chat's timeline, whether or not the
// ask id is known yet, then checks whether the answer is among them.
bool HistoryReplies::take(const matrix::SyncUpdate& sync) {
    for (const auto& room : sync.join) {
        if (room.roomId != chatId) continue;
        for (const auto& event : room.timeline)
            if (event && event->type == historyType && event->sender == ratesAccount) replies.append(event->content());
    }
    return look();
}

// The first stored reply whose asked field equals the ask id becomes the answer and stays. Before
// the ask id is known, nothing can match.
bool HistoryReplies::look() {
    if (answer) return true;
    if (!askId) return false;
    for (const auto& reply : replies) {
        if (json::readString(reply, "asked").value == *askId) {
            answer = reply;
            return true;
        }
    }
    return false;
}

QCoro::Task<RateHistory> rateHistory(std::shared_ptr<Core> core, QString chatId, QString coin, RateRange range,
                                     std::chrono::milliseconds wait) {
    auto work = [core, chatId, coin, range, wait]() -> QCoro::Task<RateHistory> {
        const QString userId = core->client->userId();
        if (!userId.contains(u':')) throw ChatException(ChatError::unknown, u"rates: not signed in"_s);
        if (!core->client->room(chatId)) throw ChatException(ChatError::unknown, u"rates: no such chat"_s);

        auto heard = std::make_shared<HistoryReplies>();
        heard->chatId = chatId;
        // The rates account is a fixed localpart on the own id's domain, read the same way ratesOf
        // reads it.
        heard->ratesAccount = u"@ravlen=rates:"_s + userId.section(u':', 1);
        async::Promise<bool> answered;
        // Replies count from before the ask goes out: one may come in the sync that confirms it.
        async::Subscription syncs =
            core->client->syncs().listen([heard, answered](const matrix::SyncUpdatePtr& sync) mutable {
                if (sync && heard->take(*sync)) answered.resolve(true);
            });
        try {
            boost::json::object ask{{"coin", json::toValue(coin)},
                                    {"range", json::toValue(rates::rateRangeName(range))}};
            const matrix::api::Transport transport = core->client->transport();
            auto sending = matrix::api::sendEvent(transport, chatId, askType, matrix::SendQueue::newTransactionId(),
                                                  std::move(ask));
            heard->askId = co_await std::move(sending);
            // Checks the replies gathered while the send was in flight, because the sync carrying
            // the answer may already have arrived.
            if (heard->look()) answered.resolve(true);
            // The timer is tied to this frame: when the answer wins, the frame ends and the timer goes.
            QObject timerContext;
            QTimer::singleShot(wait, Qt::PreciseTimer, &timerContext,
                               [answered]() mutable { answered.resolve(false); });
            // Resolves true from a matching sync, or false from the timer, whichever fires first.
            const bool gotIt = co_await answered;
            syncs.cancel();
            if (!gotIt) throw ChatException(ChatError::network, u"rates: no answer"_s);
        } catch (...) {
            syncs.cancel();
            throw;
        }
        // answer is set here, because gotIt is true only after look has stored one.
        auto history = rates_widget::parseRateHistory(*heard->answer);
        if (!history) throw ChatException(ChatError::unknown, u"rates: not a history"_s);
        co_return std::move(*history);
    };
    return core->guard(std::move(work), chat_guard::Options{chatId});
}

}  // namespace matrix_chat_service
