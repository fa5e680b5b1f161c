/*
 * Tests AsyncValue states and how StreamProvider and FutureProvider turn streams and coroutine
 * results into those states. current() keeps the last data through reloading and failure, and
 * settled() gives a value only in the plain data state. Futures are driven by promises the test
 * resolves or rejects by hand. Streams are driven by StreamControllers that the test adds values
 * and errors to. A provider with no function yields an error value carrying the override message.
 */
#include "providers_test_support.h"

#include "platform/async/promise.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <map>

using prov::AsyncValue;
using prov::Container;
using prov::FutureProvider;
using prov::Ref;
using prov::StreamProvider;

TEST(AsyncValue, CurrentKeepsTheEarlierValueSettledDoesNot) {
    const auto loaded = AsyncValue<int>::data(3);
    const auto failure = std::make_exception_ptr(std::runtime_error("x"));
    // Expected current() and settled() for each state; what labels the failure output.
    struct Case {
        const char* what;
        AsyncValue<int> value;
        std::optional<int> current, settled;
    };
    // Reloading and failing after data keep 3 in current() only; an error with no earlier data has
    // nothing to keep.
    const Case cases[] = {
        {"first load", AsyncValue<int>::loading(), std::nullopt, std::nullopt},
        {"data", loaded, 3, 3},
        {"reloading", loaded.reloading(), 3, std::nullopt},
        {"failed after data", loaded.failed(failure), 3, std::nullopt},
        {"failed at once", AsyncValue<int>::error(failure), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.current(), c.current) << c.what;
        EXPECT_EQ(c.value.settled(), c.settled) << c.what;
    }
}

TEST(StreamProvider, FollowsTheStreamThroughLoadingDataAndError) {
    async::StreamController<int> source;
    const StreamProvider<int> numbers{"numbers", [&](Ref) { return source.stream(); }};
    Container c;
    // No event has been added yet, so the first state is loading.
    EXPECT_TRUE(c.read(numbers).isLoading());
    source.add(1);
    EXPECT_EQ(c.read(numbers).settled(), 1);
    source.addError(std::make_exception_ptr(std::runtime_error("lost")));
    // An error keeps the last data, 1, as current().
    auto failed = c.read(numbers);
    ASSERT_TRUE(failed.hasError());
    EXPECT_EQ(messageOf(failed.error()), "lost");
    EXPECT_EQ(failed.current(), 1);
    source.add(2);  // the stream goes on after an error
    EXPECT_EQ(c.read(numbers).settled(), 2);
}

TEST(StreamProvider, RecomputedItCancelsTheOldSubscriptionAndKeepsTheEarlierValueWhileLoading) {
    // One controller per account number, so the test can reach account 1's controller after the
    // recompute.
    std::map<int, std::unique_ptr<async::StreamController<QString>>> perAccount;
    const auto account = cellProvider("account", 1);
    const StreamProvider<QString> profile{"profile", [&](Ref ref) {
                                              // watch returns the account number used as the map
                                              // key; each recompute stores a new controller under
                                              // it.
                                              auto& slot = perAccount[ref.watch(account)];
                                              slot = std::make_unique<async::StreamController<QString>>();
                                              return slot->stream();
                                          }};
    Container c;
    auto keep = c.listen(profile, [](const AsyncValue<QString>&) {});
    perAccount[1]->add(QStringLiteral("anna"));
    c.notifier(account)->set(2);

    // The recompute cancelled the subscription to account 1's stream.
    EXPECT_FALSE(perAccount[1]->hasListeners());
    const auto reloading = c.read(profile);
    EXPECT_TRUE(reloading.isLoading());
    EXPECT_EQ(reloading.current(), QStringLiteral("anna"));
    EXPECT_EQ(reloading.settled(), std::nullopt);

    perAccount[1]->add(QStringLiteral("stale"));  // the old stream no longer counts
    perAccount[2]->add(QStringLiteral("boris"));
    EXPECT_EQ(c.read(profile).settled(), QStringLiteral("boris"));
}

