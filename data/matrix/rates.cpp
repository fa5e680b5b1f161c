#include "data/matrix/rates.h"

#include "data/content/rates_widget.h"
#include "data/matrix/watch_stream.h"
#include "platform/async/detach.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace matrix_chat_service {

std::optional<RatesWidget> ratesOf(const matrix::RoomSnapshot& room, const QString& ownUserId) {
    const auto state = room.stateEvent(QString::fromLatin1(rates_widget::widgetStateType));
    if (!state || !ownUserId.contains(u':')) return std::nullopt;
    const QString domain = ownUserId.section(u':', 1);
    if (!rates_widget::isRatesAccount(state->sender, domain)) return std::nullopt;
    return rates_widget::parseRatesWidget(state->content());
}

namespace {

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
        if (!room) return;
        auto rates = ratesOf(*room, core->client->userId());
        // Equal panels are not emitted again, so the view rebuilds only on real changes.
        if (emitted && rates == last) return;
        emitted = true;
        last = rates;
        emit(rates);
    }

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
            subscriptions.push_back(watch->core->client->syncs().listen([weak](const matrix::SyncUpdatePtr& sync) {
                const auto w = weak.lock();
                if (!w || !w->started) return;
                const bool touched = std::any_of(sync->join.cbegin(), sync->join.cend(),
                                                 [&](const auto& room) { return room.roomId == w->chatId; });
                if (touched) w->push();
            }));
            return subscriptions;
        };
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
