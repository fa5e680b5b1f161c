/*
 * Tests Generation, which hands out tickets of which only the newest from the same guard counts as
 * current, and ifCurrent, which runs a task and passes its result on only if its ticket is still
 * current when the task ends. Tasks are gated by promises that the test resolves by hand, so the
 * order of completion is exact rather than timed.
 */
#include "platform/async/generation.h"
#include "tests/platform/async/gated_task.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using testsupport::runTask;

TEST(Generation, OnlyTheNewestTicketIsCurrent) {
    async::Generation generation;
    auto first = generation.begin();
    EXPECT_TRUE(generation.isCurrent(first));
    auto second = generation.begin();
    // begin on the same guard retires every earlier ticket.
    EXPECT_FALSE(first.isCurrent());
    EXPECT_TRUE(second.isCurrent());
    // A default-constructed ticket belongs to no guard and is not current.
    EXPECT_FALSE(async::Generation::Ticket().isCurrent());

    // Another guard's tickets never count here, even with the same number.
    async::Generation other;
    auto foreign = other.begin();
    EXPECT_FALSE(generation.isCurrent(foreign));
}

TEST(Generation, TicketOutlivingItsGenerationIsNotCurrent) {
    async::Generation::Ticket ticket;
    {
        async::Generation generation;
        ticket = generation.begin();
        EXPECT_TRUE(ticket.isCurrent());
    }
    // Destroying the guard retires its tickets, and a ticket must still answer isCurrent
    // afterwards.
    EXPECT_FALSE(ticket.isCurrent());
}

// The search for "a" answers after the search for "ab": its answer must be dropped.
TEST(Generation, LateAnswerAfterANewerCallIsDropped) {
    async::Generation searches;
    async::Promise<int> slow, fast;
    auto older = async::ifCurrent(searches.begin(), asynctest::gated(slow));
    auto newer = async::ifCurrent(searches.begin(), asynctest::gated(fast));
    // fast finishes first, then slow; older's ticket had already been replaced when it began, so
    // its value 1 is dropped and it yields nullopt.
    fast.resolve(2);
    slow.resolve(1);
    EXPECT_EQ(runTask(std::move(newer), 1s), std::optional<int>(2));
    EXPECT_EQ(runTask(std::move(older), 1s), std::nullopt);
}

TEST(Generation, LateFailureIsDroppedButCurrentFailureIsThrown) {
    async::Generation calls;
    async::Promise<int> stale, current;
    auto older = async::ifCurrent(calls.begin(), asynctest::gated(stale));
    auto newer = async::ifCurrent(calls.begin(), asynctest::gated(current));
    // A stale failure is swallowed into nullopt; a current one is rethrown to the caller.
    stale.reject(std::make_exception_ptr(std::runtime_error("old")));
    current.reject(std::make_exception_ptr(std::runtime_error("new")));
    EXPECT_EQ(runTask(std::move(older), 1s), std::nullopt);
    EXPECT_THROW(runTask(std::move(newer), 1s), std::runtime_error);

    async::Promise<void> done, later;
    auto finishedOld = async::ifCurrent(calls.begin(), asynctest::gated(done));
    auto finishedNew = async::ifCurrent(calls.begin(), asynctest::gated(later));
    done.resolve();
    later.resolve();
    // For void tasks the result is a bool: false when the ticket was stale, true when it was
    // current.
    EXPECT_FALSE(runTask(std::move(finishedOld), 1s));
    EXPECT_TRUE(runTask(std::move(finishedNew), 1s));
}

}  // namespace
