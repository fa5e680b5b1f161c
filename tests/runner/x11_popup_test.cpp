/*
 * Checks on a real X server that a popup created through the popups method channel lands exactly
 * on the asked rectangle inside the work area and leaves keyboard focus with the window that had
 * it. A plain QWidget is shown and made active first; a PopupHost is built on the host side of an
 * in-process messenger, and the test talks to it through a MethodChannel on the guest side: it
 * asks for the work area, creates popup 1 and fades it in.
 */
#include "platform/engine/method_channel.h"
#include "runner/popup_host.h"
#include "runner/popup_window.h"
#include "tests/support/run_task.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::runTask;

// Needs a real X server with a window manager: ./dev test runs it under Xvfb and openbox.
TEST(X11Popup, StandsInTheWorkAreaAndLeavesTheFocus) {
    // Under other platforms, such as offscreen, there is no window manager to place or focus
    // windows, so the test is skipped.
    if (QGuiApplication::platformName() != u"xcb"_s) GTEST_SKIP() << "needs an X server (run by ./dev test under Xvfb)";
    QWidget other;
    other.setWindowTitle(u"focused"_s);
    other.resize(300, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 5000));

    engine::InProcessMessenger messenger;
    PopupHost host(messenger.host(), &other);
    engine::MethodChannel popups(messenger.guest(), u"com.ravlen.chat/popups"_s);
    // Four values are read as left, top, right and bottom; right and bottom are one past the last
    // pixel, as the containment check below subtracts 1 from them.
    const QVariantList area = runTask(popups.invoke(u"workArea"_s)).value.toList();
    ASSERT_EQ(area.size(), 4);
    const int right = area[2].toInt(), bottom = area[3].toInt();
    // A 320 by 100 rectangle 8 px in from the bottom-right corner: with right 1920 and bottom 1080
    // it starts at 1592, 972.
    const QRect wanted(right - 320 - 8, bottom - 100 - 8, 320, 100);
    runTask(popups.invoke(u"create"_s,
                          QVariantMap{{u"id"_s, 1}, {u"rect"_s, QVariantList{wanted.x(), wanted.y(), 320, 100}}}));
    runTask(popups.invoke(u"fade"_s, QVariantMap{{u"id"_s, 1}, {u"to"_s, 1.0}}));
    PopupWindow* popup = host.popup(1);
    ASSERT_TRUE(popup);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup, 5000));
    QTest::qWait(500);  // time for the window manager to act on the new window

    // Equality of the frame geometry means the window manager neither moved the popup nor added a
    // frame around it.
    EXPECT_EQ(popup->frameGeometry(), wanted);
    EXPECT_TRUE(QRect(QPoint(area[0].toInt(), area[1].toInt()), QPoint(right - 1, bottom - 1))
                    .contains(popup->frameGeometry()));
    // The popup must not have taken focus: the earlier window keeps both the focus window and the
    // active state.
    EXPECT_EQ(QGuiApplication::focusWindow(), other.windowHandle());
    EXPECT_TRUE(other.isActiveWindow());
}
