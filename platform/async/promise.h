/*
 * A one-shot result handed from a callback to one awaiting coroutine. Every copy shares one heap
 * State, so the side that resolves and the side that awaits see the same flags. resolve or reject
 * records the outcome and sets done, and finish then resumes the waiter inline, so the coroutine
 * runs on before resolve or reject returns. If the promise is already settled, awaiting it does
 * not suspend: calling resolve(5) first makes a later co_await return 5 at once. Promise<void> has
 * the same flow without a value.
 */
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace async {

// A one-shot result that one coroutine awaits and a callback fills in.
// Copies share the state, so the filling side can be captured by value.
// The first resolve or reject wins; later ones are ignored.
template <typename T>
class Promise {
public:
    Promise() : state_(std::make_shared<State>()) {}

    void resolve(T value) {
        if (state_->done) return;
        state_->value.emplace(std::move(value));
        finish();
    }
    void reject(std::exception_ptr error) {
        if (state_->done) return;
        state_->error = std::move(error);
        finish();
    }
    bool isDone() const { return state_->done; }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->done; }
            // Only this one handle is stored, and it is the one that finish resumes.
            void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
            T await_resume() {
                // The error is checked first because after a reject the value stays empty and must
                // not be read.
                if (state->error) std::rethrow_exception(state->error);
                return std::move(*state->value);
            }
        };
        return Awaiter{state_};
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };

    void finish() {
        state_->done = true;
        // The handle is taken out before resuming, so it is resumed at most once and no stale
        // handle stays in the state.
        if (auto h = std::exchange(state_->waiter, {})) h.resume();
    }

    std::shared_ptr<State> state_;
};

// The same for an operation that only finishes or fails.
template <>
class Promise<void> {
public:
    Promise() : state_(std::make_shared<State>()) {}

    void resolve() {
        if (state_->done) return;
        finish();
    }
    void reject(std::exception_ptr error) {
        if (state_->done) return;
        state_->error = std::move(error);
        finish();
    }
    bool isDone() const { return state_->done; }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
            void await_resume() {
                if (state->error) std::rethrow_exception(state->error);
            }
        };
        return Awaiter{state_};
    }

private:
    struct State {
        bool done = false;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };

    void finish() {
        state_->done = true;
        if (auto h = std::exchange(state_->waiter, {})) h.resume();
    }

    std::shared_ptr<State> state_;
};

}  // namespace async
