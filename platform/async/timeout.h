#pragma once

#include "platform/async/promise.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <exception>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace async {

// What withTimeout throws when the limit passes first.
class TimedOut : public std::runtime_error {
public:
    explicit TimedOut(std::chrono::milliseconds limit)
        : std::runtime_error("timed out after " + std::to_string(limit.count()) + " ms"), limit_(limit) {}
    std::chrono::milliseconds limit() const { return limit_; }

private:
    std::chrono::milliseconds limit_;
};

namespace detail {

// Detached: keeps the task running to its end; a result after the timeout finds the promise done.
template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, Promise<T> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome.resolve();
        } else {
            outcome.resolve(co_await std::move(task));
        }
    } catch (...) {
        outcome.reject(std::current_exception());
    }
}

}  // namespace detail

// The task's result or failure, or TimedOut once the limit passes first. A task cannot be
// cancelled: one that timed out still runs to its end and its result is dropped.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    Promise<T> outcome;
    detail::settle(std::move(task), outcome);
    if (outcome.isDone()) co_return co_await outcome;
    // The timer is tied to this frame: when the task wins, the frame ends and the timer is dropped.
    QObject timerContext;
    QTimer::singleShot(std::max(limit, std::chrono::milliseconds(0)), Qt::PreciseTimer, &timerContext,
                       [outcome, limit]() mutable { outcome.reject(std::make_exception_ptr(TimedOut(limit))); });
    co_return co_await outcome;
}

}  // namespace async
