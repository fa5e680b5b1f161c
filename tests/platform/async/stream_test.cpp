/*
 * Tests async::Stream and StreamController: the order of values, errors and done; the current
 * value a controller may hold and hands to each new listener; cancel, listen and add called from
 * inside callbacks; the lifetimes of controller and subscription; and the map and distinct derived
 * streams. Log turns each event one listener receives into text, so a whole sequence compares in
 * one assertion.
 */
#include "platform/async/stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using async::Stream;
using async::StreamController;
using async::Subscription;

// Everything one listener saw, as text: "1", "error:boom", "done".
struct Log {
    // Appended in delivery order: a value as its number, an error as error: followed by its
    // message, and done.
    std::vector<std::string> events;

    Subscription attach(const Stream<int>& stream) {
        // Registers callbacks for value, error and done; the error callback rethrows the
        // exception_ptr to read its message, so only std::exception types are logged.
        return stream.listen([this](const int& v) { events.push_back(std::to_string(v)); },
                             [this](std::exception_ptr e) {
                                 try {
                                     std::rethrow_exception(e);
                                 } catch (const std::exception& ex) {
                                     events.push_back(std::string("error:") + ex.what());
                                 }
                             },
                             [this] { events.push_back("done"); });
    }
};

using Events = std::vector<std::string>;

TEST(Stream, DeliversValuesErrorsAndDoneInOrder) {
    StreamController<int> controller;
    Log a, b;
    auto subA = a.attach(controller.stream());
    auto subB = b.attach(controller.stream());
    controller.add(1);
    controller.addError(std::make_exception_ptr(std::runtime_error("boom")));
    controller.add(2);  // an error leaves the stream open
    controller.close();
    // A second close adds nothing: done is logged once.
    controller.close();
    controller.add(3);  // ignored after close
    const Events expected{"1", "error:boom", "2", "done"};
    EXPECT_EQ(a.events, expected);
    EXPECT_EQ(b.events, expected);
    // After done the subscription is inactive and the controller holds no listeners.
    EXPECT_FALSE(subA.active());
    EXPECT_TRUE(controller.stream().isClosed());
    EXPECT_FALSE(controller.hasListeners());

    Log late;
    auto subLate = late.attach(controller.stream());
    // Listening to a closed stream gives done at once and an inactive subscription.
    EXPECT_EQ(late.events, Events{"done"});
    EXPECT_FALSE(subLate.active());
}

TEST(Stream, DefaultConstructedIsClosedAndEmpty) {
    Stream<int> stream;
    EXPECT_TRUE(stream.isClosed());
    EXPECT_FALSE(stream.current().has_value());
    Log log;
    // map of a closed stream is closed too, so the listener gets done straight away.
    auto sub = log.attach(stream.map([](int v) { return v * 2; }));
    EXPECT_EQ(log.events, Events{"done"});
    EXPECT_FALSE(sub.active());
    EXPECT_FALSE(Subscription().active());
}

TEST(Stream, CurrentValueGoesFirstToEachNewListener) {
    // Constructing with a value gives the controller a current value from the start.
    StreamController<int> controller(7);
    Log first;
    auto sub1 = first.attach(controller.stream());
    EXPECT_EQ(first.events, Events{"7"});  // synchronously inside listen()
    controller.add(8);
    EXPECT_EQ(controller.value(), 8);
    EXPECT_EQ(controller.stream().current(), 8);
    Log second;
    auto sub2 = second.attach(controller.stream());
    EXPECT_EQ(second.events, Events{"8"});

    StreamController<int> plain;
    plain.add(1);
    // A controller built without a value keeps none even after add, so a new listener gets nothing
    // until the next add.
    EXPECT_FALSE(plain.value().has_value());
    Log none;
    auto sub3 = none.attach(plain.stream());
    EXPECT_TRUE(none.events.empty());
}

