// The floating chooser: who keeps it open, its height, how it follows its controller, and
// what the emoji button's click does to the panel, the window and the kept columns.

#include "desktop_fixture.h"
#include "features/desktop/tabbed_panel.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace desktoptest;

namespace {

// Window double for emojiClick whose work area and bounds are plain fields: setBounds writes
// straight into rect, so a test reads rect.width() afterwards to see whether the click grew or
// shrank the window. It never reports itself maximized.
class RoomyWindow final : public third_column::GrowingWindow {
public:
    std::optional<QRectF> workArea() const override { return area; }
    QRectF bounds() const override { return rect; }
    void setBounds(const QRectF& b) override { rect = b; }
    bool isMaximized() const override { return false; }

    // The default area leaves room to grow: the 800-wide window at x = 100 can widen by 340 to end
    // at 1240, inside 1920. Setting area to rect leaves none.
    std::optional<QRectF> area = QRectF(0, 0, 1920, 1080);
    QRectF rect = QRectF(100, 100, 800, 600);
};

}  // namespace

TEST(TabbedPanelController, HoldersKeepItOpenAndLeavingWaitsBeforeClosing) {
    TabbedPanelController c;
    int told = 0;
    c.addListener([&] { ++told; });
    // With no holders, a release leaves the count at zero rather than going negative.
    c.keepOpen(false);  // never below none
    EXPECT_EQ(c.holders(), 0);
    c.show();
    c.show();  // already open: nobody is told
    // Only the first show changes the state, so the listener runs once for the two calls.
    EXPECT_EQ(told, 1);

    c.keepOpen(true);
    // While one holder remains, leaving the button or the panel neither closes it nor starts the
    // delayed hide.
    c.leaveButton();
    c.leavePanel();
    EXPECT_TRUE(c.open()) << "held";
    EXPECT_FALSE(c.hidePending());
    c.toggle();
    EXPECT_FALSE(c.open()) << "a toggle closes even when held";
    c.keepOpen(false);

    // From here no holder is left, so leaving takes effect: the button closes at once and the
    // panel only arms a timer.
    c.show();
    c.leaveButton();
    EXPECT_FALSE(c.open()) << "leaving the button closes at once";
    c.show();
    c.leavePanel();
    EXPECT_TRUE(c.open());
    EXPECT_TRUE(c.hidePending());
    c.show();  // back inside within the wait
    EXPECT_FALSE(c.hidePending());
    c.leavePanel();
    // Waits the whole delay plus a margin, so the armed hide has fired before open() is read.
    QTest::qWait(tabbed_panel::kHideAfterLeaveMs + 100);
    EXPECT_FALSE(c.open());
    // A timed close is not instant; hide(true) is what sets instant(), as the next lines check.
    EXPECT_FALSE(c.instant());
    c.show();
    c.hide(true);
    EXPECT_TRUE(c.instant());
}

TEST(TabbedPanel, HeightFollowsTheAreaWithinItsBounds) {
    struct Case {
        double area, height;
    } cases[] = {{400, 356}, {521, 356}, {800, 565}, {1004, 718}, {1400, 718}};
    // selectorHeight gets the area minus kAboveBottom. The results stay at 356 for small areas
    // (400 and 521) and at 718 for large ones (1004 and 1400), and lie between for 800 (565).
    for (const auto& c : cases)
        EXPECT_EQ(tabbed_panel::selectorHeight(c.area - tabbed_panel::kAboveBottom), c.height) << c.area;
}

