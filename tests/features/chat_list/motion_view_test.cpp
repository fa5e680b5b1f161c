/*
 * Drives the real chat list view inside a ListScreen fixture with synthetic mouse and wheel
 * events, and checks that the motion models appear on screen. Tab pages slide under a drag,
 * pulling past the top reveals the hidden archive, network sections roll as they fold, holding on
 * an avatar asks for a preview, and a lock button appears beside the search field once a passcode
 * exists. Time moves only through the fixture's clock, so holds and flings are exact. Several
 * tests run in light and dark themes and grab screenshots named after the state.
 */
#include "list_fixture.h"

#include "data/providers/passcode.h"
#include "data/providers/settings_controller.h"
#include "widgets/curves.h"
#include "widgets/power_saving_scope.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace listtest;

namespace {

// A move with the left button held, as the window system sends it while dragging.
void drag(QWidget* w, QPointF at) {
    // The move carries no triggering button but has LeftButton in the held-buttons state. Handlers
    // that check the held buttons therefore see a drag in progress.
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Press, move in steps of `stepMs` of the list's clock, release.
void dragAlong(ListScreen& s, QPoint from, QPoint to, int steps = 10, double stepMs = 40) {
    QWidget* canvas = s.view->canvas();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    for (int i = 1; i <= steps; ++i) {
        s.clock.advance(stepMs);
        // Each step lands at its share of the whole distance, using integer division on the
        // points.
        drag(canvas, from + (to - from) * i / steps);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
}

ChatFolder userFolder(const QString& id, QStringList chats) {
    ChatFolder f;
    f.id = id;
    f.name = id;
    f.chats = std::move(chats);
    return f;
}

// Returns a pointer into the canvas's current rows, or nullptr when no row has that key. It is
// only valid until the rows are rebuilt.
const ListRow* rowOf(ListScreen& s, const QString& key) {
    for (const auto& r : s.view->canvas()->rows())
        if (r.key == key) return &r;
    return nullptr;
}

// Builds n ordinary chats followed by three low-priority chats titled "Old group N", the first
// with 4 unread messages. The low-priority chats give the list an archive row.
QList<ChatSummary> withArchive(int n) {
    QList<ChatSummary> chats;
    for (int i = 0; i < n; ++i) chats << chat(u"!c%1:test"_s.arg(i), i + 1);
    for (int i = 0; i < 3; ++i) {
        auto old = chat(u"!old%1:test"_s.arg(i), 500 + i);
        old.title = u"Old group %1"_s.arg(i + 1);
        old.isLowPriority = true;
        old.unreadCount = i == 0 ? 4 : 0;
        chats << old;
    }
    return chats;
}

}  // namespace

TEST(ChatListMotion, MouseDragSlidesBetweenTabPages) {
    struct Case {
        const char* name;
        ChatSwipe swipe;
        QString from;
        int dx;
        // With 1 ms steps, a 60 px drag lasts 10 ms, fast enough to switch tabs. With 40 ms steps
        // it is a slow drag that stays.
        double stepMs;
        bool follows;  // the pages move with the pointer
        QString ends;
    };
    const QList<Case> cases{
        {"a third of the page switches", ChatSwipe::folders, u"all"_s, -140, 40, true, u"f1"_s},
        {"a slow short drag stays", ChatSwipe::folders, u"f1"_s, -60, 40, true, u"f1"_s},
        {"a quick short fling switches", ChatSwipe::folders, u"f1"_s, -60, 1, true, u"f2"_s},
        {"rightwards to the previous tab", ChatSwipe::folders, u"f2"_s, 200, 40, true, u"f1"_s},
        {"rightwards on the first tab moves nothing", ChatSwipe::folders, u"all"_s, 200, 40, false, u"all"_s},
        {"the archive swipe slides inside folders", ChatSwipe::archive, u"f1"_s, -140, 40, true, u"f2"_s},
        {"but not on All", ChatSwipe::archive, u"all"_s, -140, 40, false, u"all"_s},
        {"nor with the mute swipe", ChatSwipe::mute, u"f1"_s, -140, 40, false, u"f1"_s},
    };
    ChatFolders folders;
    folders.folders << userFolder(u"f1"_s, {u"!a:test"_s}) << userFolder(u"f2"_s, {u"!b:test"_s});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListScreen s({chat(u"!a:test"_s, 1), chat(u"!b:test"_s, 2), chat(u"!c:test"_s, 3)}, folders);
        // The chat-swipe setting decides whether horizontal drags slide tabs. processEvents lets
        // the change reach the view before the drag.
        s.container->notifier(app_settings::settingsProvider)->setChatSwipe(c.swipe);
        QCoreApplication::processEvents();
        s.view->selectTab(c.from);
        QWidget* canvas = s.view->canvas();
        const QPoint from(190, 100);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i) {
            s.clock.advance(c.stepMs);
            drag(canvas, from + QPoint(c.dx * i / 10, 0));
        }
        // While dragging the neighbour page rides beside the current one.
        EXPECT_EQ(s.view->sliding(), c.follows);
        // While the pages follow, the canvas is shifted by exactly the dragged distance.
        EXPECT_EQ(canvas->x(), c.follows ? c.dx : 0);
        EXPECT_EQ(s.view->findChild<QWidget*>(u"neighbour-page"_s)->isVisible(), c.follows);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(c.dx, 0));
        // After the release, 700 ms of frames lets the slide settle. The canvas is then back at x
        // 0 and the tab is the one the slide chose.
        s.clock.pump(700);
        EXPECT_EQ(s.view->pass().tab, c.ends);
        EXPECT_FALSE(s.view->sliding());
        EXPECT_EQ(canvas->x(), 0);
    }
}

