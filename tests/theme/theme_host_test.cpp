/*
 * Tests theme::brightnessFor and theme::nextTurn, which pick light or dark from the theme mode,
 * the night window and the system setting. It also tests ThemeHost, which applies that choice to a
 * widget's theme scope and blends to the new theme when the choice changes. The host takes its
 * clock and the system brightness as functions. Tests therefore drive time and system changes by
 * changing captured variables, then spin the event loop.
 */
#include "theme/theme_host.h"

#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace std::chrono_literals;

namespace {

// The night window is given in minutes after midnight; the default, 22 * 60 = 1320 to 8 * 60 =
// 480, runs past midnight.
AppSettings withMode(AppThemeMode mode, int from = 22 * 60, int to = 8 * 60) {
    AppSettings s;
    s.themeMode = mode;
    s.nightFrom = from;
    s.nightTo = to;
    return s;
}

QDateTime at(int hour, int minute, int second = 0) {
    // A fixed date keeps every case independent of the real clock.
    return QDateTime(QDate(2024, 3, 5), QTime(hour, minute, second));
}

}  // namespace

TEST(ThemeMode, BrightnessFollowsTheModeTheNightWindowOrTheSystem) {
    struct Case {
        AppSettings settings;
        QDateTime now;
        Brightness system;
        Brightness expected;
        const char* why;
    };
    // Scheduled mode ignores the system. The night runs from its start (inclusive) to its end
    // (exclusive) and wraps past midnight when the start is later, so 22:00 and 03:00 are dark
    // while 21:59 and 08:00 are light. A window from 60 to 300 lies within one day. Equal ends
    // make an empty window, which gives light here even with a dark system.
    const Case cases[] = {
        {withMode(AppThemeMode::dark), at(12, 0), Brightness::light, Brightness::dark, "fixed dark"},
        {withMode(AppThemeMode::light), at(23, 0), Brightness::dark, Brightness::light, "fixed light"},
        {withMode(AppThemeMode::system), at(12, 0), Brightness::dark, Brightness::dark, "system dark"},
        {withMode(AppThemeMode::system), at(23, 0), Brightness::light, Brightness::light, "system light"},
        {withMode(AppThemeMode::scheduled), at(21, 59), Brightness::dark, Brightness::light, "before the night"},
        {withMode(AppThemeMode::scheduled), at(22, 0), Brightness::light, Brightness::dark, "night starts"},
        {withMode(AppThemeMode::scheduled), at(3, 0), Brightness::light, Brightness::dark, "past midnight"},
        {withMode(AppThemeMode::scheduled), at(8, 0), Brightness::dark, Brightness::light, "night ends"},
        {withMode(AppThemeMode::scheduled, 60, 300), at(2, 0), Brightness::light, Brightness::dark,
         "window inside a day"},
        {withMode(AppThemeMode::scheduled, 600, 600), at(10, 0), Brightness::dark, Brightness::light, "empty window"},
    };
    for (const auto& c : cases) EXPECT_EQ(theme::brightnessFor(c.settings, c.now, c.system), c.expected) << c.why;
}

TEST(ThemeMode, TheScheduledThemeTurnsAtTheNextEdgeOfTheWindow) {
    struct Case {
        AppSettings settings;
        QDateTime now;
        std::optional<QDateTime> next;
        const char* why;
    };
    // The next turn is the next window edge strictly after now. At exactly 22:00 the night start
    // counts as passed, so the next turn is 08:00 the following day. An empty window or a fixed
    // mode has no turn.
    const Case cases[] = {
        {withMode(AppThemeMode::scheduled), at(21, 59, 30), at(22, 0), "evening"},
        {withMode(AppThemeMode::scheduled), at(22, 0), QDateTime(QDate(2024, 3, 6), QTime(8, 0)),
         "at the edge: the next one"},
        {withMode(AppThemeMode::scheduled), at(7, 0), at(8, 0), "morning"},
        {withMode(AppThemeMode::scheduled, 600, 600), at(7, 0), std::nullopt, "empty window"},
        {withMode(AppThemeMode::dark), at(7, 0), std::nullopt, "not scheduled"},
    };
    for (const auto& c : cases) EXPECT_EQ(theme::nextTurn(c.settings, c.now), c.next) << c.why;
}

TEST(ThemeHost, AChangedModeBlendsToTheNewThemeWithoutARestart) {
    QWidget root;
    // true selects the desktop themes; fixed clock and system hooks make the starting theme
    // predictable.
    ThemeHost host(&root, true, withMode(AppThemeMode::light),
                   {.now = [] { return at(12, 0); }, .system = [] { return Brightness::light; }});
    EXPECT_EQ(RavlenThemeContext::theme(&root), theme::lightTheme(true));

    host.settingsChanged(withMode(AppThemeMode::dark));
    // A mode change does not swap the theme at once; the host blends for a while, and the loop
    // must run until the blend ends.
    EXPECT_TRUE(host.blending());
    ASSERT_TRUE(testsupport::spinUntil([&] { return !host.blending(); }, 2s));
    EXPECT_EQ(RavlenThemeContext::theme(&root), theme::darkTheme(true));
    EXPECT_EQ(host.brightness(), Brightness::dark);
}

TEST(ThemeHost, TheNightWindowTurnsTheThemeWhenTheClockPassesItsEdge) {
    QWidget root;
    QDateTime now = at(21, 59, 59);
    // now is captured by reference so the test can move the clock after construction.
    ThemeHost host(&root, false, withMode(AppThemeMode::scheduled),
                   {.now = [&] { return now; }, .system = [] { return Brightness::light; }});
    EXPECT_EQ(host.brightness(), Brightness::light);
    // Moving the clock fires nothing by itself; the host's timer must come due and read the new
    // time.
    now = at(22, 0, 1);
    // The turn timer waits about a second for the edge.
    ASSERT_TRUE(testsupport::spinUntil([&] { return host.brightness() == Brightness::dark; }, 5s));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !host.blending(); }, 2s));
    // Without the desktop flag, the phone dark theme is applied.
    EXPECT_EQ(RavlenThemeContext::theme(&root), theme::darkTheme());
}

TEST(ThemeHost, FollowingTheSystemRechecksWhenAskedAndStaysPutOtherwise) {
    QWidget root;
    Brightness system = Brightness::light;
    ThemeHost host(&root, false, withMode(AppThemeMode::system),
                   {.now = [] { return at(12, 0); }, .system = [&] { return system; }});
    EXPECT_EQ(host.brightness(), Brightness::light);
    system = Brightness::dark;
    // recheck reads the system hook again and picks up the new brightness.
    host.recheck();
    EXPECT_EQ(host.brightness(), Brightness::dark);
    host.settingsChanged(withMode(AppThemeMode::light));
    // brightness reports the new mode right after settingsChanged, without spinning the loop, even
    // though the blend may still be running.
    EXPECT_EQ(host.brightness(), Brightness::light);
}
