#pragma once

// The single-listener streams of the chat service's watch operations: each listen makes a
// fresh watcher, subscribes it to its reasons to look again, and looks once at once. The
// watcher decides at every look whether there is something new to emit.

#include "platform/async/stream.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace matrix_chat_service {

template <typename T>
struct Watcher {
    // One look: a value to emit, or none to stay quiet. Keeps its own memory of the last value.
    std::function<std::optional<T>()> look;
    // Subscribes the reasons to look again; each one calls `poke`.
    std::function<std::vector<async::Subscription>(std::function<void()> poke)> reasons;
    // Runs once when the listener goes.
    std::function<void()> onCancel;
    // For watchers that emit later, from work of their own: given the emit step at listen.
    std::function<void(std::function<void(const T&)> emit)> attach;
};

namespace detail {

template <typename T>
struct WatchState {
    Watcher<T> watcher;
    std::function<void(const T&)> onValue;
    std::vector<async::Subscription> subscriptions;
    bool closed = false;

    void poke() {
        if (closed || !watcher.look) return;
        auto value = watcher.look();
        if (value && onValue && !closed) onValue(*value);
    }
};

template <typename T>
class WatchNode final : public async::detail::SubscriptionNode {
public:
    explicit WatchNode(std::shared_ptr<WatchState<T>> state) : state_(std::move(state)) {}
    void cancel() noexcept override {
        if (!state_ || state_->closed) return;
        state_->closed = true;
        auto subscriptions = std::move(state_->subscriptions);
        for (auto& s : subscriptions) s.cancel();
        if (state_->watcher.onCancel) state_->watcher.onCancel();
        state_->onValue = nullptr;
    }
    bool active() const noexcept override { return state_ && !state_->closed; }

private:
    std::shared_ptr<WatchState<T>> state_;
};

template <typename T>
class WatchStream final : public async::detail::StreamImpl<T> {
public:
    explicit WatchStream(std::function<Watcher<T>()> make) : make_(std::move(make)) {}

    async::Subscription listen(std::function<void(const T&)> onValue, std::function<void(std::exception_ptr)>,
                               std::function<void()>) override {
        auto state = std::make_shared<WatchState<T>>();
        state->watcher = make_();
        state->onValue = std::move(onValue);
        std::weak_ptr<WatchState<T>> weak = state;
        if (state->watcher.attach)
            state->watcher.attach([weak](const T& value) {
                const auto s = weak.lock();
                if (s && !s->closed && s->onValue) s->onValue(value);
            });
        if (state->watcher.reasons)
            state->subscriptions = state->watcher.reasons([weak] {
                if (const auto s = weak.lock()) s->poke();
            });
        state->poke();
        return async::Subscription(std::make_shared<WatchNode<T>>(state));
    }
    bool isClosed() const override { return false; }
    std::optional<T> current() const override { return std::nullopt; }

private:
    std::function<Watcher<T>()> make_;
};

}  // namespace detail

template <typename T>
async::Stream<T> watchStream(std::function<Watcher<T>()> make) {
    return async::Stream<T>(std::make_shared<detail::WatchStream<T>>(std::move(make)));
}

}  // namespace matrix_chat_service