TEST(TabbedPanel, RevealsFadesAndVanishesAtOnceWhenAsked) {
    TabbedPanelController c;  // outlives the panel, which desk.root owns
    // Declared after c, so desk and the panel its root owns are destroyed before the controller.
    Desk desk;
    desk.root.resize(700, 800);
    auto* panel = new TabbedPanel(
        &c, [](QWidget* parent) { return new QWidget(parent); }, &desk.root);
    desk.root.show();
    EXPECT_FALSE(panel->isVisible()) << "closed: takes no room";
    c.show();
    EXPECT_TRUE(panel->shown());
    EXPECT_EQ(panel->opacity(), 1);
    EXPECT_LT(panel->reveal(), 1) << "grows out of its corner";
    EXPECT_EQ(panel->geometry(), QRect(700 - 365, 800 - 46 - (565 + 20), 365, 585));
    // Geometry traced for a 700×800 root: the panel is 365 wide against the right edge (x = 700 −
    // 365 = 335), 585 tall (the 565 selector height that the height table gives for an area of
    // 800, plus 20), and its bottom sits 46 above the root's bottom, so y = 800 − 46 − 585 = 169.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->reveal() == 1; }, 5000));

    c.hide();
    // A plain hide fades: opacity drops below 1 while shown() is still true.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->opacity() < 1; }, 5000));
    EXPECT_TRUE(panel->shown()) << "fading";
    c.show();
    // Reopening during the fade restores opacity but does not replay the corner reveal.
    EXPECT_EQ(panel->reveal(), 1) << "opened again while fading: no new reveal";
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->opacity() == 1; }, 5000));
    c.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->shown(); }, 5000));
    EXPECT_FALSE(panel->isVisible());

    c.show();
    c.hide(true);
    EXPECT_FALSE(panel->isVisible()) << "an instant hide removes it in the same frame";
}

TEST(TabbedPanel, TheEmojiButtonOpensDocksAndUndocks) {
    using Scope = std::optional<DesktopColumnScope>;
    const Scope none, one = DesktopColumnScope{true, 600, false}, two = DesktopColumnScope{false, 800, false},
                      three = DesktopColumnScope{false, 1140, true};
    struct Case {
        const char* what;
        Scope scope;
        bool openBefore;
        bool roomy;
        bool openAfter, docked;
        double windowWidth;
    } cases[] = {
        {"closed: opens", two, false, true, true, false, 800},
        {"open outside the columns: closes", none, true, true, false, false, 800},
        {"open in one column: closes", one, true, true, false, false, 800},
        {"open, the window can grow: docks", two, true, true, false, true, 800 + 340},
        {"open, no room to grow: closes", two, true, false, false, false, 800},
        {"docked: undocks and gives the room back", three, false, true, false, false, 800 - 340},
    };
    for (const auto& c : cases) {
        Desk desk;
        desk.settings()->setThirdColumn(
            {.width = 340, .listRatio = 0.3, .tabbedSection = c.scope && c.scope->thirdColumn});
        // Marks the docked case's window as already extended by the column. The click then undocks
        // and shrinks the window by 340, from 800 to 460.
        if (c.scope && c.scope->thirdColumn) desk.settings()->setThirdColumn({.extendedBy = -1.0});
        RoomyWindow window;
        // An area exactly the window's size leaves no room to grow, so the click must close
        // instead of docking.
        if (!c.roomy) window.area = window.rect;
        TabbedPanelController panel;
        if (c.openBefore) panel.show();
        tabbed_panel::emojiClick(panel, {c.scope, &window, 1.0}, *desk.settings());
        const AppSettings s = desk.settings()->state();
        EXPECT_EQ(panel.open(), c.openAfter) << c.what;
        EXPECT_EQ(s.tabbedSection, c.docked) << c.what;
        EXPECT_EQ(window.rect.width(), c.windowWidth) << c.what;
        if (c.docked) {
            EXPECT_TRUE(panel.instant()) << "the panel gives way to the column without fading";
            EXPECT_EQ(s.thirdExtendedBy, -1.0);
            // The list ratio is rescaled so that ratio × width stays 240: 0.3 × 800 = 240 before,
            // and 240 / 1140 ≈ 0.2105 once the window is 1140 wide.
            EXPECT_DOUBLE_EQ(s.desktopListRatio, 0.3 * 800 / 1140);
        }
    }
}
