#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace testsupport {

struct TaskTimedOut : std::runtime_error {
    TaskTimedOut() : std::runtime_error("the task did not finish in time") {}
};

namespace detail {
template <typename T>
struct TaskOutcome {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
};

// Parameters by value: the frame owns everything it touches, so a task that outlives
// a timed-out test writes into its own state, never into a dead stack.
template <typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
    try {
        outcome->result.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

inline QCoro::Task<bool> asBool(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return true;
}
}  // namespace detail

// Runs the event loop until the task finishes or the limit passes; a test never waits unbounded.
// Rethrows what the task threw; throws TaskTimedOut when the limit passed.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    auto running = detail::collect(std::move(task), outcome);
    QElapsedTimer clock;
    clock.start();
    while (!outcome->done && clock.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    if (!outcome->done) throw TaskTimedOut();
    if (outcome->error) std::rethrow_exception(outcome->error);
    return std::move(*outcome->result);
}

inline void runTask(QCoro::Task<void> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    runTask(detail::asBool(std::move(task)), limit);
}

// Runs the event loop for a while (queued deliveries, zero timers), bounded.
inline void spinFor(std::chrono::milliseconds span) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < span.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// Runs the event loop until the condition holds or the limit passes; returns the condition.
template <typename Condition>
bool spinUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return condition();
}

}  // namespace testsupport
