/*
 * Checks three list-motion models against a hand-driven frame clock. The tab slider follows
 * horizontal drags and settles onto a neighbouring tab or back. archive_pull::follow folds scroll
 * events into a pull distance and a revealed flag. SectionFolds animates a network section as it
 * folds. Every test moves ManualFrameClock itself, so timings are exact. The slider reports each
 * finished slide through onSlid, which the Slide fixture records as text so a case can compare its
 * whole sequence of endings.
 */
#include "features/chat_list/list_motion.h"
#include "features/chat_list/tab_slide.h"
#include "widgets/curves.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Tab ids in strip order. "all" comes first, so a rightward drag there has no previous tab, and
// "f2" comes last, so a leftward drag there has no next tab.
const QStringList tabs{u"all"_s, u"f1"_s, u"f2"_s};

// A slider over a page 300 px wide that writes down how each slide ended.
struct Slide {
    ManualFrameClock clock;
    // The slider takes the clock declared above it, and member order makes sure that clock is
    // built first.
    TabSlider slider{clock};
    QStringList ends;
    Slide() {
        // With a 300 px page the switching threshold of a third is 100 px, which is why the cases
        // use -100 against -99.
        slider.pageWidth = 300;
        // "to id" means the slide landed on that tab, and "back from id" means it returned from
        // it.
        slider.onSlid = [this](const QString& id, bool select) { ends << (select ? u"to "_s : u"back from "_s) + id; };
    }
};

}  // namespace

