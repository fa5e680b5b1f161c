/*
 * Checks the message list's rules without a widget, each test feeding inputs and comparing
 * results, mostly from case tables. Timing rules run on a ManualFrameClock, so sends and timeouts
 * happen only inside clock.advance. The rules covered are read receipts in ReadAdvance, the down
 * button and its counter, choosing messages, pinned-message indexes and questions, row motion
 * planning, and building chat items. Reads records every read sent as "upto:<id>" or "all", and
 * throws a ChatException for as many calls as failures says.
 */
#include "features/message_list/down_buttons.h"
#include "features/message_list/message_choice.h"
#include "features/message_list/pins.h"
#include "features/message_list/read_advance.h"
#include "features/message_list/row_motion.h"
#include "tests/features/message_list/list_fixture.h"
#include "data/model/chat_error.h"

#include <gtest/gtest.h>

using namespace listtest;

namespace {

// Gives ReadAdvance its two read callbacks. Each callback appends to sent before it may throw, so
// a failed attempt still shows in sent; this is why the retry cases expect the same entry twice.
struct Reads {
    QStringList sent;  // "all" or "upto:<id>"
    int failures = 0;  // the next calls that fail
    ReadAdvance make(FrameClock& clock) {
        return ReadAdvance(
            clock,
            [this](QString id) -> QCoro::Task<void> {
                sent.append(u"upto:"_s + id);
                // The && keeps failures from going below zero: it is decremented only while
                // positive, and each decrement throws once.
                if (failures > 0 && failures--) throw ChatException(ChatError::unknown, u"read: failed"_s);
                co_return;
            },
            [this]() -> QCoro::Task<void> {
                sent.append(u"all"_s);
                if (failures > 0 && failures--) throw ChatException(ChatError::unknown, u"read: failed"_s);
                co_return;
            });
    }
};

}  // namespace

TEST(ReadAdvanceTiming, DebouncesAndCapsTheWait) {
    struct Step {
        double at;       // ms since start
        const char* id;  // a sighting; nullptr: none
        bool all;
    };
    struct Case {
        const char* name;
        QList<Step> steps;
        double until;
        QStringList sent;
        QList<double> sentAt;
    };
    // Sightings come at absolute times. A single sighting is sent after a quiet second, at 1000.
    // Sightings every 800 ms keep restarting that second, but the wait is capped at 5 s from the
    // first, so only g goes out, at 5000. An "all" sighting at 300 is sent at once and the pending
    // a is never sent.
    const Case cases[] = {
        {"one sighting", {{0, "a", false}}, 3000, {u"upto:a"_s}, {1000}},
        {"steady stream waits at most 5 s",
         {{0, "a", false},
          {800, "b", false},
          {1600, "c", false},
          {2400, "d", false},
          {3200, "e", false},
          {4000, "f", false},
          {4800, "g", false}},
         5500,
         {u"upto:g"_s},
         {5000}},
        {"the end sends at once and drops the pending id",
         {{0, "a", false}, {300, "z", true}},
         3000,
         {u"all"_s},
         {300}},
    };
    for (const auto& c : cases) {
        ManualFrameClock clock;
        Reads reads;
        QList<double> times;
        // Own callbacks also record clock.nowMs(), so the send times can be compared as well as
        // the order.
        ReadAdvance advance(
            clock,
            [&](QString id) -> QCoro::Task<void> {
                reads.sent.append(u"upto:"_s + id), times.append(clock.nowMs());
                co_return;
            },
            [&]() -> QCoro::Task<void> {
                reads.sent.append(u"all"_s), times.append(clock.nowMs());
                co_return;
            });
        double now = 0;
        for (const auto& s : c.steps) {
            // Advances by the gap since the previous step, turning the absolute times in the table
            // into clock steps.
            clock.advance(s.at - now);
            now = s.at;
            advance.seen(QString::fromUtf8(s.id), s.all);
        }
        clock.advance(c.until - now);
        EXPECT_EQ(reads.sent, c.sent) << c.name;
        EXPECT_EQ(times, c.sentAt) << c.name;
    }
}

