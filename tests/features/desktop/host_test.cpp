#include "desktop_fixture.h"
#include "features/desktop/chat_pane.h"
#include "features/desktop/desktop_host.h"
#include "platform/async/detach.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace desktoptest;

namespace {

struct HostDesk : Desk {
    DesktopHost* host = nullptr;
    QWidget* inside = nullptr;

    explicit HostDesk(QList<ChatSummary> list = {}) {
        inside = new QWidget;
        inside->setFocusPolicy(Qt::StrongFocus);
        host =
            new DesktopHost(*container, inside, {.clock = clock, .windowPixelsPerAppPixel = [] { return 1.5; }}, &root);
        root.resize(800, 600);
        host->resize(800, 600);
        service->push(u"watchChats"_s, QString(), std::move(list));
        QCoreApplication::processEvents();  // the first tray refresh comes after the current step
    }
};

}  // namespace

TEST(DesktopHost, SendsTitleBadgeFrameAndMinimumSizeOnceEach) {
    HostDesk desk({chat(u"!a"_s, u"Anna"_s, 3), chat(u"!b"_s, u"Boris"_s, 2)});
    // The chat list arrives with its rules laid over it, a moment after the start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.window->badges.last().count == 5; }, 2000));
    EXPECT_EQ(desk.window->titles.last(), u"Nolm by Ravlen (5)"_s);
    EXPECT_EQ(desk.window->badges.last(), (desktop::UnreadBadge{5, false}));
    EXPECT_EQ(desk.window->badgeTexts.last(), u"5 Unread Messages"_s);
    EXPECT_EQ(desk.window->minimumSizes, QList<QSizeF>{QSizeF(570, 720)});  // 380 × 480 at 1.5
    EXPECT_EQ(desk.window->darks, QList<bool>{false});
    EXPECT_EQ(desk.tray->lastTooltip, u"Nolm by Ravlen (5)"_s);
    const int titles = desk.window->titles.size(), badges = desk.window->badges.size();
    // Opening a chat changes the title only.
    desk.container->notifier(chat_pane::chatPaneProvider)->open(u"!a"_s, u"Old name"_s);
    EXPECT_EQ(desk.window->titles.last(), u"Anna \u2013 Nolm by Ravlen (5)"_s);
    EXPECT_EQ(desk.window->titles.size(), titles + 1);
    EXPECT_EQ(desk.window->badges.size(), badges);
}

