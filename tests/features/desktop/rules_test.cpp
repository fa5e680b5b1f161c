/*
 * Table-driven tests of pure desktop layout and display rules. They cover how wide the list, chat
 * and third columns are and how many columns fit, the unread badge, the window title and tray
 * menu, and whether a saved window rectangle still lands on a display. They also cover the
 * connecting indicator's spinner, pill layout, timing gate and shadow, plus folder-bar icons and
 * labels. Most checks feed plain values to free functions and compare the results.
 * connecting::Gate is the exception: its verdict depends on its own earlier calls and on two flags
 * the test sets by hand, so the order of the decide calls matters.
 */
#include "features/desktop/column_rules.h"
#include "features/desktop/connecting_indicator.h"
#include "features/desktop/desktop_window.h"
#include "features/desktop/folder_bar.h"
#include "features/desktop/host_rules.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ColumnRules, WidthsOfTheListAndTheThirdColumn) {
    struct Case {
        double a, ratio, list;
    };
    // The cases fit a × ratio held between 260 and a − 380, with 66 for a zero ratio: 0.1 of 1000
    // is 100, raised to 260, and 0.9 is 900, cut to 620. For 600 the cap would be 220, yet the
    // result is 260, so the minimum wins over the cap.
    const Case lists[] = {
        {1000, 0.3, 300}, {1000, 0.1, 260}, {1000, 0.9, 620},  // A − 380 at most
        {1000, 0, 66},                                         // collapsed
        {600, 0.5, 260},                                       // never below the minimum
    };
    for (const auto& c : lists) EXPECT_EQ(columns::listWidthFor(c.a, c.ratio), c.list) << c.a << " " << c.ratio;
    // The third column is pinned at 392 for 500 and at 292 for 100; 292 reappears below as the
    // narrowest third column.
    EXPECT_EQ(columns::thirdColumnWidthFor(500), 392);
    EXPECT_EQ(columns::thirdColumnWidthFor(100), 292);
    // A drag to 129 collapses the list, while 130 already snaps to 260 / 1000 = 0.26, the minimum
    // width; 900 is cut to the 620 cap, giving 0.62.
    EXPECT_EQ(columns::ratioAfterDrag(129, 1000), 0);
    EXPECT_DOUBLE_EQ(columns::ratioAfterDrag(130, 1000), 0.26);
    EXPECT_DOUBLE_EQ(columns::ratioAfterDrag(900, 1000), 0.62);
}

TEST(ColumnRules, ThreeColumnsShrinkInProportion) {
    struct Case {
        double a, ratio, third;
        columns::ThreeWidths out;
    };
    // In every case the three widths add up to a, for example 381 + 268 + 351 = 1000. With a
    // collapsed list at 700, the third stays at 292 and the first column takes 700 − 66 − 292 =
    // 342, below the 380 it keeps in the other cases.
    const Case cases[] = {
        {1000, 0.3, 392, {381, 268, 351}}, {932, 0.35, 392, {380, 260, 292}},  // the list would fall below 260
        {932, 0, 392, {474, 66, 392}},                                         // a collapsed list leaves room
        {800, 0, 392, {380, 66, 354}},      // collapsed: the third takes what is left
        {700, 0, 392, {342, 66, 292}},      // but never less than 292
        {1400, 0.3, 300, {680, 420, 300}},  // everything fits
    };
    for (const auto& c : cases) {
        const auto out = columns::threeColumns(c.a, c.ratio, c.third);
        EXPECT_EQ(out, c.out) << c.a << " " << c.ratio;
    }
}

// Two columns need a width of 640, and three need 932 plus a true target. A side folder bar takes
// 72 off first and appears only from 452 up.
TEST(ColumnRules, OneTwoOrThreeColumns) {
    struct Case {
        double width;
        bool folders, tabbed, open, target;
        columns::Mode mode;
        bool side;
    };
    const Case cases[] = {
        {639, false, true, true, true, columns::Mode::one, false},
        {640, false, true, true, true, columns::Mode::two, false},
        {931, false, true, true, true, columns::Mode::two, false},
        {932, false, true, true, true, columns::Mode::three, false},
        {932, false, true, true, false, columns::Mode::two, false},  // the panel writes to another chat
        {1004, true, true, true, true, columns::Mode::three, true},  // 1004 − 72 = 932
        {1003, true, true, true, true, columns::Mode::two, true},
        {451, true, false, false, false, columns::Mode::one, false},  // no room for the side bar
        {452, true, false, false, false, columns::Mode::one, true},
    };
    for (const auto& c : cases) {
        const auto out = columns::layoutFor({c.width, c.folders, c.tabbed, c.open, c.target, 0.3, 392});
        EXPECT_EQ(out.mode, c.mode) << c.width;
        EXPECT_EQ(out.sideFolderBar, c.side) << c.width;
    }
    // At 600, in one-column mode, the open chat is shown instead of the list.
    const auto one = columns::layoutFor({600, false, false, true, false, 0.3, 0});
    EXPECT_FALSE(one.showList);
    EXPECT_TRUE(one.showChat);
    // With the side bar, the list width includes it: 1072 − 72 = 1000, 0.3 of that is 300, plus
    // the bar's 72.
    const auto two = columns::layoutFor({1072, true, false, false, false, 0.3, 0});
    EXPECT_EQ(two.listWidth, 300 + 72);
}