// setWatching(false) sends the pending a at once. While not watching, b stays unsent even after 6
// s, and it goes out within a second of watching again. dispose() sends the pending c, and any
// sighting after dispose, even "all", sends nothing.
TEST(ReadAdvanceTiming, WatchingAndDispose) {
    ManualFrameClock clock;
    Reads reads;
    {
        auto advance = reads.make(clock);
        advance.seen(u"a"_s, false);
        advance.setWatching(false);  // flushed before the flag drops
        EXPECT_EQ(reads.sent, QStringList{u"upto:a"_s});
        advance.seen(u"b"_s, false);
        clock.advance(6000);
        EXPECT_EQ(reads.sent.size(), 1);  // nothing while in the background
        advance.setWatching(true);
        clock.advance(1000);
        EXPECT_EQ(reads.sent.last(), u"upto:b"_s);
        advance.seen(u"c"_s, false);
        advance.dispose();
        EXPECT_EQ(reads.sent.last(), u"upto:c"_s);
        advance.seen(u"d"_s, true);
        EXPECT_EQ(reads.sent.size(), 3);
    }
}

// A failed read is sent again once, after the next quiet second, even while the list stays
// unchanged; a second failure is not retried.
TEST(ReadAdvanceTiming, RetriesAFailedReadOnceAfterTheNextQuietPeriod) {
    struct Case {
        const char* name;
        bool all;
        int failures;
        QStringList sent;
    };
    const Case cases[] = {
        {"read-all fails once", true, 1, {u"all"_s, u"all"_s}},
        {"read-all fails twice", true, 2, {u"all"_s, u"all"_s}},
        {"read-up-to fails once", false, 1, {u"upto:a"_s, u"upto:a"_s}},
        {"no failure", true, 0, {u"all"_s}},
    };
    for (const auto& c : cases) {
        ManualFrameClock clock;
        Reads reads;
        reads.failures = c.failures;
        auto advance = reads.make(clock);
        advance.seen(u"a"_s, c.all);
        // "all" is sent at once, so 900 ms later there has been no retry yet. An up-to is sent at
        // 1000, and at 1900 the next quiet second has not ended. Either way exactly one send is
        // expected, and the later total never goes past two.
        clock.advance(c.all ? 900 : 1900);
        EXPECT_EQ(reads.sent.size(), 1) << c.name;  // not before the quiet second has passed
        clock.advance(10000);
        EXPECT_EQ(reads.sent, c.sent) << c.name;
    }
}

TEST(ReadAdvanceTiming, ARetriedReadAllIsNotReplacedByAnOlderUpTo) {
    ManualFrameClock clock;
    Reads reads;
    reads.failures = 1;
    auto advance = reads.make(clock);
    // The failed "all" is retried, and the up-to for m that follows it is never sent, since sent
    // ends with two "all" entries.
    advance.seen(u"z"_s, true);
    advance.seen(u"m"_s, false);
    clock.advance(3000);
    EXPECT_EQ(reads.sent, (QStringList{u"all"_s, u"all"_s}));
}

// Travel toward newer must exceed 100 to show the button: 50 + 50 does not, 60 + 41 does. In the
// third case the 10 up between them neither resets nor reduces that travel. A button shown by
// scrolling hides after more than 100 up; one shown by show() does not. With the newest message on
// screen, any move toward newer hides it.
TEST(DownButtonRuleTable, ShowsAndHidesByTravel) {
    struct Case {
        const char* name;
        QList<std::pair<bool, double>> scrolls;  // (newest on screen, delta toward newer)
        bool shownFirst;                         // show() called before
        bool visible;
    };
    const Case cases[] = {
        {"up never shows", {{false, -500}}, false, false},
        {"down by more than 100 shows", {{false, 60}, {false, 41}}, false, true},
        {"down by exactly 100 does not", {{false, 50}, {false, 50}}, false, false},
        {"travel kept across a direction change", {{false, 60}, {false, -10}, {false, 41}}, false, true},
        {"shown by scroll, up by more than 100 hides", {{false, 101}, {false, -101}}, false, false},
        {"shown by show(), up does not hide", {{false, -500}}, true, true},
        {"newest on screen moving down hides", {{true, 1}}, true, false},
        {"newest on screen moving up keeps", {{true, -1}}, true, true},
    };
    for (const auto& c : cases) {
        DownButtonRule rule;
        if (c.shownFirst) rule.show();
        for (const auto& [newest, d] : c.scrolls) rule.scrolled(newest, d);
        EXPECT_EQ(rule.visible(), c.visible) << c.name;
    }
}