// A listener cancelled in any callback gets nothing more, even later in the same add().
TEST(Stream, CancelInsideCallbackStopsDeliveryAtOnce) {
    enum class Who { self, later, earlier };
    for (Who who : {Who::self, Who::later, Who::earlier}) {
        StreamController<int> controller;
        std::vector<std::string> seen;
        Subscription subs[3];
        for (int i = 0; i < 3; ++i) {
            // Listener 1 acts on value 1 only: it cancels itself, cancels listener 2, or drops
            // listener 0 by assigning an empty Subscription.
            subs[i] = controller.stream().listen([&, i](const int& v) {
                seen.push_back(std::to_string(i) + ":" + std::to_string(v));
                if (i != 1 || v != 1) return;
                if (who == Who::self) subs[1].cancel();
                if (who == Who::later) subs[2].cancel();
                if (who == Who::earlier) subs[0] = Subscription();
            });
        }
        controller.add(1);
        controller.add(2);
        // Worked: with self, 1 gets value 1 but not 2; with later, 2 misses even value 1 because
        // the cancel works in the middle of delivery; with earlier, 0 already got value 1 and
        // misses 2.
        const std::vector<std::vector<std::string>> expected{
            {"0:1", "1:1", "2:1", "0:2", "2:2"},
            {"0:1", "1:1", "0:2", "1:2"},
            {"0:1", "1:1", "2:1", "1:2", "2:2"},
        };
        EXPECT_EQ(seen, expected[static_cast<int>(who)]) << static_cast<int>(who);
    }
}

// The same holds for error and done events: a listener cancelled in another's onError or onDone
// gets neither, and one that joins inside onDone finds the stream already closed.
TEST(Stream, CancelInsideErrorOrDoneCallbacks) {
    StreamController<int> controller;
    Log second, third, joined;
    Subscription subs[3], lateSub;
    // The first listener has no value callback; on error it cancels the second listener, and on
    // done it cancels the third and attaches a new one.
    subs[0] = controller.stream().listen(
        {}, [&](std::exception_ptr) { subs[1].cancel(); },
        [&] {
            subs[2].cancel();
            lateSub = joined.attach(controller.stream());
        });
    subs[1] = second.attach(controller.stream());
    subs[2] = third.attach(controller.stream());
    controller.addError(std::make_exception_ptr(std::runtime_error("x")));
    controller.close();
    // Second was cancelled before the error reached it, so it saw nothing; third got the error but
    // not done.
    EXPECT_TRUE(second.events.empty());
    EXPECT_EQ(third.events, Events{"error:x"});
    EXPECT_EQ(joined.events, Events{"done"});
}

TEST(Stream, ListenerAddedInsideCallbackStartsWithTheNextValue) {
    for (bool holdsCurrent : {false, true}) {
        // Run once without a current value and once with one.
        auto controller = holdsCurrent ? StreamController<int>(0) : StreamController<int>();
        Log added;
        Subscription inner;
        auto outer = controller.stream().listen([&](const int& v) {
            // Attaches while value 1 is still being delivered to the others.
            if (v == 1) inner = added.attach(controller.stream());
        });
        controller.add(1);
        controller.add(2);
        // With a current value the newcomer gets 1 once, as its current value, not twice.
        EXPECT_EQ(added.events, holdsCurrent ? Events({"1", "2"}) : Events({"2"})) << holdsCurrent;
    }
}

// An add() from inside a callback must not overtake the value still being delivered:
// otherwise later listeners see 2 before 1 and end up on a stale value.
TEST(Stream, AddInsideCallbackIsDeliveredAfterTheCurrentValue) {
    StreamController<int> controller(0);
    Log a, b;
    // Registered before a and b, so the nested add happens while a and b have yet to receive 1.
    auto echo = controller.stream().listen([&](const int& v) {
        if (v == 1) controller.add(2);
    });
    auto subA = a.attach(controller.stream());
    // Through distinct, where a stale final value or a wrong order would show.
    auto subB = b.attach(controller.stream().distinct());
    controller.add(1);
    EXPECT_EQ(a.events, Events({"0", "1", "2"}));
    EXPECT_EQ(b.events, Events({"0", "1", "2"}));
    // The controller's current value ends as 2, the nested add.
    EXPECT_EQ(controller.value(), 2);
}