// Each case drags from a current tab and releases at a velocity. It may then catch the settling
// slide with a press and release again. Finally it pumps 700 ms and compares the recorded endings;
// by then the slider must be back at offset 0 with no target.
TEST(TabSlider, DragsReleasesAndCatches) {
    struct Case {
        const char* name;
        QString current;
        QList<double> drags;
        double velocity;
        // -1 means no catch. Otherwise it is the number of milliseconds of settling pumped before
        // the press.
        double catchAfterMs = -1;  // a press during the settling, then a release at catchVelocity
        double catchVelocity = 0;
        QStringList ends;
    };
    const QList<Case> cases{
        {"right on the first tab moves nothing", u"all"_s, {40}, 0, -1, 0, {}},
        {"left on the last tab moves nothing", u"f2"_s, {-40}, 0, -1, 0, {}},
        {"a third of the width switches without speed", u"all"_s, {-100}, 0, -1, 0, {u"to f1"_s}},
        {"a slow release short of a third stays", u"all"_s, {-99}, 100, -1, 0, {u"back from f1"_s}},
        {"a fast fling switches after a short drag", u"f1"_s, {-20}, 3500, -1, 0, {u"to f2"_s}},
        {"the fling's direction does not count", u"f1"_s, {-20}, -3500, -1, 0, {u"to f2"_s}},
        {"rightwards to the previous tab", u"f1"_s, {60, 60}, 0, -1, 0, {u"to all"_s}},
        {"back past the start leaves no target", u"f1"_s, {-30, 30}, 0, -1, 0, {}},
        {"caught and flung against the offset comes back", u"all"_s, {-200}, 0, 40, 2000, {u"back from f1"_s}},
        {"caught and flung along it goes on", u"all"_s, {-100}, 0, 40, -2000, {u"to f1"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Slide s;
        for (double dx : c.drags) s.slider.drag(dx, tabs, c.current);
        // This selects the two cases that drag toward a missing tab, which must not move the
        // offset or pick a target even before the release.
        if (c.drags.size() == 1 && c.ends.isEmpty()) {
            EXPECT_EQ(s.slider.value(), 0);
            EXPECT_FALSE(s.slider.target());
        }
        // On the first release, an offset of at least a third of the page, or a fast fling in
        // either direction, switches tabs. Otherwise the slide returns.
        s.slider.end(c.velocity);
        // After a catch the direction of the second release counts. At -200, a fling of +2000
        // brings the slide back. At -100, a fling of -2000 carries it on to f1.
        if (c.catchAfterMs >= 0) {
            s.clock.pump(c.catchAfterMs);
            s.slider.down();
            EXPECT_TRUE(s.slider.caught());
            EXPECT_FALSE(s.slider.animating());
            // A second of frames passes while the pointer stays down, and no ending may appear.
            s.clock.pump(1000);
            EXPECT_TRUE(s.ends.isEmpty());  // a caught slide waits for the release
            s.slider.end(c.catchVelocity);
        }
        // 700 ms is long enough for every settle in these cases.
        s.clock.pump(700);
        EXPECT_EQ(s.ends, c.ends);
        EXPECT_EQ(s.slider.value(), 0);
        EXPECT_FALSE(s.slider.target());
    }
}

TEST(TabSlider, SettlesOnTheQuinticCurveInTheReleaseTime) {
    Slide s;
    s.slider.drag(-150, tabs, u"all"_s);
    // Only durationMs of this plan is used, as the timing reference for a release at -150 on a 300
    // px page at zero velocity.
    const auto expected = tab_slide::release(-150, 300, 0, 1, false);
    s.slider.end(0);
    s.clock.advance(expected.durationMs / 2.0);
    s.clock.frame();
    // Halfway through the duration, the slide has covered quinticOut(0.5) of the remaining 150 px
    // toward -300.
    EXPECT_NEAR(s.slider.value(), -150 - 150 * tab_slide::quinticOut(0.5), 1e-6);
    s.clock.advance(expected.durationMs / 2.0);
    s.clock.frame();
    EXPECT_EQ(s.ends, QStringList{u"to f1"_s});
}

// slideTo animates straight to a tab. While it runs, drags and a second slideTo are ignored, so
// the target stays f2.
TEST(TabSlider, TapSlidesStraightToTheTab) {
    Slide s;
    s.slider.slideTo(u"f2"_s, tabs, u"all"_s);
    EXPECT_EQ(s.slider.target(), u"f2"_s);
    s.slider.drag(-50, tabs, u"all"_s);  // drags are ignored meanwhile
    s.slider.slideTo(u"f1"_s, tabs, u"all"_s);
    s.clock.pump(300);
    EXPECT_TRUE(s.ends.isEmpty());
    // At 300 ms the offset is already past -250 but the slide has not ended. It ends within the
    // next 40 ms.
    EXPECT_LT(s.slider.value(), -250);
    s.clock.pump(40);
    EXPECT_EQ(s.ends, QStringList{u"to f2"_s});
    // A press during an automatic slide catches nothing.
    s.slider.slideTo(u"all"_s, tabs, u"f2"_s);
    s.clock.pump(100);
    s.slider.down();
    // Only a settle that follows a release can be caught, not an automatic slide.
    EXPECT_FALSE(s.slider.caught());
}

TEST(TabSlider, PressNearAnEndDoesNotCatch) {
    Slide s;
    // Releasing at -299.5 leaves the slide half a pixel from a full page, so a press there does
    // not catch it and the slide completes.
    s.slider.drag(-299.5, tabs, u"all"_s);
    s.slider.end(0);
    s.slider.down();  // within 1 px of the full width
    EXPECT_FALSE(s.slider.caught());
    s.clock.pump(700);
    EXPECT_EQ(s.ends, QStringList{u"to f1"_s});
}

// follow is pure: it takes the previous Pull and one Scroll and returns the next Pull. With active
// false, every event leaves the pull empty. An overscroll of 69 px in total ends with nothing,
// while 70 px reveals the archive and resets the distance to 0. A pending pull of 80 ended by the
// list moving on its own also reveals. Once revealed, the archive stays at an offset of 70, hides
// at 71, and does not return when the list scrolls back to 0.
TEST(ArchivePull, FollowsTheScrolls) {
    using Kind = archive_pull::Scroll::Kind;
    using archive_pull::Pull;
    using archive_pull::Scroll;
    struct Case {
        const char* name;
        Pull before;
        QList<Scroll> scrolls;
        bool active;
        Pull after;
    };
    const QList<Case> cases{
        {"69 px reveals nothing",
         {},
         {{Kind::overscrollByDrag, 40}, {Kind::overscrollByDrag, 29}, {Kind::end}},
         true,
         {}},
        {"70 px reveals", {}, {{Kind::overscrollByDrag, 70}, {Kind::end}}, true, {0, true}},
        {"the pull grows without bound", {}, {{Kind::overscrollByDrag, 300}}, true, {300, false}},
        {"the list moving on its own ends the pull", {80}, {{Kind::update, 0, 0}}, true, {0, true}},
        {"an end without a pull changes nothing", {0, true}, {{Kind::end}}, true, {0, true}},
        {"scrolled past 70 hides it again", {0, true}, {{Kind::updateByDrag, 0, 71}}, true, {0, false}},
        {"at 70 it stays", {0, true}, {{Kind::update, 0, 70}}, true, {0, true}},
        {"back at the top it does not come back", {0, true}, {{Kind::update, 0, 200}, {Kind::update, 0, 0}}, true, {}},
        {"nothing while selecting or pinned", {}, {{Kind::overscrollByDrag, 90}, {Kind::end}}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pull p = c.before;
        for (const auto& s : c.scrolls) p = archive_pull::follow(p, s, c.active);
        EXPECT_EQ(p.distance, c.after.distance);
        EXPECT_EQ(p.revealed, c.after.revealed);
    }
    // The hint text switches at 70 px, and the second argument selects a different text.
    EXPECT_EQ(archive_pull::hintText(69, false), u"Swipe down for archive"_s);
    EXPECT_EQ(archive_pull::hintText(70, false), u"Release for archive"_s);
    EXPECT_EQ(archive_pull::hintText(70, true), u"Отпустите для вывода архива"_s);
    // The hint band follows the pull up to 70 px and stays at 70 beyond that: 45 gives 45, and 400
    // gives 70.
    EXPECT_EQ(archive_pull::hintHeight(45), 45);
    EXPECT_EQ(archive_pull::hintHeight(400), 70);
}

// SectionFolds keeps a fold state per section id. The first follow only records that state, and a
// later change with motion on starts a roll. rolling returns eased progress while a roll runs and
// nothing once it is idle. At 100 ms the value is easeOut(0.5), so a full roll lasts 200 ms.
TEST(SectionFolds, RollOnAChangeOnly) {
    ManualFrameClock clock;
    SectionFolds folds(clock);
    int changes = 0;
    // onChange fires on each animation frame, and the count is used below to check that frames
    // stop after a roll ends.
    folds.onChange = [&] { ++changes; };
    folds.follow(u"own"_s, false, true);
    folds.follow(u"tg"_s, true, true);
    EXPECT_FALSE(folds.rolling(u"own"_s));  // the first sight shows the state as it is
    EXPECT_FALSE(folds.rolling(u"tg"_s));

    folds.follow(u"own"_s, true, true);
    clock.advance(100);
    clock.frame();
    ASSERT_TRUE(folds.rolling(u"own"_s));
    EXPECT_NEAR(*folds.rolling(u"own"_s), curves::easeOut(0.5), 1e-9);
    // Opened again midway: back up from where it stands, in the rest of the time.
    folds.follow(u"own"_s, false, true);
    clock.advance(50);
    clock.frame();
    EXPECT_NEAR(*folds.rolling(u"own"_s), curves::easeOut(0.75), 1e-9);
    clock.advance(50);
    clock.frame();
    EXPECT_FALSE(folds.rolling(u"own"_s));
    const int seen = changes;
    clock.pump(100);
    EXPECT_EQ(changes, seen);  // still: no more frames

    // Without chat motion the section switches at once.
    folds.follow(u"tg"_s, false, false);
    EXPECT_FALSE(folds.rolling(u"tg"_s));

    // Rows in a roll are capped by the height. 960 / 48 + 1 = 21 here, while a section with only 5
    // rows keeps its 5.
    EXPECT_EQ(SectionFolds::rowsWhileRolling(500, 960), 21);
    EXPECT_EQ(SectionFolds::rowsWhileRolling(5, 960), 5);
}