TEST(DownButtonRuleTable, CounterChangesAndPlans) {
    using chat_motion::CounterChange;
    struct Case {
        int from, to;
        CounterChange change;
        int ms;
    };
    // From 0 to a count is come (220 ms), between two counts is replace (430 ms), and to 0 is go
    // (150 ms). 5 to 200 and 0 to 0 both give none with 0 ms.
    const Case cases[] = {{0, 3, CounterChange::come, 220},
                          {3, 5, CounterChange::replace, 430},
                          {5, 0, CounterChange::go, 150},
                          {5, 200, CounterChange::none, 0},
                          {0, 0, CounterChange::none, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(chat_motion::counterChange(c.from, c.to), c.change) << c.from << "->" << c.to;
        EXPECT_EQ(chat_motion::counterChangeMs(c.change), c.ms);
    }
    // A short plan is (600, 300). For 60000 the second value stays 600 and the first is only
    // bounded, between 300 and 1300.
    EXPECT_EQ(chat_motion::scrollDownPlan(300, 600), std::make_pair(600.0, 300.0));
    const auto far = chat_motion::scrollDownPlan(60000, 600);
    EXPECT_EQ(far.second, 600);
    EXPECT_GE(far.first, 300);
    EXPECT_LE(far.first, 1300);
}

// toggle returns true when it adds or removes a message. At 100 chosen, a new one is refused, and
// removing one makes room again. A message with isLine set is never taken.
TEST(MessageChoiceLimit, HoldsAtMostAHundredAndNoServiceLines) {
    MessageChoice choice;
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(choice.toggle(*msg(u"m"_s + QString::number(i), i)));
    EXPECT_FALSE(choice.toggle(*msg(u"extra"_s, 200)));  // the 101st is ignored
    EXPECT_EQ(choice.size(), 100);
    EXPECT_TRUE(choice.toggle(*msg(u"m5"_s, 5)));  // removing makes room
    EXPECT_TRUE(choice.toggle(*msg(u"extra"_s, 200)));
    EXPECT_TRUE(choice.contains(u"extra"_s));
    ChatMessage line = *msg(u"line"_s, 1);
    line.isLine = true;
    MessageChoice other;
    EXPECT_FALSE(other.toggle(line));
    EXPECT_TRUE(other.isEmpty());
}

TEST(MessageChoiceLimit, ChosenOldestFirstAndAlbums) {
    MessageChoice choice;
    const auto list = history(1, 5);
    // list[0] and list[3] are chosen out of order of toggling; chosenIn returns them as m2 then
    // m5.
    choice.toggle(*list[0]);
    choice.toggle(*list[3]);
    const auto chosen = choice.chosenIn(list);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0]->id, u"m2"_s);
    EXPECT_EQ(chosen[1]->id, u"m5"_s);
    QList<MessagePtr> album;
    // Three album members, p0 to p2, get album positions 2, 1 and 0 of 3.
    for (int i = 0; i < 3; ++i) {
        ChatMessage m = *msg(u"p"_s + QString::number(i), 9);
        m.album = AlbumMark{u"a"_s, 2 - i, 3};
        album.append(std::make_shared<const ChatMessage>(m));
    }
    // albumOf on the middle member finds all three in the joined lists, starting with p2, the
    // member at position 0. A message without an album yields only itself.
    const auto members = message_choice::albumOf(album[1], album + list);
    ASSERT_EQ(members.size(), 3);
    EXPECT_EQ(members[0]->id, u"p2"_s);
    EXPECT_EQ(message_choice::albumOf(list[0], list).size(), 1);
}