TEST(HostRules, UnreadBadgeOfTheChatList) {
    // Builds a chat whose id is its unread count; a topic chat gets a forum id, which is what
    // keeps it out of the badge.
    const auto chat = [](int unread, bool muted, bool marked = false, bool topic = false) {
        ChatSummary c;
        c.id = QString::number(unread);
        c.unreadCount = unread;
        c.isMuted = muted;
        c.markedUnread = marked;
        if (topic) c.forumId = u"!forum"_s;
        return c;
    };
    struct Case {
        QList<ChatSummary> chats;
        desktop::UnreadBadge badge;
    };
    // In these cases the second badge field is true only when every counted chat is muted and
    // something is counted. Two muted chats give 5 + 2 = {7, true}; a non-muted marked chat makes
    // it false; a muted chat with nothing unread gives {0, false}.
    const Case cases[] = {
        {{}, {0, false}},
        {{chat(5, true), chat(0, false, true)}, {6, false}},  // marked unread counts as one
        {{chat(5, true), chat(2, true)}, {7, true}},
        {{chat(9, false, false, true)}, {0, false}},  // a forum topic adds nothing
        {{chat(0, true)}, {0, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(desktop_host::unreadBadgeOf(c.chats), c.badge);
}

TEST(HostRules, TitleTooltipAndTrayMenu) {
    struct Case {
        int count;
        std::optional<QString> chat;
        QString title;
    };
    // A non-zero count is appended in parentheses, a chat name goes in front with an en dash, and
    // an empty name counts as no chat.
    const Case cases[] = {
        {0, std::nullopt, u"Nolm by Ravlen"_s},
        {12, std::nullopt, u"Nolm by Ravlen (12)"_s},
        {3, u"Anna"_s, u"Anna \u2013 Nolm by Ravlen (3)"_s},
        {0, u""_s, u"Nolm by Ravlen"_s},
    };
    for (const auto& c : cases) EXPECT_EQ(desktop_host::windowTitle({c.count, false}, c.chat), c.title);
    EXPECT_EQ(desktop_host::trayTooltip({0, false}), u"Nolm by Ravlen"_s);
    EXPECT_EQ(desktop_host::trayTooltip({4, true}), u"Nolm by Ravlen (4)"_s);
    // The first flag switches the first item between hide and open, the second switches
    // notifications off or on, and quit ends the list in both.
    EXPECT_EQ(desktop_host::trayMenuKeys(true, true), (QStringList{u"hide"_s, u"notifications-off"_s, u"quit"_s}));
    EXPECT_EQ(desktop_host::trayMenuKeys(false, false), (QStringList{u"open"_s, u"notifications-on"_s, u"quit"_s}));
    EXPECT_EQ(desktop_host::trayMenuLabel(u"open"_s, true), u"Открыть Nolm by Ravlen"_s);
    // A timestamp 300 ms before now lets a tray click hide the window and 600 ms does not, so the
    // cut-off lies between the two.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'000'000);
    EXPECT_TRUE(desktop_host::trayClickHides(now.addMSecs(-300), false, now, true));
    EXPECT_FALSE(desktop_host::trayClickHides(now.addMSecs(-600), false, now, true));
    EXPECT_FALSE(desktop_host::trayClickHides(std::nullopt, true, now, false));  // hidden: shown again
}

// Each display has full bounds plus an optional visible origin and size; the first one loses 40
// pixels of height in its visible area.
TEST(WindowPlacement, SavedBoundsAndTheWorkArea) {
    using desktop_window::Display;
    const QList<Display> displays{{QRectF(0, 0, 1920, 1080), QPointF(0, 0), QSizeF(1920, 1040)},
                                  {QRectF(1920, 0, 1280, 1024), std::nullopt, std::nullopt}};
    EXPECT_FALSE(desktop_window::onAScreen(QRectF(-701, 100, 800, 600), displays));  // 99 wide on screen
    // The visible height counts, not the bounds: from y 990 to the visible bottom at 1040 is 50,
    // where the full 1080 would give 90.
    EXPECT_TRUE(desktop_window::onAScreen(QRectF(-700, 990, 800, 600), displays));   // exactly 100 × 50
    EXPECT_FALSE(desktop_window::onAScreen(QRectF(100, 100, 800, 600), {}));
    // A display without a visible area counts from (0, 0) with its full size.
    EXPECT_EQ(displays[1].visibleArea(), QRectF(0, 0, 1280, 1024));
    // A rectangle on no display falls back to the first display's visible area even though the
    // second display is nearer; with no displays there is no area.
    EXPECT_EQ(desktop_window::workAreaOf(QRectF(5000, 5000, 10, 10), displays), QRectF(0, 0, 1920, 1040));
    EXPECT_EQ(desktop_window::workAreaOf(QRectF(0, 0, 10, 10), {}), std::nullopt);
}

// The numbers work in sixteenths of a degree, 5760 per turn. Over a 3000 ms cycle the arc length
// stays at 360 for 500 ms, grows to 4320 by 1500 ms, holds until 2000 ms and shrinks back; at 1000
// ms it is the midpoint, (360 + 4320) / 2 = 2340.
TEST(ConnectingRules, TheArcOfTheSpinner) {
    struct Case {
        qint64 t;
        double length;
    };
    const Case cases[] = {
        {0, 360}, {500, 360}, {1000, 2340}, {1500, 4320}, {2000, 4320}, {2500, 2340}, {3000, 360},
    };
    for (const auto& c : cases) EXPECT_EQ(connecting::radialArc(c.t).second, c.length) << c.t;
    EXPECT_EQ(connecting::radialArc(0).first, 0);
    EXPECT_EQ(connecting::radialArc(500).first, 2880);  // half a turn clockwise
    EXPECT_EQ(connecting::radialArc(3000).first, 1800);
    // Continuous over a cycle's end: the arc at 2999 ms nearly meets the one at 3000 ms.
    const auto before = connecting::radialArc(2999), after = connecting::radialArc(3000);
    // Adding a full turn before fmod keeps both angles positive; the 8-unit tolerance is half a
    // degree.
    EXPECT_NEAR(std::fmod(before.first + 5760, 5760), std::fmod(after.first + 5760, 5760), 8);
    EXPECT_NEAR(before.second, after.second, 1);
}

TEST(ConnectingRules, LayoutAndTheDelayOfTheFirstDrop) {
    // Every character counts 7 units wide, so the text widths below are easy to predict.
    const auto width = [](const QString& t) { return double(t.size() * 7); };
    using K = DesktopConnectingKind;
    const auto hidden = connecting::computeLayout({K::connected, false, false}, false, width, 50);
    EXPECT_FALSE(hidden.visible);
    const auto shield = connecting::computeLayout({K::connected, true, false}, false, width, 50);
    EXPECT_TRUE(shield.visible);
    EXPECT_EQ(shield.width, 0);
    const auto collapsed = connecting::computeLayout({K::connecting, false, false}, false, width, 50);
    EXPECT_TRUE(collapsed.connecting);
    EXPECT_EQ(collapsed.width, 0);
    const auto hovered = connecting::computeLayout({K::connecting, false, true}, false, width, 50);
    EXPECT_EQ(hovered.text, u"Connecting..."_s);
    // 13 characters at 7 each, plus a fixed 36.
    EXPECT_EQ(hovered.width, 13 * 7 + 36);
    const auto waiting = connecting::computeLayout({K::waiting, false, false}, true, width, 50);
    EXPECT_EQ(waiting.text, u"Ожидание сети…"_s);
    EXPECT_TRUE(waiting.retry);
    // Waiting with a retry adds the 50 passed in plus 12 more: 98 + 36 + 62 = 196.
    EXPECT_EQ(waiting.width, 14 * 7 + 36 + 50 + 12);
    // Updating and no status at all both show as connected.
    EXPECT_EQ(connecting::kindOf(ConnectionStatus::updating), K::connected);
    EXPECT_EQ(connecting::kindOf(std::nullopt), K::connected);

    // The test sets dropDelayPassed and startGracePassed itself. A drop from connected to
    // connecting applies only once both are true: the first call starts the delay, and later calls
    // hold.
    connecting::Gate gate;
    const connecting::Shown up{K::connected, false, false}, down{K::connecting, false, false},
        none{K::waiting, false, false};
    EXPECT_EQ(gate.decide(up, none), connecting::Gate::Verdict::apply);  // waiting shows at once
    EXPECT_EQ(gate.decide(up, down), connecting::Gate::Verdict::startDropDelay);
    EXPECT_EQ(gate.decide(up, down), connecting::Gate::Verdict::hold);
    gate.dropDelayPassed = true;
    EXPECT_EQ(gate.decide(up, down), connecting::Gate::Verdict::hold);  // still in the first 3 s
    gate.startGracePassed = true;
    EXPECT_EQ(gate.decide(up, down), connecting::Gate::Verdict::apply);
}

TEST(ConnectingRules, ThePillShadowIsSoftAtItsEdges) {
    // The box from (6, 6), 100 wide and 33 high, black at 25 %, blurred a little.
    for (const double dpr : {1.0, 2.0}) {
        // The image is sized in device pixels and carries the ratio, so paintPillShadow draws in
        // logical coordinates, and alpha() maps logical points back to device pixels.
        QImage image(QSize(int(140 * dpr), int(50 * dpr)), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            connecting::paintPillShadow(p, QPointF(6, 6), 100, dpr);
        }
        // 25 % black comes out near 64 of 255 in alpha, which the inside probes expect within 2.
        const auto alpha = [&](double x, double y) { return qAlpha(image.pixel(int(x * dpr), int(y * dpr))); };
        EXPECT_NEAR(alpha(56, 22), 64, 2) << dpr;  // inside
        EXPECT_GT(alpha(56, 5), 0) << dpr;         // just above the box: the blur reaches out
        EXPECT_LT(alpha(56, 5), 32) << dpr;
        EXPECT_EQ(alpha(56, 1), 0) << dpr;                    // well outside
        EXPECT_NEAR(alpha(30, 22), alpha(90, 22), 1) << dpr;  // the stretched middle matches the caps
        EXPECT_NEAR(alpha(100, 22), 64, 2) << dpr;            // the right cap ends the box at 106
        EXPECT_GT(alpha(106.5, 22), 0) << dpr;
        EXPECT_LT(alpha(106.5, 22), 48) << dpr;
        EXPECT_EQ(alpha(111, 22), 0) << dpr;
    }
}

// Without a folder the all-chats icon is used. Hand-picked chats give the folder icon even
// alongside a type that has its own. A single exclusion or a single chat type picks its own icon,
// and mixed types fall back to folder. Most unselected cases get the outlined variant, but
// notifications_none has none.
TEST(FolderBarRules, IconsOfFolders) {
    const auto folder = [](std::set<FolderChatType> include, std::set<FolderExclusion> exclude = {},
                           QStringList chats = {}) {
        ChatFolder f;
        f.id = u"f"_s;
        f.include = std::move(include);
        f.exclude = std::move(exclude);
        f.chats = std::move(chats);
        return std::optional<ChatFolder>(f);
    };
    struct Case {
        std::optional<ChatFolder> folder;
        bool selected;
        QString icon;
    };
    const Case cases[] = {
        {std::nullopt, false, u"forum_outlined"_s},
        {std::nullopt, true, u"forum"_s},
        {folder({FolderChatType::groups}, {}, {u"!a"_s}), true, u"folder"_s},  // hand-picked wins
        {folder({}, {FolderExclusion::read}), false, u"mark_chat_unread_outlined"_s},
        {folder({}, {FolderExclusion::muted}), false, u"notifications_none"_s},
        {folder({FolderChatType::contacts, FolderChatType::bots}), true, u"person"_s},
        {folder({FolderChatType::bots}), true, u"smart_toy"_s},
        {folder({FolderChatType::telegram}), true, u"send"_s},
        {folder({FolderChatType::instagram}), false, u"photo_camera_outlined"_s},
        {folder({FolderChatType::groups, FolderChatType::telegram}), false, u"folder_outlined"_s},
        {folder({}), true, u"folder"_s},
    };
    for (const auto& c : cases) EXPECT_EQ(folder_bar::folderIcon(c.folder, c.selected), c.icon);
    // The all folder shows a fixed label instead of its stored title; the flag switches the
    // label's language.
    EXPECT_EQ(folder_bar::labelOf({u"all"_s, u"Everything"_s}, false), u"All chats"_s);
    EXPECT_EQ(folder_bar::labelOf({u"all"_s, u"Everything"_s}, true), u"Все чаты"_s);
}