TEST(ChatListMotion, PullPastTheTopRevealsTheHiddenArchive) {
    for (const bool dark : {false, true}) {
        ListScreen s(withArchive(20), ChatFolders{}, dark);
        s.container->notifier(app_settings::settingsProvider)->setArchiveHidden(true);
        QCoreApplication::processEvents();
        ASSERT_FALSE(rowOf(s, u"archive-row"_s));
        QWidget* canvas = s.view->canvas();
        // Pressing at y 60 and moving to 105 overscrolls the list by 45 px, so the hint band is 45
        // px tall.
        QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(200, 60));
        drag(canvas, QPoint(200, 80));
        drag(canvas, QPoint(200, 105));
        ASSERT_TRUE(rowOf(s, u"archive-pull"_s));
        EXPECT_EQ(rowOf(s, u"archive-pull"_s)->height, 45);
        EXPECT_EQ(rowOf(s, u"archive-pull"_s)->text, u"Swipe down for archive"_s);
        s.grab(dark ? u"list-pull-dark"_s : u"list-pull-light"_s);
        // At y 170 the pull reaches 110 px, but the band stays capped at 70 and the hint changes
        // to the release text.
        drag(canvas, QPoint(200, 170));
        EXPECT_EQ(rowOf(s, u"archive-pull"_s)->height, 70);  // the band stops growing
        EXPECT_EQ(rowOf(s, u"archive-pull"_s)->text, u"Release for archive"_s);
        s.grab(dark ? u"list-pull-release-dark"_s : u"list-pull-release-light"_s);
        // Releasing past 70 px reveals the archive: the band goes and the archive row heads the
        // list.
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(200, 170));
        EXPECT_FALSE(rowOf(s, u"archive-pull"_s));
        EXPECT_EQ(s.rowKeys().value(0), u"archive-row"_s);

        // Scrolled on past 70 px, the row goes until the next pull.
        const auto wheel = [&](int dy) {
            QWheelEvent e(QPointF(200, 200), canvas->mapToGlobal(QPointF(200, 200)), QPoint(0, dy),
                          QPoint(0, dy * 8 / 10), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(canvas, &e);
        };
        // 60 px down is still within 70, so the row stays. The second 60 px makes 120 and hides
        // it, and scrolling back up does not bring it back.
        wheel(-60);
        EXPECT_TRUE(rowOf(s, u"archive-row"_s));
        wheel(-60);
        EXPECT_FALSE(rowOf(s, u"archive-row"_s));
        wheel(400);
        EXPECT_FALSE(rowOf(s, u"archive-row"_s));

        // A short pull, or one while chats are chosen, reveals nothing.
        dragAlong(s, QPoint(200, 60), QPoint(200, 129));
        EXPECT_FALSE(rowOf(s, u"archive-row"_s));
        // With a chat selected, even a 140 px pull reveals nothing.
        s.view->toggleSelected(u"!c0:test"_s);
        dragAlong(s, QPoint(200, 60), QPoint(200, 200));
        EXPECT_FALSE(rowOf(s, u"archive-row"_s));
    }
}

