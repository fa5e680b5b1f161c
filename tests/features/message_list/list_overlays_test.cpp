#include "features/message_list/avatar_column.h"
#include "features/message_list/down_buttons.h"
#include "features/message_list/sticky_date.h"
#include "widgets/curves.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QDate kDay(2024, 3, 5);

struct Step {
    double at;
    std::optional<QDate> day;
    bool shown;
};

}  // namespace

TEST(StickyDateFade, FadesOverAHundredFiftyAndTurnsBackMidway) {
    struct Case {
        const char* name;
        QList<Step> steps;
        double at;
        std::optional<double> opacity;  // none: nothing drawn
    };
    const Case cases[] = {
        {"hidden at first", {}, 0, std::nullopt},
        {"half way in", {{0, kDay, true}}, 75, curves::easeOut(0.5)},
        {"fully in", {{0, kDay, true}}, 150, 1},
        {"stays in", {{0, kDay, true}}, 5000, 1},
        {"half way out", {{0, kDay, true}, {200, kDay, false}}, 275, curves::easeOut(0.5)},
        {"gone once faded out", {{0, kDay, true}, {200, kDay, false}}, 350, std::nullopt},
        // Hidden at half way, the fade turns back from where it stood: out 75 ms later.
        {"turned back midway", {{0, kDay, true}, {75, kDay, false}}, 112.5, curves::easeOut(0.25)},
        {"turned back midway, out", {{0, kDay, true}, {75, kDay, false}}, 150, std::nullopt},
        {"no day while shown", {{0, std::nullopt, true}}, 200, std::nullopt},
        {"a day again while shown", {{0, std::nullopt, true}, {200, kDay, true}}, 200, 1},
    };
    for (const auto& c : cases) {
        StickyDatePill pill;
        for (const auto& s : c.steps) pill.update(s.day, s.shown, s.at);
        const auto look = pill.look(c.at);
        ASSERT_EQ(look.has_value(), c.opacity.has_value()) << c.name;
        if (!look) continue;
        EXPECT_NEAR(look->opacity, *c.opacity, 1e-9) << c.name;
        EXPECT_EQ(look->day, kDay) << c.name;
    }
}

TEST(DownButtonsMotionTable, ButtonsRiseAndTheMentionButtonStandsAboveTheDownButton) {
    using Inputs = DownButtonsMotion::Inputs;
    struct Case {
        const char* name;
        Inputs first;
        Inputs next;  // given at 0
        double at;
        double downOpacity, mentionOpacity, lift;
    };
    const double half = curves::easeOut(0.5);
    const Case cases[] = {
        {"mention alone stands in the down button's place", {}, {false, 0, true, 2}, 280, 0, 1, 0},
        {"above the shown down button", {}, {true, 0, true, 2}, 280, 1, 1, 66},
        {"10 higher over the down counter", {}, {true, 3, true, 2}, 280, 1, 1, 76},
        {"half way up", {}, {true, 0, true, 1}, 140, half, half, 66 * half},
        {"down going: mention comes down", {true, 3, true, 1}, {false, 0, true, 1}, 280, 0, 1, 0},
        {"starting shown", {true, 0, false, 0}, {true, 0, false, 0}, 0, 1, 0, 66},
    };
    for (const auto& c : cases) {
        DownButtonsMotion motion(c.first);
        motion.update(c.next, 0);
        EXPECT_NEAR(motion.down(c.at).opacity, c.downOpacity, 1e-9) << c.name;
        EXPECT_NEAR(motion.mention(c.at).opacity, c.mentionOpacity, 1e-9) << c.name;
        EXPECT_NEAR(motion.mentionLift(c.at), c.lift, 1e-9) << c.name;
        EXPECT_FALSE(motion.running(1000)) << c.name;
    }
    // A hidden button stands 80 lower at 0.7 of its size; a shown one in place at full size.
    EXPECT_EQ(chat_motion::buttonLook(0), (DownButtonLook{0, 0.7, 80}));
    EXPECT_EQ(chat_motion::buttonLook(1), (DownButtonLook{1, 1, 0}));
}

TEST(DownButtonsMotionTable, CountersComeGoAndRoll) {
    using chat_motion::CounterChange;
    struct Case {
        int from, to;
        double at;
        CounterChange change;
        int shownCount;  // the count the pill shows at that moment
        double scale;
    };
    const Case cases[] = {
        {0, 3, 0, CounterChange::come, 3, 0},
        {0, 3, 220, CounterChange::none, 3, 1},
        {5, 0, 0, CounterChange::go, 5, 1},  // a going pill shows the count it had
        {5, 0, 75, CounterChange::go, 5, 1 - curves::easeOut(0.5)},
        {3, 5, 200, CounterChange::replace, 5, 1},
        {3, 5, 430, CounterChange::none, 5, 1},
        {5, 200, 0, CounterChange::none, 200, 1},
    };
    for (const auto& c : cases) {
        DownButtonsMotion motion({true, c.from, false, 0});
        motion.update({true, c.to, false, 0}, 0);
        const CounterLook look = motion.downCounter(c.at);
        EXPECT_EQ(look.change, c.change) << c.from << "->" << c.to << " at " << c.at;
        EXPECT_EQ(look.change == CounterChange::go ? look.previous : look.count, c.shownCount);
        EXPECT_NEAR(chat_motion::counterScale(look), c.scale, 1e-9) << c.from << "->" << c.to << " at " << c.at;
    }
    // Coming in, the pill grows past its size before it settles.
    DownButtonsMotion motion({true, 0, false, 0});
    motion.update({true, 4, false, 0}, 0);
    EXPECT_GT(chat_motion::counterScale(motion.downCounter(150)), 1.0);
    EXPECT_TRUE(motion.downCounter(150).rising);
}

TEST(AvatarColumnPlacement, OnlyTheNewestRowOfAnOthersRunShowsTheAvatar) {
    const auto message = [](bool mine, bool line) {
        auto m = std::make_shared<ChatMessage>();
        m->id = u"$1"_s;
        m->senderId = mine ? u"@me:x"_s : u"@bob:x"_s;
        m->isMine = mine;
        m->isLine = line;
        return MessagePtr(m);
    };
    struct Case {
        const char* name;
        bool inGroup;
        ChatItem item;
        bool keeps;
        std::optional<QRectF> box;
    };
    const double bubbleBottom = 300, gapUnder = 6;
    // The avatar's bottom reaches gapUnder - 2 below the bubble's bottom.
    const QRectF box(6, 300 + 6 - 2 - 42, 42, 42);
    const Case cases[] = {
        {"newest of a run", true, {message(false, false), {}, false, true}, true, box},
        {"alone: first and last", true, {message(false, false), {}, true, true}, true, box},
        {"inside a run keeps the space", true, {message(false, false), {}, true, false}, true, std::nullopt},
        {"own messages have no column", true, {message(true, false), {}, false, true}, false, std::nullopt},
        {"service lines have no column", true, {message(false, true), {}, true, true}, false, std::nullopt},
        {"a day row", true, {nullptr, {}, false, false, kDay}, false, std::nullopt},
        {"a direct chat has no column", false, {message(false, false), {}, false, true}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(avatar_column::keepsColumn(c.inGroup, c.item), c.keeps) << c.name;
        EXPECT_EQ(avatar_column::avatarBox(c.inGroup, c.item, bubbleBottom, gapUnder), c.box) << c.name;
    }
}
