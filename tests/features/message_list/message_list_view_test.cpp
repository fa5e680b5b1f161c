/*
 * Runs MessageListView end to end against a FakeChatService and a ManualFrameClock, so paging,
 * layout and animation advance only when a test pumps the clock. Each test seeds the
 * "watchMessages" stream, builds the view inside a placed root widget, pumps the clock, then
 * checks the list state, the count of text layouts made, the calls the fake recorded, or pixels of
 * a grabbed image. Pane holds the shared setup of a 200-message chat whose loadOlder answer pushes
 * ever longer lists. Screenshots go to a "shots" folder under the build directory.
 */
#include "features/message_list/avatar_column.h"
#include "features/message_list/message_list_view.h"
#include "tests/features/message_list/list_fixture.h"
#include "tests/support/fake_chat_service.h"
#include "tests/widgets/widget_fixture.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

using namespace listtest;
using testsupport::FakeChatService;

namespace {

const QString kChat = u"!room:x"_s;

// Builds messages newest first, from last down to first: id "$e<i>", time argument i, sender
// "@me:x" with the flag true when i is divisible by 3, otherwise "@bob:x"; every fifth one gets
// text long enough to wrap. For example, values(171, 200) gives the 30 messages $e200 down to
// $e171.
QList<ChatMessage> values(int first, int last) {
    QList<ChatMessage> out;
    for (int i = last; i >= first; --i) {
        ChatMessage m = *msg(u"$e"_s + QString::number(i), i, i % 3 ? u"@bob:x"_s : u"@me:x"_s, i % 3 == 0);
        m.text = i % 5 ? u"Message number "_s + QString::number(i)
                       : u"A longer message that wraps over more than one line of the plain bubble, number "_s +
                             QString::number(i);
        out.append(m);
    }
    return out;
}

// A chat of 200 stored messages that the fake hands out 30 at a time, oldest last.
struct Pane {
    std::shared_ptr<FakeChatService> service = std::make_shared<FakeChatService>();
    ManualFrameClock clock;
    QWidget root;
    std::unique_ptr<MessageListView> view;
    // Lowest message number handed out so far; starting at 171 makes the first page 171..200,
    // exactly 30 messages.
    int oldest = 171;

    explicit Pane(bool dark = false) {
        widgettest::place(&root, dark);
        service->seed(u"watchMessages"_s, kChat, values(oldest, 200));
        // Each call lowers oldest by 30, clamped at 1, and pushes the whole range again: 171, 141,
        // 111, 81, 51, 21, then 1. The sixth call reaches 1 and answers end, and any later call
        // answers end without pushing.
        service->alwaysAnswer(u"loadOlder"_s, [this](const testsupport::FakeCall&) -> OlderMessages {
            if (oldest <= 1) return OlderMessages::end;
            oldest = std::max(1, oldest - 30);
            service->push(u"watchMessages"_s, kChat, values(oldest, 200));
            return oldest <= 1 ? OlderMessages::end : OlderMessages::more;
        });
        // Created after seeding, so the view's first value is the seeded page; both widgets are
        // sized and shown before the 100 ms pump so the first layout happens at the final size.
        view = std::make_unique<MessageListView>(kChat, service, &root, &clock);
        root.resize(480, 640);
        view->resize(480, 640);
        root.show();
        clock.pump(100);
    }
    void grab(const QString& name) {
        const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
        QDir().mkpath(folder);
        view->grab().toImage().save(folder + u'/' + name + u".png"_s);
    }
};

}  // namespace

TEST(MessageListView, PagesBackToTheStartAndJumpsToAnOldMessage) {
    Pane pane;
    auto& state = pane.view->state();
    ASSERT_TRUE(state.visible());
    EXPECT_TRUE(state.atBottom());
    // Only the rows of the first screen (and a margin) are laid out, not the page of 30.
    EXPECT_LT(pane.view->textLayoutsMade(), 25);
    // Scrolls 400 toward older on each 32 ms frame until loadOlder has been called 7 times; the
    // 400-frame bound stops the loop if the view stops asking.
    for (int i = 0; i < 400 && pane.service->callsOf(u"loadOlder"_s).size() < 7; ++i) {
        state.userScroll(400);
        pane.clock.pump(32);
    }
    pane.clock.pump(300);
    EXPECT_EQ(pane.oldest, 1);
    EXPECT_EQ(state.shown().size(), 201);  // 200 messages and their day
    // Back to the bottom, then a jump to the first message of the chat.
    state.jumpTo(state.minExtent());
    pane.clock.pump(100);
    bool found = false;
    // The coroutine lambda captures nothing and takes state and found by reference, because a
    // capture would die with the temporary lambda while the task is still suspended. found is set
    // only as the clock is pumped below.
    [](MessageListState& s, bool& out) -> QCoro::Task<void> { out = co_await s.showMessage(u"$e1"_s); }(state, found);
    pane.clock.pump(800);
    EXPECT_TRUE(found);
    const auto row = state.rowBoxOf(u"$e1"_s);
    ASSERT_TRUE(row);
    // Each bound has one pixel of slack: the row must sit inside the band between the top and
    // bottom insets.
    EXPECT_GT(row->top, state.topInset() - 1);
    EXPECT_LT(row->top + row->height, pane.view->height() - state.bottomInset() + 1);
    EXPECT_EQ(state.litKey(), u"$e1"_s);
}

