/*
 * Tests what happens to a provider computation's Ref and its pending async work once that
 * computation is replaced, dropped, or its container is gone. Each test drives changes through
 * cell providers and resolves promises by hand, so the order of the resolve calls decides which
 * computation answers and when. A Ref used after an await in a replaced computation throws
 * prov::Disposed. A late answer for a dropped entry or a destroyed container is expected to pass
 * without effect. onDispose on an ended Ref runs at once, and a stream provider that feeds its own
 * controller closes it when recomputed.
 */
#include "providers_test_support.h"

#include "platform/async/promise.h"

#include <gtest/gtest.h>

using prov::AsyncValue;
using prov::Container;
using prov::FutureProvider;
using prov::Ref;
using prov::StreamProvider;

namespace {
// Awaits the answer, then uses the ref again, as a call that reads after its await would.
QCoro::Task<int> readAfterAnswer(Ref ref, async::Promise<int> answer, prov::Provider<int> other,
                                 std::shared_ptr<std::string> failure) {
    // Suspends until the test resolves the promise; by then the computation that started this task
    // may have been replaced.
    int v = co_await answer;
    try {
        // On a replaced computation this read throws prov::Disposed, whose message is recorded; on
        // the current one it adds other's 100.
        v += ref.read(other);
    } catch (const prov::Disposed& e) {
        *failure = e.what();
    }
    co_return v;
}
}  // namespace

TEST(FutureLifetime, AReplacedOrDroppedComputationCanNoLongerUseItsRef) {
    const auto query = cellProvider("query", 1);
    const prov::Provider<int> other{"other", [](Ref) { return 100; }};
    std::vector<async::Promise<int>> calls;
    auto failure = std::make_shared<std::string>();
    // Each computation pushes a fresh promise, so calls[0] belongs to the first computation and
    // calls[1] to the one made after query changes.
    const FutureProvider<int> result{"result", [&](Ref ref) {
                                         ref.watch(query);
                                         calls.emplace_back();
                                         return readAfterAnswer(ref, calls.back(), other, failure);
                                     }};
    Container c;
    auto keep = c.listen(result, [](const AsyncValue<int>&) {});
    // With a listener present, the change recomputes at once and pushes calls[1].
    c.notifier(query)->set(2);
    // The first computation is already replaced, so its coroutine resumes, and its read after the
    // await fails with Disposed.
    calls[0].resolve(1);
    EXPECT_EQ(*failure, "provider computation has ended");
    calls[1].resolve(2);
    // The current computation answers 2, and its read of other adds 100: 2 + 100 = 102.
    EXPECT_EQ(c.read(result).settled(), 102);
}

TEST(FutureLifetime, AnAnswerAfterItsEntryOrContainerIsGoneIsHarmless) {
    std::vector<async::Promise<int>> calls;
    // whileListened lets cancelling the only listener drop the entry while its call is still
    // pending.
    const prov::FutureFamily<int, int> lookup{"lookup",
                                              [&](Ref, int) {
                                                  calls.emplace_back();
                                                  return [](async::Promise<int> p) -> QCoro::Task<int> {
                                                      co_return co_await p;
                                                  }(calls.back());
                                              },
                                              prov::Lifetime::whileListened};
    {
        Container c;
        auto listening = c.listen(lookup(1), [](const AsyncValue<int>&) {});
        listening.cancel();  // entry dropped while its call runs
        auto second = c.listen(lookup(2), [](const AsyncValue<int>&) {});
        // The entry for key 1 is gone, so this answer has nowhere to land and must simply be
        // ignored.
        calls[0].resolve(1);
    }  // container gone while the second call runs
    // The container was destroyed with the call for key 2 still pending.
    calls[1].resolve(2);
    // One call per key: dropping key 1's entry did not start another computation.
    EXPECT_EQ(calls.size(), 2u);
}