namespace {

// Builds pins with id "p<m>" at time at(m), in the given order; the tests pass them newest first.
PinnedMessages pinsAt(QList<int> minutes) {
    PinnedMessages p;
    for (int m : minutes) p.messages.append(*msg(u"p"_s + QString::number(m), m));
    return p;
}

}  // namespace

TEST(PinIndex, FollowsTheNewestVisibleTimeAndWraps) {
    struct Case {
        std::optional<int> visible;
        int index;
    };
    const auto pins = pinsAt({30, 20, 10});
    // The index is that of the newest pin no newer than the newest visible time. 25 picks 20
    // (index 1), 5 is older than all and picks the last, and no time or one newer than every pin
    // gives 0, as does an empty list.
    const Case cases[] = {{std::nullopt, 0}, {35, 0}, {30, 0}, {25, 1}, {10, 2}, {5, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(pinned_bar::pinnedIndexFor(pins.messages, c.visible ? std::optional(at(*c.visible)) : std::nullopt),
                  c.index)
            << (c.visible ? *c.visible : -1);
    EXPECT_EQ(pinned_bar::pinnedIndexFor({}, at(5)), 0);

    PinState state;
    // Each tapBar steps the chosen pin one older: 1, then 2, then wraps back to 0 and sets
    // wrapped.
    EXPECT_TRUE(state.tapBar(pins));
    EXPECT_EQ(state.chosenIndex(), 1);
    state.tapBar(pins);
    EXPECT_EQ(state.chosenIndex(), 2);
    EXPECT_FALSE(state.wrapped());
    state.tapBar(pins);
    EXPECT_EQ(state.chosenIndex(), 0);
    EXPECT_TRUE(state.wrapped());
    // After wrapping any scroll forgets the choice; before it only a scroll toward newer.
    EXPECT_TRUE(state.onUserScroll(true));
    state.tapBar(pins);
    EXPECT_FALSE(state.onUserScroll(true));
    EXPECT_TRUE(state.onUserScroll(false));
    // Scrolled above the chosen pin: the bar follows the reading position again.
    state.tapBar(pins);
    state.tapBar(pins);
    EXPECT_EQ(state.chosenIndex(), 2);
    // A visible time of 5 is above the chosen pin at 10, so the choice is cleared.
    state.onNewestVisible(pins, at(5));
    EXPECT_FALSE(state.chosenIndex());
}

TEST(PinIndex, QuestionBeforePinning) {
    struct Case {
        const char* name;
        QList<int> pins;
        std::optional<int> visible;
        int message;
        bool oneToOne;
        PinState::Question question;
    };
    // In a direct chat the message is compared with the pin shown for the visible time: 25 shows
    // pin 20, so 15 is older but 25 is not. In a group it is compared with the newest pin, 30, so
    // 25 is already older. Otherwise the answer depends only on the chat kind.
    const Case cases[] = {
        {"direct, older than the shown pin", {30, 20}, 25, 15, true, PinState::Question::older},
        {"direct, between the pins", {30, 20}, 25, 25, true, PinState::Question::oneToOne},
        {"group, older than the newest pin", {30, 20}, 25, 25, false, PinState::Question::older},
        {"group, newer", {30, 20}, 25, 40, false, PinState::Question::group},
        {"no pins", {}, std::nullopt, 5, false, PinState::Question::group},
        {"no pins, direct", {}, std::nullopt, 5, true, PinState::Question::oneToOne},
    };
    for (const auto& c : cases) {
        PinState state;
        const auto pins = pinsAt(c.pins);
        if (c.visible) state.onNewestVisible(pins, at(*c.visible));
        EXPECT_EQ(state.pinQuestion(pins, *msg(u"x"_s, c.message), c.oneToOne), c.question) << c.name;
    }
}

TEST(PinIndex, LocalUnpinsAndTheTelegramWatch) {
    PinState state;
    auto pins = pinsAt({30, 20});
    // A local unpin hides p30 from pinsOf at once. onPinned returns false while the server list
    // still has p30, and true when p30 is gone; that also clears the local mark, so pinsOf(pins)
    // has both pins again.
    state.unpinLocally(u"p30"_s);
    EXPECT_EQ(state.pinsOf(pins).size(), 1);
    EXPECT_FALSE(state.onPinned(pins));
    EXPECT_TRUE(state.onPinned(pinsAt({20})));  // the server dropped it: the local mark goes
    EXPECT_EQ(state.pinsOf(pins).size(), 2);

    ManualFrameClock clock;
    int refused = 0;
    // p40 is asked for but not pinned. After 8000 ms unseen the refusal fires, and not at 7999.
    // When it is asked again, seen and then missing, the refusal fires at once and no timeout
    // follows. When it is seen and stays, nothing fires.
    PinWatch watch(clock, [&] { ++refused; });
    watch.asked(u"p40"_s, pins, true);
    clock.advance(7999);
    EXPECT_EQ(refused, 0);
    clock.advance(1);
    EXPECT_EQ(refused, 1);
    watch.asked(u"p40"_s, pins, true);
    watch.seen(pinsAt({40, 30}));
    watch.seen(pins);  // shown, then dropped again
    EXPECT_EQ(refused, 2);
    clock.advance(9000);
    EXPECT_EQ(refused, 2);
    watch.asked(u"p40"_s, pins, true);
    watch.seen(pinsAt({40}));
    clock.advance(9000);
    EXPECT_EQ(refused, 2);  // carried out: removed silently
}

TEST(RowMotionPlanning, ArrivalsAndLeavers) {
    const QStringList old{u"c"_s, u"b"_s, u"a"_s};
    struct Case {
        const char* name;
        QStringList next;
        QStringList arriving;
        QStringList leaving;
    };
    // With the previous keys c, b, a (newest first), only a single new key at the front counts as
    // arriving. Five at once, one arriving while another leaves, or an older page added at the end
    // give no arrivals. Leavers are reported only when nothing arrives.
    const Case cases[] = {
        {"one arrives", {u"d"_s, u"c"_s, u"b"_s, u"a"_s}, {u"d"_s}, {}},
        {"five arrive", {u"i"_s, u"h"_s, u"g"_s, u"f"_s, u"e"_s, u"c"_s, u"b"_s, u"a"_s}, {}, {}},
        {"one arrives while one leaves", {u"d"_s, u"c"_s, u"a"_s}, {}, {}},
        {"two leave", {u"a"_s}, {}, {u"c"_s, u"b"_s}},
        {"an older page", {u"c"_s, u"b"_s, u"a"_s, u"z"_s}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto arriving = chat_motion::arrivingRows(c.next, true, old, true, true);
        const auto leaving = chat_motion::leavingRows(c.next, old, true, true);
        EXPECT_EQ(arriving, QSet<QString>(c.arriving.begin(), c.arriving.end())) << c.name;
        EXPECT_EQ(leaving, QSet<QString>(c.leaving.begin(), c.leaving.end())) << c.name;
    }
    // With either the second or the fourth argument false, nothing is arriving.
    EXPECT_TRUE(chat_motion::arrivingRows({u"d"_s, u"c"_s}, false, {u"c"_s}, true, true).isEmpty());
    EXPECT_TRUE(chat_motion::arrivingRows({u"d"_s, u"c"_s}, true, {u"c"_s}, false, true).isEmpty());
}

TEST(RowMotionPlanning, GhostsStayUnderTheirOlderNeighbour) {
    using chat_motion::Shown;
    const QStringList previous{u"e"_s, u"d"_s, u"c"_s, u"b"_s, u"a"_s};
    const QStringList next{u"f"_s, u"e"_s, u"b"_s, u"a"_s};
    const auto shown = chat_motion::withGhosts(previous, next, {u"d"_s, u"c"_s});
    // f, e, b and a keep their next positions 0 to 3. The leaving d and c are kept after e as
    // ghosts carrying 1 and 2, their positions in previous. An unknown leaving key adds nothing,
    // leaving the 4 rows of next.
    const QList<Shown> expected{{true, 0}, {true, 1}, {false, 1}, {false, 2}, {true, 2}, {true, 3}};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(chat_motion::withGhosts(previous, next, {u"x"_s}).size(), 4);
}

TEST(RowMotionPlanning, ShiftsAndCurves) {
    RowShifts shifts;
    double f = 1;
    shifts.open(
        u"a"_s, 1, 600, [&] { return f; }, false);  // cut to 250
    shifts.open(
        u"b"_s, 1, -40, [&] { return f; }, false);
    shifts.open(
        u"c"_s, 0, 30, [&] { return f; }, true);
    const auto place = [](const QString& k) { return k == u"a" ? 0 : k == u"b" ? 2 : 1; };
    // a's 600 is held to 250. Up to position 3, b's -40 is added as well: 250 - 40 = 210.
    EXPECT_DOUBLE_EQ(shifts.before(1, 1, place), 250);
    EXPECT_DOUBLE_EQ(shifts.before(1, 3, place), 210);
    // lower() is c's 30 times the factor function, so it reads 15 once f is 0.5.
    EXPECT_DOUBLE_EQ(shifts.lower(), 30);
    f = 0.5;
    EXPECT_DOUBLE_EQ(shifts.lower(), 15);
    // With these arguments a slide of 400 gives 250, and 100 with a third argument of 1 gives 0.
    EXPECT_DOUBLE_EQ(chat_motion::batchSlide(400, 0, 0), 250);
    EXPECT_DOUBLE_EQ(chat_motion::batchSlide(100, 0, 1), 0);
    EXPECT_FALSE(chat_motion::fliesFromField(true, 1, 500, 10));
    EXPECT_FALSE(chat_motion::fliesFromField(false, 11, 500, 10));
    EXPECT_FALSE(chat_motion::fliesFromField(false, 3, 500, 500));
    EXPECT_TRUE(chat_motion::fliesFromField(false, 3, 500, -499));
    EXPECT_DOUBLE_EQ(chat_motion::flightAlpha(0.2), 0.5);
    EXPECT_DOUBLE_EQ(chat_motion::flightAlpha(0.5), 1);
}

TEST(ChatItemsBuild, RunsDaysAndReuse) {
    QList<MessagePtr> list{msg(u"c"_s, 3, u"@a:x"_s), msg(u"b"_s, 2, u"@a:x"_s), msg(u"a"_s, 1, u"@b:x"_s)};
    auto yesterday = std::make_shared<ChatMessage>(*msg(u"y"_s, 0, u"@b:x"_s));
    yesterday->time = at(0).addDays(-1);
    list.append(yesterday);
    // Keys come newest first, with a day item after the oldest message of each day. c and b share
    // a sender and form one run, c ending it and b starting it; a is a run of its own.
    const auto items = *chat_items::buildChatItems(list);
    QStringList keys;
    for (const auto& i : items) keys.append(chat_items::keyOf(i));
    EXPECT_EQ(keys, (QStringList{u"c"_s, u"b"_s, u"a"_s, u"day:2024-05-06"_s, u"y"_s, u"day:2024-05-05"_s}));
    EXPECT_TRUE(items[0].lastInRun);
    EXPECT_FALSE(items[0].firstInRun);
    EXPECT_TRUE(items[1].firstInRun);
    EXPECT_TRUE(items[2].firstInRun && items[2].lastInRun);

    chat_items::MessageInterner interner;
    QList<ChatMessage> values{*list[0], *list[1]};
    // Interning an unchanged value returns the same object as before, while the edited second
    // message gets a new one.
    const auto first = interner.intern(values);
    values[1].text = u"edited"_s;
    const auto second = interner.intern(values);
    EXPECT_EQ(first[0], second[0]);  // unchanged: the same object
    EXPECT_NE(first[1], second[1]);
}