TEST(ChatListMotion, SectionsRollAsTheyFold) {
    ChatFolders folders;
    // These folder flags split the main list into network sections: 4 own chats and 30 Telegram
    // chats, the first three of them unread.
    folders.divideMainByNetwork = true;
    folders.showTelegramOnMain = true;
    QList<ChatSummary> chats;
    for (int i = 0; i < 4; ++i) chats << chat(u"!own%1:test"_s.arg(i), i + 1);
    for (int i = 0; i < 30; ++i) {
        auto tg = chat(u"!tg%1:test"_s.arg(i), 10 + i);
        tg.title = u"Telegram chat %1"_s.arg(i + 1);
        tg.network = ChatNetwork::telegram;
        tg.unreadCount = i < 3 ? 2 : 0;
        chats << tg;
    }
    for (const bool dark : {false, true}) {
        ListScreen s(chats, folders, dark);
        QString tgHeader;
        for (const auto& r : s.view->canvas()->rows())
            if (r.kind == ListRow::Kind::sectionHeader && r.section.network == ChatNetwork::telegram) tgHeader = r.key;
        ASSERT_FALSE(tgHeader.isEmpty());
        const QString id = tgHeader.mid(QStringLiteral("main-section-").size());
        const QString rolling = u"main-section-rows-"_s + id;
        const auto fold = [&](bool folded) {
            // Folding goes through the service, as a folder change from the data layer would, and
            // processEvents delivers it to the view.
            s.service->push(u"watchFolders"_s, QString(),
                            std::optional<ChatFolders>(folders.withMainSectionFolded(id, folded)));
            QCoreApplication::processEvents();
        };

        fold(true);
        ASSERT_TRUE(rowOf(s, rolling));
        // A screenful of rows (640 / 48 + 1 = 15) rolls up, not all 30.
        EXPECT_EQ(rowOf(s, rolling)->rolled.size(), 15);
        s.clock.advance(100);
        s.clock.frame();
        // Halfway in time, squeezed by the ease-out of the way left.
        EXPECT_NEAR(rowOf(s, rolling)->height, 15 * chat_tile::rowHeight * curves::easeOut(0.5), 1e-6);
        // The header's turn value has started moving by the middle of the roll.
        EXPECT_GT(*rowOf(s, tgHeader)->turn, 0);
        s.grab(dark ? u"list-section-rolling-dark"_s : u"list-section-rolling-light"_s);
        // 100 ms plus 150 ms is past the 200 ms roll, so the rolling row is gone and the section's
        // chats are hidden.
        s.clock.pump(150);
        EXPECT_FALSE(rowOf(s, rolling));
        EXPECT_FALSE(rowOf(s, u"!tg0:test"_s));
        EXPECT_TRUE(rowOf(s, tgHeader)->folded);
        s.grab(dark ? u"list-section-folded-dark"_s : u"list-section-folded-light"_s);

        fold(false);
        s.clock.pump(250);
        EXPECT_TRUE(rowOf(s, u"!tg0:test"_s));

        // Without chat motion the section switches at once.
        PowerSaving off;
        off.chatMotion = false;
        // With chatMotion switched off through the power-saving scope, the next fold applies at
        // once without a rolling row.
        PowerSavingScope::of(&s.root)->setSwitches(off);
        fold(true);
        EXPECT_FALSE(rowOf(s, rolling));
        EXPECT_FALSE(rowOf(s, u"!tg0:test"_s));
    }
}

