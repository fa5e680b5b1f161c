#pragma once

#include <QTimer>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <utility>
#include <variant>

namespace async {

namespace detail {

// Lets the next operation of a chain start once the one before it has finished.
class ChainGate : public std::enable_shared_from_this<ChainGate> {
public:
    // The next operation starts on a later turn of the event loop, after this operation's caller
    // has had its answer: callers wake in call order and a run of quick operations does not nest.
    void open() {
        if (!next_) {
            open_ = true;
            return;
        }
        QTimer::singleShot(0, [gate = shared_from_this()] {
            gate->open_ = true;
            if (auto next = std::exchange(gate->next_, {})) next.resume();
        });
    }

    auto operator co_await() {
        struct Awaiter {
            ChainGate& gate;
            bool await_ready() const noexcept { return gate.open_; }
            void await_suspend(std::coroutine_handle<> h) noexcept { gate.next_ = h; }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

private:
    bool open_ = false;
    std::coroutine_handle<> next_;
};

// The operation lives in this frame, so a coroutine lambda's captures outlive its task.
template <typename R, typename Operation>
QCoro::Task<R> runAfter(Operation operation, std::shared_ptr<ChainGate> previous, std::shared_ptr<ChainGate> mine) {
    if (previous) co_await *previous;
    previous.reset();
    using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    std::optional<Stored> result;
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<R>) {
            co_await operation();
            result.emplace();
        } else {
            result.emplace(co_await operation());
        }
    } catch (...) {
        error = std::current_exception();
    }
    mine->open();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*result);
}

}  // namespace detail

// Runs operations strictly one after another in call order. A failed operation does not stop
// the chain: its caller gets the failure and the next operation runs. The chain keeps running
// when the SerialChain object or a caller's task is dropped.
class SerialChain {
public:
    SerialChain() = default;
    SerialChain(const SerialChain&) = delete;
    SerialChain& operator=(const SerialChain&) = delete;

    // operation: a callable returning QCoro::Task<R>; it is called when its turn comes.
    // GCC 12 destroys a lambda that captures by value twice when it is made inside a co_await
    // expression; name the callable first, then `co_await x.run(callable)`.
    template <typename Operation>
    auto run(Operation operation) -> QCoro::Task<typename std::invoke_result_t<Operation&>::value_type> {
        using R = typename std::invoke_result_t<Operation&>::value_type;
        auto previous = std::exchange(tail_, std::make_shared<detail::ChainGate>());
        return detail::runAfter<R>(std::move(operation), std::move(previous), tail_);
    }

private:
    std::shared_ptr<detail::ChainGate> tail_;
};

}  // namespace async