TEST(DesktopHost, CtrlShortcutsOfTheKeysNobodyInsideTook) {
    HostDesk desk;
    QTest::keyClick(desk.inside, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(desk.window->log.last(), u"minimize"_s);
    // With the tray setting on, Ctrl+W hides into the tray and closes the pane's chat.
    desk.container->notifier(chat_pane::chatPaneProvider)->open(u"!a"_s, std::nullopt);
    QTest::keyClick(desk.inside, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(desk.window->log.last(), u"hide"_s);
    EXPECT_FALSE(desk.container->read(chat_pane::chatPaneProvider));
    EXPECT_EQ(desk.tray->menuKeys().first(), u"open"_s);
    // Ctrl+F4 without the tray setting quits, the tray icon gone first.
    desk.settings()->setTrayIcon(false);
    QTest::keyClick(desk.inside, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(desk.window->log.last(), u"quit"_s);
    EXPECT_GE(desk.tray->removals, 1);
    desk.window->log.clear();
    QTest::keyClick(desk.inside, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(desk.window->log, QStringList{u"quit"_s});
    // Keys without Control stay with the screens.
    desk.window->log.clear();
    QTest::keyClick(desk.inside, Qt::Key_W);
    EXPECT_TRUE(desk.window->log.isEmpty());
}

TEST(DesktopHost, ClosingWhereTheDesktopShowsNoTrayQuits) {
    HostDesk desk;
    desk.tray->shows = false;
    desk.window->closes.add(std::monostate{});
    EXPECT_EQ(desk.window->log.last(), u"quit"_s);
    EXPECT_FALSE(desk.window->log.contains(u"hide"_s));
    EXPECT_FALSE(desk.window->log.contains(u"minimize"_s));
    EXPECT_GE(desk.tray->removals, 1);
}

TEST(DesktopHost, TrayClickRightAfterTheFocusWentHides) {
    struct Case {
        int afterMs;
        QString step;
    };
    const Case cases[] = {{300, u"hide"_s}, {600, u"show"_s}};
    for (const auto& c : cases) {
        HostDesk desk;
        desk.window->focus.add(false);
        desk.clock->advance(std::chrono::milliseconds(c.afterMs));
        desk.tray->clickEvents.add(std::monostate{});
        EXPECT_EQ(desk.window->log.last(), c.step) << c.afterMs;
    }
    HostDesk desk;
    desk.tray->choiceEvents.add(u"notifications-off"_s);
    EXPECT_FALSE(desk.settings()->state().desktopNotifications);
    EXPECT_EQ(desk.tray->menuKeys()[1], u"notifications-on"_s);
}

TEST(DesktopHost, SavesTheBoundsOneSecondAfterTheLastMove) {
    HostDesk desk;
    desk.window->moves.add(QRectF(10, 20, 800, 600));
    desk.clock->advance(std::chrono::milliseconds(700));
    desk.window->moves.add(QRectF(30, 40, 900, 700));
    desk.clock->advance(std::chrono::milliseconds(700));
    EXPECT_FALSE(desk.settings()->state().windowBounds);  // the burst is not over yet
    desk.clock->advance(std::chrono::milliseconds(300));
    EXPECT_EQ(desk.settings()->state().windowBounds, (WindowBounds{30, 40, 900, 700, false}));
    // Maximising keeps the earlier bounds and only marks them maximised.
    desk.window->maximized = true;
    desk.window->moves.add(QRectF(0, 0, 1920, 1040));
    desk.clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(desk.settings()->state().windowBounds, (WindowBounds{30, 40, 900, 700, true}));
    // A minimised window's empty rectangle is not saved.
    desk.window->maximized = false;
    desk.window->moves.add(QRectF(0, 0, 0, 0));
    desk.clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(desk.settings()->state().windowBounds, (WindowBounds{30, 40, 900, 700, true}));
    // A save whose host is gone is dropped.
    desk.window->moves.add(QRectF(1, 2, 640, 480));
    delete desk.host;
    desk.clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(desk.settings()->state().windowBounds, (WindowBounds{30, 40, 900, 700, true}));
}

TEST(DesktopHost, SignedOutShowsTheEmptyBadge) {
    Desk desk;
    auto listening = desk.container->listen(desktop_host::unreadBadgeProvider, [](const desktop::UnreadBadge&) {});
    desk.chats({chat(u"!a"_s, u"Anna"_s, 4)});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return desk.container->read(desktop_host::unreadBadgeProvider).count == 4; }, 2000));
    desk.service->push(u"loggedIn"_s, QString(), false);
    EXPECT_EQ(desk.container->read(desktop_host::unreadBadgeProvider), desktop::UnreadBadge{});
}

TEST(SystemTray, HasItsIconBeforeItFirstShowsAndAgainAfterARemoval) {
    SystemAppTray tray([] { return true; });
    tray.show({0, false}, u"Nolm by Ravlen"_s);
    EXPECT_EQ(tray.iconSets(), 1);
    tray.show({0, false}, u"Nolm by Ravlen"_s);
    EXPECT_EQ(tray.iconSets(), 1);  // the same look is not set again
    tray.show({2, false}, u"Nolm by Ravlen (2)"_s);
    EXPECT_EQ(tray.iconSets(), 2);
    // A removed icon forgets its look; shown again, it gets one, with or without the red dot.
    tray.remove();
    tray.show({0, false}, u"Nolm by Ravlen"_s);
    EXPECT_EQ(tray.iconSets(), 3);
}

namespace {

// The program's main window: it counts the closes it took.
struct ClosingWindow final : QWidget {
    int closed = 0;
    void closeEvent(QCloseEvent* e) override {
        QWidget::closeEvent(e);
        if (e->isAccepted()) ++closed;
    }
};

}  // namespace

TEST(WidgetDesktopWindow, QuittingFromTheCloseButtonClosesTheWindow) {
    ClosingWindow main;
    auto window = WidgetDesktopWindow::start(&main, {}, std::nullopt, false);
    main.show();
    // As the host does without a tray: the close button's request quits.
    auto subscription = window->closeRequests().listen([&](const std::monostate&) { async::detach(window->quit()); });
    main.close();  // the button only asks
    QCoreApplication::processEvents();
    EXPECT_EQ(main.closed, 1);
    EXPECT_FALSE(main.isVisible());
}
