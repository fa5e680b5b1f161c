/*
 * Tests SingleFlight, which lets the callers of run share one call while it is running and starts
 * a new one once that call has finished or failed. The starter passed to run is called only when
 * no call is running; later callers wait on the same result. Gates make each call finish exactly
 * when the test says.
 */
#include "platform/async/single_flight.h"
#include "tests/platform/async/gated_task.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QString>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using testsupport::runTask;

TEST(SingleFlight, CallersShareOneRunningCall) {
    async::SingleFlight<int> flight;
    async::Promise<int> gate;
    int starts = 0;
    auto start = [&] {
        ++starts;
        return asynctest::gated(gate);
    };
    auto first = flight.run(start);
    auto second = flight.run(start);
    // Both callers are waiting on one call, which stays running until the gate opens.
    EXPECT_TRUE(flight.isRunning());
    gate.resolve(42);
    EXPECT_EQ(runTask(std::move(first), 1s), 42);
    EXPECT_EQ(runTask(std::move(second), 1s), 42);
    // The starter ran once for both callers.
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(flight.isRunning());

    // After it finished, a call starts fresh.
    async::Promise<int> again;
    auto third = flight.run([&] {
        ++starts;
        return asynctest::gated(again);
    });
    again.resolve(43);
    EXPECT_EQ(runTask(std::move(third), 1s), 43);
    // A call after the first one finished ran the starter again.
    EXPECT_EQ(starts, 2);
}

TEST(SingleFlight, FailureReachesEveryWaiterAndDoesNotStick) {
    async::SingleFlight<void> flight;
    async::Promise<void> gate;
    auto first = flight.run([gate] { return asynctest::gated(gate); });
    auto second = flight.run([gate] { return asynctest::gated(gate); });
    gate.reject(std::make_exception_ptr(std::runtime_error("offline")));
    EXPECT_THROW(runTask(std::move(first), 1s), std::runtime_error);
    // Both waiters get the same failure, and it is not kept for later calls.
    EXPECT_THROW(runTask(std::move(second), 1s), std::runtime_error);
    // A call that throws before returning a task fails its callers the same way.
    EXPECT_THROW(runTask(flight.run([]() -> QCoro::Task<void> { throw std::logic_error("no start"); }), 1s),
                 std::logic_error);
    async::Promise<void> ok;
    ok.resolve();
    // A fresh call succeeds after the failures above, so no failure sticks.
    runTask(flight.run([ok] { return asynctest::gated(ok); }), 1s);
}

// The callable is a coroutine lambda with captures; it must live as long as its task.
TEST(SingleFlight, KeepsACoroutineLambdaAliveWhileItRuns) {
    async::SingleFlight<QString> flight;
    async::Promise<int> gate;
    auto task = flight.run([name = u"room"_qs, gate]() -> QCoro::Task<QString> {
        // name is read only after this await resumes, so the check below fails if the callable is
        // released any earlier.
        const int n = co_await gate;
        co_return name + QString::number(n);
    });
    gate.resolve(7);
    EXPECT_EQ(runTask(std::move(task), 1s), u"room7"_qs);
}

TEST(SingleFlight, WaiterCallingAgainStartsANewCall) {
    async::SingleFlight<int> flight;
    async::Promise<int> gate;
    async::Promise<int> next;
    next.resolve(2);
    auto chained = [&]() -> QCoro::Task<int> {
        // Named first: GCC 12 destroys a capturing lambda made inside a co_await expression twice.
        auto startFirst = [gate] { return asynctest::gated(gate); };
        auto startSecond = [next] { return asynctest::gated(next); };
        // The second run starts only after the first call's result has reached this waiter, so it
        // starts a new call instead of joining the finished one: 1 * 10 + 2 = 12.
        const int first = co_await flight.run(startFirst);
        const int second = co_await flight.run(startSecond);
        co_return first * 10 + second;
    };
    auto task = chained();
    gate.resolve(1);
    EXPECT_EQ(runTask(std::move(task), 1s), 12);
}

}  // namespace
