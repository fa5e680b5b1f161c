/*
 * Tests SerialChain, which runs the operations given to run one at a time in call order. Tracker
 * logs the start and end of each step and the highest number of steps running together, so any
 * overlap shows as mostAtOnce above 1 or as an interleaved log. callAndNote and noteWake record
 * when each caller resumes and with what result, which checks that callers wake in the same order
 * as their operations.
 */
#include "platform/async/serial_chain.h"
#include "platform/async/sleep.h"
#include "tests/platform/async/gated_task.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::runTask;

struct Tracker {
    std::vector<std::string> log;
    int running = 0;
    int mostAtOnce = 0;
};

// Each operation waits a while; the first waits longest, so a chain that overlaps shows it.
QCoro::Task<int> step(Tracker* tracker, int id, std::chrono::milliseconds delay, bool fail) {
    tracker->log.push_back("start " + std::to_string(id));
    // Increments running before comparing, so two overlapping steps would push mostAtOnce to 2.
    tracker->mostAtOnce = std::max(tracker->mostAtOnce, ++tracker->running);
    co_await async::sleep(delay);
    --tracker->running;
    tracker->log.push_back("end " + std::to_string(id));
    // Throws only after logging its end, so a failed step still shows as finished.
    if (fail) throw std::runtime_error("step " + std::to_string(id));
    co_return id;
}

// Logs got or failed only when the caller resumes, so the log also shows the order in which
// callers wake.
QCoro::Task<void> callAndNote(QCoro::Task<int> task, Tracker* tracker, int id) {
    try {
        co_await std::move(task);
        tracker->log.push_back("got " + std::to_string(id));
    } catch (const std::runtime_error&) {
        tracker->log.push_back("failed " + std::to_string(id));
    }
}

TEST(SerialChain, RunsInCallOrderAndAFailureDoesNotStopIt) {
    Tracker tracker;
    async::SerialChain chain;
    // Step 1 is the slowest: if the chain let 2 or 3 start before 1 ended, the log would
    // interleave.
    auto a = callAndNote(chain.run([&] { return step(&tracker, 1, 30ms, false); }), &tracker, 1);
    auto b = callAndNote(chain.run([&] { return step(&tracker, 2, 1ms, true); }), &tracker, 2);
    auto c = callAndNote(chain.run([&] { return step(&tracker, 3, 1ms, false); }), &tracker, 3);
    // Awaiting c first is enough to drive the whole chain, since step 3 can only run after 1 and
    // 2.
    runTask(std::move(c), 2s);
    runTask(std::move(a), 1s);
    runTask(std::move(b), 1s);
    // The failure of step 2 reaches only its own caller, and step 3 still starts after it.
    const std::vector<std::string> expected{"start 1",  "end 1",   "got 1", "start 2", "end 2",
                                            "failed 2", "start 3", "end 3", "got 3"};
    EXPECT_EQ(tracker.log, expected);
    EXPECT_EQ(tracker.mostAtOnce, 1);
}

QCoro::Task<void> noteWake(QCoro::Task<int> task, std::vector<int>* woken) {
    woken->push_back(co_await std::move(task));
}

// Operations queued behind a slow one that then finish without suspending: each must run after
// the one before, and their callers must wake in call order (not the last one first).
TEST(SerialChain, QuickOperationsQueuedBehindASlowOneKeepCallOrder) {
    async::SerialChain chain;
    async::Promise<int> gate;
    std::vector<int> ran, woken;
    std::vector<QCoro::Task<void>> callers;
    // The first operation waits on the gate, so all 2000 quick ones queue behind it.
    callers.push_back(noteWake(chain.run([gate] { return asynctest::gated(gate); }), &woken));
    const int count = 2000;
    for (int i = 1; i <= count; ++i) {
        // Each quick operation completes without suspending, so only the chain keeps them in
        // order.
        callers.push_back(noteWake(chain.run([&ran, i]() -> QCoro::Task<int> {
            ran.push_back(i);
            co_return i;
        }),
                                   &woken));
    }
    // Nothing runs while the gate is closed.
    EXPECT_TRUE(ran.empty());
    gate.resolve(0);
    // The last caller wakes last, so waiting for it covers all the others.
    runTask(std::move(callers.back()), 5s);
    ASSERT_EQ(ran.size(), static_cast<size_t>(count));
    ASSERT_EQ(woken.size(), static_cast<size_t>(count + 1));
    // woken[0] is the gated call's 0 and woken[i] is i; ran is shifted by one because it leaves
    // out the gated call.
    for (int i = 0; i <= count; ++i) {
        ASSERT_EQ(woken[i], i);
        if (i < count) {
            ASSERT_EQ(ran[i], i + 1);
        }
    }
}

TEST(SerialChain, ChainOutlivesItsOwner) {
    Tracker tracker;
    QCoro::Task<int> last;
    {
        async::SerialChain chain;
        // The chain object goes out of scope with both operations still pending.
        auto first = chain.run([&] { return step(&tracker, 1, 5ms, false); });
        last = chain.run([&] { return step(&tracker, 2, 1ms, false); });
    }
    EXPECT_EQ(runTask(std::move(last), 2s), 2);
    // Four entries, a start and an end for each step, so step 1 ran too although its task was
    // dropped without being awaited.
    EXPECT_EQ(tracker.log.size(), 4u);
}

}  // namespace