TEST(StreamProvider, AHeldCurrentValueIsTheFirstStateWithoutALoadingStep) {
    // The controller starts out holding 5, so its stream has a value before any add.
    async::StreamController<int> source(5);
    std::vector<prov::AsyncState> seen;
    const StreamProvider<int> numbers{"numbers", [&](Ref) { return source.stream(); }};
    const prov::Provider<int> user{"user", [&](Ref ref) {
                                       // Records each state seen; a single data entry shows there
                                       // was no loading step before it.
                                       seen.push_back(ref.watch(numbers).state());
                                       return 0;
                                   }};
    Container c;
    c.read(user);
    EXPECT_EQ(seen, std::vector<prov::AsyncState>{prov::AsyncState::data});
}

namespace {
// Completes with the promise's value, or fails with its rejection once the promise settles.
QCoro::Task<int> answerOf(async::Promise<int> promise) {
    co_return co_await promise;
}
}  // namespace

TEST(FutureProvider, ALateAnswerOfAReplacedCallIsDropped) {
    std::vector<async::Promise<int>> calls;
    const auto query = cellProvider("query", 1);
    const FutureProvider<int> result{"result", [&](Ref ref) {
                                         ref.watch(query);
                                         calls.emplace_back();
                                         return answerOf(calls.back());
                                     }};
    Container c;
    auto keep = c.listen(result, [](const AsyncValue<int>&) {});
    // Listened, so the change recomputes at once and a second promise is pushed.
    c.notifier(query)->set(2);
    ASSERT_EQ(calls.size(), 2u);

    calls[1].resolve(20);
    // Calls answer out of order here: the newer call first, then the replaced one.
    calls[0].resolve(10);  // answers after the newer call: dropped
    // Lets any queued handling of either answer run before the check.
    testsupport::spinFor(std::chrono::milliseconds(5));
    // 20 comes from calls[1]; the later 10 from the replaced call is ignored.
    EXPECT_EQ(c.read(result).settled(), 20);
}

TEST(FutureProvider, CallsAgainOnChangeKeepingTheEarlierAnswerAndReportsFailures) {
    std::vector<async::Promise<int>> calls;
    const auto query = cellProvider("query", 1);
    const FutureProvider<int> result{"result", [&](Ref ref) {
                                         ref.watch(query);
                                         calls.emplace_back();
                                         return answerOf(calls.back());
                                     }};
    Container c;
    // The read starts the computation, and calls[0] is still pending.
    EXPECT_TRUE(c.read(result).isLoading());
    calls[0].resolve(1);
    EXPECT_EQ(c.read(result).settled(), 1);

    c.notifier(query)->set(2);
    // The recompute keeps the earlier answer 1 in current() while calls[1] is pending, so
    // settled() is empty.
    EXPECT_EQ(c.read(result).current(), 1);
    EXPECT_EQ(c.read(result).settled(), std::nullopt);
    // A rejection shows up as the error state with the exception's message.
    calls[1].reject(std::make_exception_ptr(std::runtime_error("offline")));
    const auto failed = c.read(result);
    ASSERT_TRUE(failed.hasError());
    EXPECT_EQ(messageOf(failed.error()), "offline");
}

TEST(FutureProvider, ACoroutineThatFinishesAtOnceGivesDataWithoutWaiting) {
    // The coroutine finishes without suspending, so the first read already has data.
    const FutureProvider<int> now{"now", [](Ref) -> QCoro::Task<int> { co_return 7; }};
    Container c;
    EXPECT_EQ(c.read(now).settled(), 7);
}

TEST(AsyncProviders, WithoutDefaultTheyFailAtOnceWithTheOverrideMessage) {
    // A provider with a name but no function: reading it throws the override message.
    const prov::Provider<std::shared_ptr<int>> serviceProvider{"chatServiceProvider"};
    async::StreamController<bool> loggedIn(true);
    const StreamProvider<bool> loggedInProvider{"loggedInProvider", [&](Ref ref) {
                                                    ref.watch(serviceProvider);
                                                    return loggedIn.stream();
                                                }};
    const FutureProvider<int> notDefined{"notDefined"};
    Container c;
    // The stream provider's computation fails on the watch of serviceProvider, and that failure
    // becomes an error value, not a throw from read.
    const auto state = c.read(loggedInProvider);
    ASSERT_TRUE(state.hasError());
    EXPECT_EQ(messageOf(state.error()), "chatServiceProvider must be overridden");
    EXPECT_EQ(messageOf(c.read(notDefined).error()), "notDefined must be overridden");
}