TEST(FutureLifetime, OnDisposeAfterTheComputationEndedRunsAtOnce) {
    const auto query = cellProvider("query", 1);
    std::optional<Ref> kept;
    const prov::Provider<int> holder{"holder", [&](Ref ref) {
                                         ref.watch(query);
                                         // Each computation overwrites kept, so after the change
                                         // kept holds the second computation's Ref.
                                         kept = ref;
                                         return 0;
                                     }};
    Container c;
    c.read(holder);
    Ref first = *kept;
    c.notifier(query)->set(2);
    Ref current = *kept;
    int ranStale = 0, ranCurrent = 0;
    // first belongs to the computation the change at set(2) ended, so the hook runs before
    // onDispose returns.
    first.onDispose([&] { ++ranStale; });
    current.onDispose([&] { ++ranCurrent; });
    EXPECT_EQ(ranStale, 1) << "an ended computation runs the hook at once";
    EXPECT_EQ(ranCurrent, 0) << "the current computation keeps it until it ends";
    // A further change ends the current computation, which runs the hook it kept.
    c.notifier(query)->set(3);
    EXPECT_EQ(ranCurrent, 1);
}

// The shape of a list provider that re-emits its last input whenever a listened setting changes.
TEST(StreamLifetime, AProviderFedByItsOwnControllerReEmitsOnListenedChangesAndClosesItOnRecompute) {
    async::StreamController<QList<int>> service;
    const auto factor = cellProvider("factor", 1);
    const auto session = cellProvider("session", 1);
    int computed = 0;
    // Weak pointers let the test check later whether an earlier output was closed or freed without
    // keeping it alive.
    std::vector<std::weak_ptr<async::StreamController<QList<int>>>> outputs;
    const StreamProvider<QList<int>> scaled{"scaled", [&](Ref ref) {
                                                ++computed;
                                                ref.watch(session);
                                                auto out = std::make_shared<async::StreamController<QList<int>>>();
                                                outputs.push_back(out);
                                                // Shared by the service listener and the factor
                                                // listener: the last input received and the factor
                                                // to apply.
                                                struct State {
                                                    std::optional<QList<int>> last;
                                                    int factor = 1;
                                                };
                                                auto state = std::make_shared<State>();
                                                state->factor = ref.read(factor);
                                                // Does nothing until an input arrives; otherwise
                                                // multiplies each element, e.g. {1, 2} with factor 2
                                                // gives {2, 4}.
                                                auto emit = [state, out] {
                                                    if (!state->last) return;
                                                    QList<int> next;
                                                    for (int v : *state->last) next << v * state->factor;
                                                    out->add(next);
                                                };
                                                // Held in a shared_ptr so the dispose hook below can
                                                // cancel the subscription after this computation
                                                // returns.
                                                auto sub = std::make_shared<async::Subscription>(
                                                    service.stream().listen([state, emit](const QList<int>& l) {
                                                        state->last = l;
                                                        emit();
                                                    }));
                                                // listen rather than watch: a factor change re-emits
                                                // from the last input without recomputing, which
                                                // keeps computed at 1.
                                                ref.listen(factor, [state, emit](int f) {
                                                    state->factor = f;
                                                    emit();
                                                });
                                                // Runs when this computation ends, here on a session
                                                // change: it stops taking service input and closes
                                                // this computation's output.
                                                ref.onDispose([sub, out] {
                                                    sub->cancel();
                                                    out->close();
                                                });
                                                return out->stream();
                                            }};
    Container c;
    auto keep = c.listen(scaled, [](const AsyncValue<QList<int>>&) {});
    c.notifier(factor)->set(2);  // nothing received yet: nothing emitted
    EXPECT_TRUE(c.read(scaled).isLoading());

    service.add({1, 2});
    EXPECT_EQ(c.read(scaled).settled(), (QList<int>{2, 4}));
    c.notifier(factor)->set(3);
    // Re-emitted from the stored input {1, 2} with factor 3, without a recompute.
    EXPECT_EQ(c.read(scaled).settled(), (QList<int>{3, 6}));
    EXPECT_EQ(computed, 1);

    // session is watched, so this recomputes and ends the first computation.
    c.notifier(session)->set(2);
    EXPECT_EQ(computed, 2);
    EXPECT_TRUE(outputs[0].expired() || outputs[0].lock()->stream().isClosed());
    // The new stream has not emitted yet: the state is loading, but current() keeps {3, 6}.
    EXPECT_EQ(c.read(scaled).current(), (QList<int>{3, 6}));
    EXPECT_TRUE(c.read(scaled).isLoading());
}