TEST(ChatListMotion, HoldingOnTheAvatarAsksForAPeek) {
    struct Case {
        const char* name;
        // x 30 lands on the first row's avatar and x 120 on its title, in the row at y 30.
        int x;
        Qt::KeyboardModifiers modifiers;
        double holdMs;
        int moveTo;  // -1: the pointer stays
        bool forum;
        bool peeks;
    };
    const QList<Case> cases{
        {"a second on the avatar", 30, {}, 1000, -1, false, true},
        {"not quite a second", 30, {}, 999, -1, false, false},
        {"on the title", 120, {}, 1000, -1, false, false},
        {"moved onto the title meanwhile", 30, {}, 1000, 80, false, false},
        {"Alt peeks at once", 120, Qt::AltModifier, 0, -1, false, true},
        {"never on a forum", 30, Qt::AltModifier, 1000, -1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = chat(u"!a:test"_s, 1);
        a.isForum = c.forum;
        ListScreen s({a, chat(u"!b:test"_s, 2)});
        QSignalSpy peeks(s.view, &ChatListView::previewRequested);
        QSignalSpy opens(s.view, &ChatListView::chatOpened);
        QSignalSpy forums(s.view, &ChatListView::forumOpened);
        QWidget* canvas = s.view->canvas();
        QTest::mousePress(canvas, Qt::LeftButton, c.modifiers, QPoint(c.x, 30));
        if (c.moveTo >= 0) drag(canvas, QPoint(c.moveTo, 31));
        // Advancing the clock alone fires the hold. 1000 ms peeks at the chat and 999 ms does not.
        s.clock.advance(c.holdMs);
        // Alt peeks with no hold at all, but a forum never peeks, even with Alt held for a full
        // second.
        EXPECT_EQ(peeks.size(), c.peeks ? 1 : 0);
        if (c.peeks) {
            EXPECT_EQ(peeks.first().first().toString(), u"!a:test"_s);
        }
        const QPoint at = c.moveTo >= 0 ? QPoint(c.moveTo, 31) : QPoint(c.x, 30);
        QTest::mouseRelease(canvas, Qt::LeftButton, c.modifiers, at);
        // The press that peeked does not open the chat too.
        EXPECT_EQ(opens.size() + forums.size(), c.peeks ? 0 : 1);
    }
}

TEST(ChatListMotion, LockButtonFollowsTheSearchFieldOnceAPasscodeIsSet) {
    for (const bool dark : {false, true}) {
        ListScreen s(withArchive(6), ChatFolders{}, dark);
        // The lock button lives in the desktop header row and stays hidden until a passcode
        // exists.
        auto* lock = s.view->desktopRow()->findChild<QWidget*>(u"header-lock"_s);
        ASSERT_TRUE(lock);
        EXPECT_FALSE(lock->isVisible());
        const auto passcode = s.container->notifier(passcode::passcodeProvider);
        // Creating a PIN makes the button appear once the notifier's change has been processed.
        passcode->create(u"1234"_s, PasscodeKind::pin);
        QCoreApplication::processEvents();
        ASSERT_TRUE(lock->isVisible());
        const QWidget* field = s.view->desktopRow()->field();
        EXPECT_GE(lock->geometry().left(), field->geometry().right());
        // The button is 40 px wide, right of the search field, with 11 px left between its right
        // edge and the row's edge.
        EXPECT_EQ(s.view->desktopRow()->width() - lock->geometry().right() - 1, 11);
        EXPECT_EQ(lock->width(), 40);
        s.grab(dark ? u"list-lock-dark"_s : u"list-lock-light"_s);
        // Clicking the button locks the app at once.
        QTest::mouseClick(lock, Qt::LeftButton);
        EXPECT_TRUE(passcode->state().locked);
    }
}
