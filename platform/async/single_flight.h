#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace async {

namespace detail {

// One running call and everyone waiting for it. Each waiter gets its own copy of the answer.
template <typename T>
struct Flight {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    bool done = false;
    std::optional<Stored> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish() {
        done = true;
        // Taken out first: a resumed waiter may start the next flight or wait again.
        auto resuming = std::exchange(waiters, {});
        for (auto waiter : resuming) waiter.resume();
    }

    auto operator co_await() {
        struct Awaiter {
            Flight& flight;
            bool await_ready() const noexcept { return flight.done; }
            void await_suspend(std::coroutine_handle<> h) { flight.waiters.push_back(h); }
            T await_resume() const {
                if (flight.error) std::rethrow_exception(flight.error);
                if constexpr (!std::is_void_v<T>) return *flight.value;
            }
        };
        return Awaiter{*this};
    }
};

template <typename T>
struct FlightSlot {
    std::shared_ptr<Flight<T>> running;
};

// The call itself. The callable lives in this frame, so a coroutine lambda's captures stay
// alive for as long as the task it returned runs.
template <typename T, typename Start>
QCoro::Task<void> fly(Start start, std::shared_ptr<Flight<T>> flight, std::shared_ptr<FlightSlot<T>> slot) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await start();
            flight->value.emplace();
        } else {
            flight->value.emplace(co_await start());
        }
    } catch (...) {
        flight->error = std::current_exception();
    }
    // Cleared before the waiters wake, so a call made from one of them starts afresh.
    if (slot->running == flight) slot->running.reset();
    flight->finish();
}

template <typename T>
QCoro::Task<T> joinFlight(std::shared_ptr<Flight<T>> flight) {
    co_return co_await *flight;
}

}  // namespace detail

// One running call shared by all callers: run() starts the call only when none is running,
// otherwise it joins the running one (its callable is then not called). Every caller gets the
// same answer or failure; a call made after it finished starts fresh.
template <typename T>
class SingleFlight {
public:
    SingleFlight() : slot_(std::make_shared<detail::FlightSlot<T>>()) {}
    SingleFlight(const SingleFlight&) = delete;
    SingleFlight& operator=(const SingleFlight&) = delete;

    // start: a callable returning QCoro::Task<T>.
    // GCC 12 destroys a lambda that captures by value twice when it is made inside a co_await
    // expression; name the callable first, then `co_await x.run(callable)`.
    template <typename Start>
    QCoro::Task<T> run(Start start) {
        auto flight = slot_->running;
        if (!flight) {
            flight = std::make_shared<detail::Flight<T>>();
            slot_->running = flight;
            detail::fly<T>(std::move(start), flight, slot_);
        }
        return detail::joinFlight<T>(std::move(flight));
    }

    bool isRunning() const { return slot_->running != nullptr; }

private:
    std::shared_ptr<detail::FlightSlot<T>> slot_;
};

}  // namespace async