TEST(Stream, ControllerAndSubscriptionMayDieInEitherOrder) {
    {
        Log log;
        Subscription sub;
        {
            // Destroyed while the subscription is still alive: the listener gets done, and the
            // later cancel is allowed.
            StreamController<int> controller(1);
            sub = log.attach(controller.stream());
        }
        EXPECT_EQ(log.events, Events({"1", "done"}));
        EXPECT_FALSE(sub.active());
        sub.cancel();
    }
    {
        StreamController<int> controller;
        {
            Log log;
            // Destroyed first, and its destructor removes the listener, so add finds nobody.
            auto sub = log.attach(controller.stream());
            EXPECT_TRUE(controller.hasListeners());
        }
        EXPECT_FALSE(controller.hasListeners());
        controller.add(1);  // nothing left to call
    }
    {
        // The owner drops the controller from inside a callback; the others still get the value, then done.
        auto controller = std::make_unique<StreamController<int>>();
        Log other;
        // killer is registered first, so it destroys the controller before other receives 5;
        // delivery of 5 still completes, and then done follows from the destruction.
        auto killer = controller->stream().listen([&](const int&) { controller.reset(); });
        auto sub = other.attach(controller->stream());
        controller->add(5);
        EXPECT_EQ(other.events, Events({"5", "done"}));
    }
}

TEST(Stream, CancelledListenerReleasesItsCallback) {
    StreamController<int> controller;
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    // The lambda holds the only other reference to held.
    auto sub = controller.stream().listen([held](const int&) {});
    held.reset();
    EXPECT_FALSE(watch.expired());
    sub.cancel();
    // cancel destroys the callback, and with it what it captured, while the controller lives on.
    EXPECT_TRUE(watch.expired());
}

TEST(Stream, MovedSubscriptionKeepsOrCancelsDelivery) {
    StreamController<int> controller;
    Log a, b;
    auto first = a.attach(controller.stream());
    Subscription moved(std::move(first));
    // The moved-from subscription is inactive; the new object now owns the listener.
    EXPECT_FALSE(first.active());
    EXPECT_TRUE(moved.active());
    controller.add(1);
    moved = b.attach(controller.stream());  // the old listener is cancelled by the assignment
    controller.add(2);
    EXPECT_EQ(a.events, Events{"1"});
    EXPECT_EQ(b.events, Events{"2"});
}

TEST(StreamMap, MapsValuesAndCurrentAndTurnsThrowsIntoErrors) {
    StreamController<int> controller(2);
    // Odd input throws, which the mapped stream turns into an error event.
    auto halves = controller.stream().map([](int v) -> int {
        if (v % 2) throw std::runtime_error("odd");
        return v / 2;
    });
    // The current value is mapped as well: 2 becomes 1.
    EXPECT_EQ(halves.current(), 1);
    Log log;
    auto sub = log.attach(halves);
    controller.add(3);
    controller.add(8);
    controller.close();
    // 3 throws and gives error:odd, 8 gives 4; the error does not close the mapped stream.
    EXPECT_EQ(log.events, Events({"1", "error:odd", "4", "done"}));
    EXPECT_TRUE(halves.isClosed());

    StreamController<int> numbers;
    std::vector<std::string> texts;
    // map may change the value type, here from int to string.
    auto subText =
        numbers.stream().map([](int v) { return std::to_string(v) + "!"; }).listen([&](const std::string& s) {
            texts.push_back(s);
        });
    numbers.add(4);
    EXPECT_EQ(texts, Events{"4!"});
}

TEST(StreamDistinct, DropsRepeatsPerListener) {
    StreamController<int> controller(1);
    auto distinct = controller.stream().distinct();
    Log first;
    auto sub1 = first.attach(distinct);
    // first gets 1 as its current value, drops the two repeated 1s, gets 2 once, then gets 1 again
    // because it differs from the value before it.
    for (int v : {1, 1, 2, 2, 1}) controller.add(v);
    // A newcomer's first value is never a repeat, whatever the others saw.
    Log second;
    auto sub2 = second.attach(distinct);
    // A repeat for both listeners: first's last value was 1, and second's current value was 1.
    controller.add(1);
    controller.add(3);
    EXPECT_EQ(first.events, Events({"1", "2", "1", "3"}));
    EXPECT_EQ(second.events, Events({"1", "3"}));
}

TEST(StreamMap, DerivedStreamsListenUpstreamOnlyWhileListened) {
    StreamController<int> controller;
    // A two-step derived stream, which listens upstream only while it has listeners of its own.
    auto derived = controller.stream().map([](int v) { return v + 1; }).distinct();
    EXPECT_FALSE(controller.hasListeners());
    {
        Log log;
        auto sub = log.attach(derived);
        EXPECT_TRUE(controller.hasListeners());
        controller.add(1);
        EXPECT_EQ(log.events, Events{"2"});
    }
    // Dropping the last subscription releases the upstream listener through both steps.
    EXPECT_FALSE(controller.hasListeners());
}

}  // namespace