TEST(MessageListView, NewValueLaysOutOnlyTheChangedMessage) {
    Pane pane;
    // Counted after the first page is laid out. Re-pushing the same 30 messages with only $e199
    // edited must add exactly one text layout, so unchanged rows keep theirs.
    const int before = pane.view->textLayoutsMade();
    auto next = values(171, 200);
    next[1].text = u"edited"_s;
    pane.service->push(u"watchMessages"_s, kChat, next);
    pane.clock.pump(50);
    EXPECT_EQ(pane.view->textLayoutsMade(), before + 1);
}

TEST(MessageListView, ReadsTheChatWhenAMessageArrivesAtTheBottom) {
    Pane pane;
    // Drops the calls made during setup, so only reads caused by the new message are counted.
    pane.service->clearCalls();
    // $e201 arrives at the front while the list is at the bottom; exactly one markRead is expected
    // within 400 ms.
    auto next = values(171, 201);
    pane.service->push(u"watchMessages"_s, kChat, next);
    pane.clock.pump(400);
    EXPECT_EQ(pane.service->callsOf(u"markRead"_s).size(), 1);
}

TEST(MessageListView, LooksInBothThemes) {
    for (const bool dark : {false, true}) {
        Pane pane(dark);
        auto& state = pane.view->state();
        state.userScroll(700);
        pane.clock.pump(300);
        state.userScroll(-200);  // toward newer: the down button shows
        pane.clock.pump(600);
        pane.grab(dark ? u"message-list-dark"_s : u"message-list-light"_s);
        EXPECT_TRUE(state.downShown());
    }
}

TEST(MessageListView, EmptyChatSaysSo) {
    auto service = std::make_shared<FakeChatService>();
    ManualFrameClock clock;
    QWidget root;
    widgettest::place(&root);
    service->seed(u"watchMessages"_s, kChat, QList<ChatMessage>{});
    MessageListView view(kChat, service, &root, &clock);
    view.resize(480, 640);
    clock.pump(50);
    const QImage image = view.grab().toImage();
    EXPECT_NE(image.pixel(240, 320), image.pixel(10, 10));  // the pill in the middle of the band
}

TEST(MessageListView, GroupRunsShowAvatarsAndADragShowsTheStickyDay) {
    // Runs of three senders a minute apart, twenty messages a day.
    QList<ChatMessage> group;
    const QStringList senders = {u"@bob:x"_s, u"@bob:x"_s, u"@ann:x"_s, u"@me:x"_s, u"@ann:x"_s, u"@ann:x"_s};
    // The time is i plus (i / 20) days of minutes, using integer division: i = 19 gives 19, i = 20
    // gives 1460, i = 40 gives 2920. Messages 1–19, 20–39 and 40–59 therefore fall on separate
    // days, and 60 on a fourth day.
    for (int i = 60; i >= 1; --i) {
        const QString sender = senders[i % senders.size()];
        ChatMessage m = *msg(u"$g"_s + QString::number(i), i + i / 20 * 24 * 60, sender, sender == u"@me:x"_s);
        m.text = i % 4 ? u"Message "_s + QString::number(i) : u"A longer message that wraps over two lines of text"_s;
        group.append(m);
    }
    for (const bool dark : {false, true}) {
        auto service = std::make_shared<FakeChatService>();
        service->seed(u"watchMessages"_s, kChat, group);
        // Answers end on every call, so the 60 seeded messages are the whole chat and no paging
        // happens.
        service->alwaysReturn(u"loadOlder"_s, OlderMessages::end);
        ManualFrameClock clock;
        QWidget root;
        widgettest::place(&root, dark);
        MessageListView view(kChat, service, &root, &clock);
        view.setInGroup(true);
        root.resize(480, 640);
        view.resize(480, 640);
        root.show();
        clock.pump(100);
        auto& state = view.state();
        state.userScroll(400);
        clock.pump(200);  // faded in, not yet hidden
        ASSERT_TRUE(state.stickyShown());
        ASSERT_TRUE(state.stickyDate().has_value());
        const QImage withPill = view.grab().toImage();
        const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
        QDir().mkpath(folder);
        withPill.save(folder + (dark ? u"/message-list-group-dark.png"_s : u"/message-list-group-light.png"_s));

        // Every newest row of someone else's run carries its avatar; the others only the space.
        int avatars = 0;
        for (const auto& row : state.rows()) {
            const ChatItem& item = state.shown()[row.index];
            // Only rows that keep the avatar column and end a run are checked. The box is placed
            // from the row's painted bottom minus its bottom gap, and boxes outside the 640-pixel
            // view are skipped.
            if (!avatar_column::keepsColumn(true, item) || !item.lastInRun) continue;
            const double gap = bubble_painter::bubbleRowGaps(item.firstInRun, item.lastInRun).bottom;
            const QRectF box = *avatar_column::avatarBox(true, item, row.paintTop + row.height - gap, gap);
            if (box.top() < 0 || box.bottom() > 640) continue;
            // The pixel at the avatar centre must differ from the background pixel at x = 2 on the
            // same line.
            EXPECT_NE(withPill.pixel(box.center().toPoint()), withPill.pixel(2, int(box.center().y())));
            ++avatars;
        }
        EXPECT_GE(avatars, 2);

        // 500 ms after the scroll ended the pill fades away and the rows stay where they are.
        clock.pump(800);
        EXPECT_FALSE(state.stickyShown());
        const QImage without = view.grab().toImage();
        // A point 12 pixels below the pill's top offset must change once the pill has faded out.
        const QPoint pillMiddle(240, int(state.topInset() + StickyDatePill::kBelowTopInset + 12));
        EXPECT_NE(withPill.pixel(pillMiddle), without.pixel(pillMiddle));
    }
}
