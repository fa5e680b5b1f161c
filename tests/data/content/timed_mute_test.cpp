/*
 * Tests the timed-mute helpers. timedMuteContent writes a mute end and timedMuteEnd reads it back,
 * keeping only a whole positive "until". mutedUntilOf keeps that end only while it is strictly
 * after now. timedMuteSilences combines a running end with mentionsUser, so a message that names
 * the user still gets through. The remaining helpers turn a Duration into the picker, bulletin,
 * time-left and button labels, and keep the list of remembered periods.
 */
#include "data/content/timed_mute.h"

#include "platform/json/json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace timed_mute;

namespace {
// Dereferences the parse result without a check; every literal passed here is a well-formed JSON
// object.
boost::json::object obj(const char* text) {
    return *json::parseObject(text);
}
// One day, used to write the longer durations in the label tables, e.g. 6 * D for six days.
constexpr auto D = std::chrono::hours(24);
}  // namespace

TEST(TimedMute, EndOnlyForAWholePositiveUntil) {
    struct Case {
        const char* content;
        std::optional<qint64> end;
    };
    // A number written as 1700000000000.0 still counts because its value is whole. Zero, a
    // negative number, a string, a fraction (1.5) and a missing key all give no end.
    const Case cases[] = {
        {R"({"until": 1700000000000})", 1700000000000},
        {R"({"until": 1700000000000.0})", 1700000000000},
        {R"({"until": 0})", std::nullopt},
        {R"({"until": -5})", std::nullopt},
        {R"({"until": "1700000000000"})", std::nullopt},
        {R"({"until": 1.5})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& c : cases) {
        auto end = timedMuteEnd(obj(c.content));
        // Compares milliseconds since the epoch, or no value, so a wrong time and a missing end
        // both fail and print the content.
        EXPECT_EQ(end ? std::optional(end->toMSecsSinceEpoch()) : std::nullopt, c.end) << c.content;
    }
    // With no content at all there is no end.
    EXPECT_FALSE(timedMuteEnd(std::nullopt));
    // Round trip: content written for 42 ms reads back as exactly 42 ms.
    const auto back = timedMuteEnd(timedMuteContent(QDateTime::fromMSecsSinceEpoch(42)));
    EXPECT_EQ(back->toMSecsSinceEpoch(), 42);
}

TEST(TimedMute, RunsOnlyWhileStrictlyLater) {
    const auto now = QDateTime::fromMSecsSinceEpoch(1000);
    // An end equal to now (1000) has already run out. One millisecond later (1001) it still runs
    // and is returned unchanged.
    EXPECT_FALSE(mutedUntilOf(obj(R"({"until": 1000})"), now));
    EXPECT_EQ(mutedUntilOf(obj(R"({"until": 1001})"), now)->toMSecsSinceEpoch(), 1001);
}

TEST(TimedMute, MentionsGetThrough) {
    const QString me = u"@me:x"_s;
    const auto now = QDateTime::fromMSecsSinceEpoch(1000);
    const auto end = QDateTime::fromMSecsSinceEpoch(5000);
    struct Case {
        const char* content;
        bool mentions;
    };
    // Mentioned means the user is in an array "user_ids", or "room" is true. A string "user_ids",
    // an array in place of the object, or the id only in the body do not count.
    const Case cases[] = {
        {R"({"m.mentions": {"user_ids": ["@me:x"]}})", true},
        {R"({"m.mentions": {"room": true, "user_ids": []}})", true},  // everybody
        {R"({"m.mentions": {"room": false, "user_ids": ["@other:x"]}})", false},
        {R"({"m.mentions": {"user_ids": "@me:x"}})", false},  // not an array
        {R"({"m.mentions": ["@me:x"]})", false},
        {R"({"body": "@me:x"})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mentionsUser(obj(c.content), me), c.mentions) << c.content;
        // With a running mute (end 5000, now 1000), exactly the messages that do not mention the
        // user are silenced.
        EXPECT_EQ(timedMuteSilences(obj(c.content), now, end, me), !c.mentions) << c.content;
    }
    // Without an end, or with an end equal to now, nothing is silenced, even content with no
    // mentions.
    EXPECT_FALSE(timedMuteSilences(obj("{}"), now, std::nullopt, me));
    EXPECT_FALSE(timedMuteSilences(obj("{}"), now, now, me));
}

TEST(TimedMute, Labels) {
    using L = MuteLabel;
    using U = MuteUnit;
    struct Picker {
        Duration d;
        L label;
    };
    // The picker shows one unit, rounded down: 90 min gives 1 hour, 30 days gives 4 weeks, 31 days
    // gives 1 month, 364 days gives 11 months and 365 days gives 1 year.
    const Picker pickers[] = {
        {59min, {59, U::minutes}}, {90min, {1, U::hours}},   {23h, {23, U::hours}},      {6 * D, {6, U::days}},
        {30 * D, {4, U::weeks}},   {31 * D, {1, U::months}}, {364 * D, {11, U::months}}, {365 * D, {1, U::years}},
    };
    for (const auto& c : pickers) EXPECT_EQ(mutePickerLabel(c.d), c.label) << c.d.count();

    struct Bulletin {
        Duration d;
        QList<L> labels;
    };
    // A bulletin can hold two parts: 30 days gives 4 weeks and 2 days. Six days and 23 hours drops
    // the hours, and 45 days shows only 1 month.
    const Bulletin bulletins[] = {
        {30min, {{30, U::minutes}}},
        {5h, {{5, U::hours}}},
        {6 * D + 23h, {{6, U::days}}},
        {7 * D, {{1, U::weeks}}},
        {30 * D, {{4, U::weeks}, {2, U::days}}},
        {45 * D, {{1, U::months}}},
    };
    for (const auto& c : bulletins) EXPECT_EQ(muteBulletinLabel(c.d), c.labels) << c.d.count();

    struct Left {
        Duration d;
        std::optional<L> label;
    };
    // Time left: 59 s shows 0 minutes, 90 min shows 2 hours, an exact hour shows 1 hour, and a day
    // plus one second shows 2 days. Days run up to 364, and a year or more gives no label.
    const Left lefts[] = {
        {59s, L{0, U::minutes}}, {90min, L{2, U::hours}},    {1h, L{1, U::hours}},
        {D + 1s, L{2, U::days}}, {364 * D, L{364, U::days}}, {365 * D, std::nullopt},
    };
    for (const auto& c : lefts) EXPECT_EQ(muteLeftLabel(c.d), c.label) << c.d.count();

    // Parts are days, hours and minutes: 1 day, 2 h and 30 min give {1, 2, 30}; 25 h gives {1, 1,
    // 0}.
    EXPECT_EQ(muteButtonParts(D + 2h + 30min), (std::array<qint64, 3>{1, 2, 30}));
    EXPECT_EQ(muteButtonParts(25h), (std::array<qint64, 3>{1, 1, 0}));
}

// The new period goes first and at most two are kept: {8h, 1h} plus 24h gives {24h, 8h}.
TEST(TimedMute, RemembersTwoPeriodsNewestFirst) {
    EXPECT_EQ(rememberedMutePeriods({}, 1h), (QList<Duration>{1h}));
    EXPECT_EQ(rememberedMutePeriods({8h, 1h}, 24h), (QList<Duration>{24h, 8h}));
    EXPECT_EQ(rememberedMutePeriods({1h}, 1h), (QList<Duration>{1h, 1h}));  // no de-duplication
}
