#include "platform/async/sleep.h"
#include "platform/async/timeout.h"
#include "tests/platform/async/gated_task.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace std::chrono_literals;
using testsupport::runTask;

QCoro::Task<int> answerAfter(std::chrono::milliseconds delay, int value) {
    co_await async::sleep(delay);
    co_return value;
}

QCoro::Task<int> failAfter(std::chrono::milliseconds delay) {
    co_await async::sleep(delay);
    throw std::logic_error("broken");
}

TEST(Sleep, WaitsAtLeastTheDelay) {
    QElapsedTimer clock;
    clock.start();
    runTask(async::sleep(30ms), 2s);
    EXPECT_GE(clock.elapsed(), 29);
    runTask(async::sleep(-5ms), 1s);  // finishes rather than hanging
}

TEST(WithTimeout, AnswerFailureOrTimedOut) {
    EXPECT_EQ(runTask(async::withTimeout(answerAfter(5ms, 4), 2s), 3s), 4);
    EXPECT_THROW(runTask(async::withTimeout(failAfter(5ms), 2s), 3s), std::logic_error);
    async::Promise<int> never;
    try {
        runTask(async::withTimeout(asynctest::gated(never), 20ms), 3s);
        FAIL() << "no timeout";
    } catch (const async::TimedOut& e) {
        EXPECT_EQ(e.limit(), 20ms);
        EXPECT_EQ(std::string(e.what()), "timed out after 20 ms");
    }
    never.resolve(0);
    // A task that finished before the call is not timed out, even with no time at all.
    async::Promise<int> ready;
    ready.resolve(9);
    EXPECT_EQ(runTask(async::withTimeout(asynctest::gated(ready), 0ms), 1s), 9);
}

TEST(WithTimeout, LateAnswerAfterTimeoutIsDropped) {
    async::Promise<void> gate;
    auto waiting = async::withTimeout(asynctest::gated(gate), 10ms);
    EXPECT_THROW(runTask(std::move(waiting), 2s), async::TimedOut);
    gate.resolve();  // the abandoned task finishes afterwards without touching the ended wait
    testsupport::spinFor(5ms);
}

TEST(WithTimeout, AnswerBeforeTheLimitCancelsTheTimer) {
    async::Promise<void> gate;
    auto waiting = async::withTimeout(asynctest::gated(gate), 30ms);
    gate.resolve();
    runTask(std::move(waiting), 1s);
    testsupport::spinFor(60ms);  // the dropped timer must not fire into the ended frame
}

}  // namespace
