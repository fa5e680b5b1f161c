#include "tests/features/message_list/list_fixture.h"

#include <gtest/gtest.h>

using namespace listtest;

// The reading position: rows on screen stay where they are as rows arrive above or below,
// except when the list stands at the bottom and follows the newest row.
TEST(MessageListAnchor, KeepsRowsOnScreenAcrossInserts) {
    struct Case {
        const char* name;
        int scrollUp;        // pixels scrolled toward older before the change
        int newOlder;        // older messages added (a page)
        int newNewer;        // newer messages added
        bool followsBottom;  // the newest row ends at the bottom
        bool rowsStay;       // m30 keeps its place on screen
        bool downShown;
    };
    const Case cases[] = {
        {"page while reading in the middle", 800, 20, 0, false, true, false},
        {"new message at the bottom", 0, 0, 1, true, false, false},
        {"new message within 5 of the bottom", 4, 0, 1, true, false, false},
        {"new message while further up", 800, 0, 1, false, true, true},
        {"page and new message while up", 800, 20, 2, false, true, true},
    };
    for (const auto& c : cases) {
        ListFixture f;
        f.start(history(11, 40));
        if (c.scrollUp) {
            f.state->userScroll(c.scrollUp);
            f.state->userScrollEnded();
            f.settle();
        }
        const auto before = f.row(u"m30"_s);
        if (c.rowsStay) {
            ASSERT_TRUE(before) << c.name;
        }
        f.set(history(11 - c.newOlder, 40 + c.newNewer));
        f.settle(400);
        const QString newest = u"m"_s + QString::number(40 + c.newNewer);
        if (c.followsBottom) {
            EXPECT_TRUE(f.state->atBottom()) << c.name;
            const auto r = f.row(newest);
            ASSERT_TRUE(r) << c.name;
            EXPECT_NEAR(r->top + r->height, 600 - f.state->bottomInset(), 0.5) << c.name;
        }
        if (c.rowsStay) {
            const auto after = f.row(u"m30"_s);
            ASSERT_TRUE(after) << c.name;
            EXPECT_NEAR(after->top, before->top, 0.5) << c.name;
        }
        EXPECT_EQ(f.state->downShown(), c.downShown) << c.name;
    }
}

TEST(MessageListAnchor, UnseenCountStartsAtTheFirstNewRowWhileUp) {
    ListFixture f;
    f.start(history(11, 40));
    f.state->userScroll(800);
    f.settle(300);
    f.set(history(11, 43));
    EXPECT_EQ(f.state->unseenKey(), u"m41"_s);
    EXPECT_EQ(f.state->unseenCount(), 3);
}

TEST(MessageListAnchor, DeletedAnchorRowPassesToTheNextOlderThenNewer) {
    struct Case {
        const char* name;
        QStringList removed;
        const char* anchor;
    };
    const Case cases[] = {
        {"older survivor", {u"m30"_s}, "m29"},
        {"several gone", {u"m30"_s, u"m29"_s, u"m28"_s}, "m27"},
        {"only the day row is older", {u"m30"_s, u"m29"_s, u"m28"_s, u"m27"_s}, "day:2024-05-06"},
    };
    for (const auto& c : cases) {
        ListFixture f;
        f.start(history(27, 60));
        // Jump to m30 so it becomes the anchor row.
        async::detach(f.state->showMessage(u"m30"_s, false));
        f.settle(600);
        ASSERT_EQ(f.state->anchorKey(), u"m30"_s) << c.name;
        QList<MessagePtr> kept;
        for (const auto& m : f.messages)
            if (!c.removed.contains(m->id)) kept.append(m);
        f.set(kept);
        f.settle(400);  // the removed rows fade out as ghosts first
        EXPECT_EQ(f.state->anchorKey(), QString::fromUtf8(c.anchor)) << c.name;
    }
}

TEST(MessageListAnchor, OwnMessageWhileUpRemovesTheLineAndGoesDown) {
    ListFixture f;
    f.start(history(1, 40), 600, [](MessageListInputs& in) { in.unreadStartId = u"m20"_s; });
    ASSERT_EQ(f.state->lineKey(), u"m20"_s);
    auto next = f.messages;
    next.prepend(msg(u"mine"_s, 41, u"@me:x"_s, true));
    f.set(next);
    f.settle(400);
    EXPECT_FALSE(f.state->lineKey());
    EXPECT_EQ(f.state->lineRowKey(), u"m20"_s);  // the row keeps its two-part layout
    EXPECT_TRUE(f.state->atBottom());
}

TEST(MessageListAnchor, NewestGapChangeDoesNotMoveRowsWhileUp) {
    ListFixture f;
    f.start(history(11, 40));
    f.state->userScroll(800);
    f.settle(300);
    const auto before = f.row(u"m30"_s);
    // A new message of the same sender joins the run: the newest row's bottom gap changes from 3 to 4.
    auto next = f.messages;
    next.prepend(msg(u"m41"_s, 41, u"@ann:x"_s));
    f.set(next);
    f.settle(300);
    ASSERT_TRUE(f.row(u"m30"_s));
    EXPECT_NEAR(f.row(u"m30"_s)->top, before->top, 0.5);
}

// A short chat loads pages until the screen is filled, history ends, or five pages bring
// nothing; a drag on the short list and a reconnect try again.
TEST(MessageListPaging, FillsAShortScreen) {
    struct Case {
        const char* name;
        OlderMessages answer;
        bool grows;  // each page brings 5 older messages
        int loads;
    };
    const Case cases[] = {
        {"pages until filled", OlderMessages::more, true, 2},
        {"history ends", OlderMessages::end, false, 1},
        {"a failure stops", OlderMessages::failed, false, 1},
        {"five empty pages", OlderMessages::more, false, 5},
    };
    for (const auto& c : cases) {
        ListFixture f;
        int oldest = 38;
        f.older = [&] {
            if (c.grows) {
                oldest -= 5;
                f.messages = history(oldest, 40);
                auto in = f.inputs();
                f.clock.afterFrame([&f, in] { f.state->update(in); });
            }
            return c.answer;
        };
        f.start(history(38, 40));
        f.settle(2000);
        EXPECT_EQ(f.loads, c.loads) << c.name;
        if (c.grows) {
            EXPECT_GT(f.state->maxExtent(), 0) << c.name;
        }
    }
}

TEST(MessageListPaging, DragAndReconnectTryAgain) {
    ListFixture f;
    f.start(history(38, 40));
    f.settle(500);
    ASSERT_EQ(f.loads, 1);  // history ended
    f.state->userScroll(10);
    f.settle(500);
    EXPECT_EQ(f.loads, 2);
    f.set(f.messages, [](MessageListInputs& in) { in.connected = false; });
    f.set(f.messages, [](MessageListInputs& in) { in.connected = true; });
    f.settle(500);
    EXPECT_EQ(f.loads, 3);
}

TEST(MessageListPaging, NearTheTopLoadsOlderOnePageAtATime) {
    ListFixture f;
    f.start(history(1, 40));
    f.settle(500);
    const int before = f.loads;
    f.state->userScroll(f.state->maxExtent() - 100);
    f.state->userScroll(20);
    f.settle(300);
    EXPECT_EQ(f.loads, before + 2);  // one per scroll into the last 200 pixels, each finished at once
}

// Opening at the unread line.
TEST(MessageListUnread, OpensWithTheLine39BelowTheTopInset) {
    ListFixture f;
    f.start(history(1, 40), 600, [](MessageListInputs& in) { in.unreadStartId = u"m20"_s; });
    EXPECT_TRUE(f.state->visible());
    const auto r = f.row(u"m20"_s);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->top, f.state->topInset() + 39, 0.5);
    EXPECT_EQ(f.state->lineKey(), u"m20"_s);
    // The band shows m20 (with the line) to m23: those are seen, m24 is the oldest unseen.
    EXPECT_EQ(f.state->unseenKey(), u"m24"_s);
    EXPECT_EQ(f.state->unseenCount(), 17);
}

TEST(MessageListUnread, FewUnreadRowsOpenAtTheBottomWithoutLine) {
    ListFixture f;
    f.start(history(1, 40), 600, [](MessageListInputs& in) { in.unreadStartId = u"m39"_s; });
    EXPECT_TRUE(f.state->visible());
    EXPECT_FALSE(f.state->lineKey());
    EXPECT_TRUE(f.state->atBottom());
}

TEST(MessageListUnread, UnreadMessageThatNeverArrivesOpensAfterTwoSeconds) {
    ListFixture f;
    f.start(history(1, 40), 600, [](MessageListInputs& in) { in.unreadStartId = u"gone"_s; });
    EXPECT_FALSE(f.state->opened());
    f.settle(1900);
    EXPECT_FALSE(f.state->opened());
    f.settle(200);
    EXPECT_TRUE(f.state->opened());
    EXPECT_FALSE(f.state->lineKey());
}

TEST(MessageListUnread, SeenTrackingReportsReadingProgress) {
    ListFixture f;
    f.start(history(1, 40), 600, [](MessageListInputs& in) { in.unreadStartId = u"m20"_s; });
    f.readings.clear();
    // Scroll down one row: the unseen marker moves toward newer rows and reports the newest seen.
    f.state->userScroll(-100);
    f.settle(300);
    ASSERT_FALSE(f.readings.isEmpty());
    EXPECT_FALSE(f.readings.last().second);
    EXPECT_FALSE(f.readings.last().first.isEmpty());
    const int seenBefore = f.state->unseenCount();
    // At the bottom: once, no message, at end.
    f.readings.clear();
    f.state->jumpTo(f.state->minExtent());
    f.settle(300);
    f.state->jumpTo(f.state->minExtent());
    f.settle(300);
    ASSERT_EQ(f.readings.size(), 1);
    EXPECT_EQ(f.readings[0], std::make_pair(QString(), true));
    EXPECT_GT(seenBefore, 0);
    EXPECT_EQ(f.state->unseenCount(), 0);
}

TEST(MessageListUnread, UnseenCountSkipsOwnMessagesAndServiceLinesAndCountsAlbums) {
    ListFixture f;
    QList<MessagePtr> list = history(1, 30);
    QList<MessagePtr> top;
    for (int i = 0; i < 4; ++i) {
        ChatMessage m = *msg(u"p"_s + QString::number(i), 40);
        m.album = AlbumMark{u"a1"_s, 3 - i, 4};
        top.append(std::make_shared<const ChatMessage>(m));
    }
    ChatMessage line = *msg(u"line"_s, 35);
    line.isLine = true;
    top.append(std::make_shared<const ChatMessage>(line));
    top.append(msg(u"own"_s, 34, u"@me:x"_s, true));
    top.append(msg(u"u3"_s, 33));
    top.append(msg(u"u2"_s, 32));
    top.append(msg(u"u1"_s, 31));
    // A pending jump pauses seen tracking, so the marker stays at the unread row.
    f.start(top + list, 600, [](MessageListInputs& in) {
        in.unreadStartId = u"u1"_s;
        in.placeAtUnread = false;
        in.jumpPending = true;
    });
    EXPECT_EQ(f.state->unseenKey(), u"u1"_s);
    EXPECT_EQ(f.state->unseenCount(), 7);
}

// Jumps.
TEST(MessageListJumps, FindsAMessagePagesBackAndCentresIt) {
    ListFixture f;
    int oldest = 61;
    f.older = [&] {
        oldest -= 20;
        f.messages = history(std::max(1, oldest), 100);
        auto in = f.inputs();
        f.clock.afterFrame([&f, in] { f.state->update(in); });
        return oldest <= 1 ? OlderMessages::end : OlderMessages::more;
    };
    f.start(history(61, 100));
    f.settle(200);
    const int loadsBefore = f.loads;
    bool found = false;
    [](MessageListState& s, bool& out) -> QCoro::Task<void> { out = co_await s.showMessage(u"m5"_s); }(*f.state, found);
    f.settle(3000);
    EXPECT_TRUE(found);
    EXPECT_GE(f.loads - loadsBefore, 3);  // the search's pages; reaching the top may page once more
    const auto r = f.row(u"m5"_s);
    ASSERT_TRUE(r);
    const double band = (f.state->topInset() + 600 - f.state->bottomInset()) / 2;
    EXPECT_NEAR(r->top + r->height / 2, band, 1);
}

TEST(MessageListJumps, OnScreenMessageIsCentredAndLitThenFades) {
    ListFixture f;
    f.start(history(1, 40));
    async::detach(f.state->showMessage(u"m37"_s));
    EXPECT_EQ(f.state->litKey(), u"m37"_s);
    f.settle(320);
    const auto r = f.row(u"m37"_s);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->top + r->height / 2, (f.state->topInset() + 600 - f.state->bottomInset()) / 2, 1);
    EXPECT_DOUBLE_EQ(f.state->lightStrength(), 1);
    f.settle(1100 - 320);
    EXPECT_LT(f.state->lightStrength(), 1);
    f.settle(300);
    EXPECT_FALSE(f.state->litKey());
    EXPECT_TRUE(f.state->downShown());
}

TEST(MessageListJumps, MissingMessageAnswersFalseWhenHistoryEnds) {
    ListFixture f;
    f.start(history(1, 40));
    bool found = true;
    [](MessageListState& s, bool& out) -> QCoro::Task<void> { out = co_await s.showMessage(u"nope"_s); }(*f.state,
                                                                                                         found);
    f.settle(3000);
    EXPECT_FALSE(found);
}

TEST(MessageListJumps, TallRowAlignsWithTheBandTop) {
    ListFixture f;
    f.heights[u"m30"_s] = 900;
    f.start(history(1, 40));
    async::detach(f.state->showMessage(u"m30"_s, false));
    f.settle(600);
    const auto r = f.row(u"m30"_s);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->top, f.state->topInset(), 1);
}

TEST(MessageListJumps, ToBottomFromFarJumpsThenAnimatesTheLastScreen) {
    ListFixture f;
    f.start(history(1, 100));
    f.state->jumpTo(3000);
    f.settle(300);
    async::detach(f.state->toBottom());
    f.settle(16);
    EXPECT_LE(f.state->offBottom(), 600.5);
    f.settle(1400);
    EXPECT_TRUE(f.state->atBottom());
}

// The down button rule through the list: scrolling up never shows it, scrolling back down
// by more than 100 while the newest row is off screen does.
TEST(MessageListDown, ScrollingShowsAndHidesTheButton) {
    ListFixture f;
    f.start(history(1, 100));
    f.state->userScroll(1500);
    EXPECT_FALSE(f.state->downShown());
    f.state->userScroll(-60);
    EXPECT_FALSE(f.state->downShown());
    f.state->userScroll(-60);
    EXPECT_TRUE(f.state->downShown());
    f.state->userScroll(120);
    EXPECT_FALSE(f.state->downShown());
    f.state->jumpTo(f.state->minExtent() + 3);
    EXPECT_FALSE(f.state->downShown());
}

TEST(MessageListMotion, ArrivingRowSlidesUpOverItsBatchAtTheBottom) {
    ListFixture f;
    f.start(history(1, 40));
    f.set(history(1, 41));
    f.clock.pump(16);
    const auto r = f.row(u"m41"_s);
    ASSERT_TRUE(r);
    EXPECT_GT(r->paintTop, r->top + 50);  // starts under the bottom edge
    f.settle(300);
    EXPECT_NEAR(f.row(u"m41"_s)->paintTop, f.row(u"m41"_s)->top, 0.01);
    EXPECT_FALSE(f.state->motionRunning());
}

TEST(MessageListMotion, DeletedRowsFadeAsGhostsThenLeave) {
    ListFixture f;
    f.start(history(1, 40));
    QList<MessagePtr> kept;
    for (const auto& m : f.messages)
        if (m->id != u"m38" && m->id != u"m37") kept.append(m);
    f.set(kept, {});
    EXPECT_EQ(f.state->ghosts().size(), 2);
    f.clock.pump(60);
    const auto ghost = f.row(u"m38"_s);
    ASSERT_FALSE(ghost.has_value());  // takes no space
    bool leaving = false;
    for (const auto& r : f.state->rows())
        if (r.key == u"m38" && r.leaving) {
            leaving = true;
            EXPECT_LT(r.opacity, 1);
        }
    EXPECT_TRUE(leaving);
    f.settle(300);
    EXPECT_TRUE(f.state->ghosts().isEmpty());
    for (const auto& item : f.state->shown()) EXPECT_NE(chat_items::keyOf(item), u"m38"_s);
}

TEST(MessageListMotion, FiveArrivalsShowAtOnce) {
    ListFixture f;
    f.start(history(1, 40));
    f.set(history(1, 45));
    EXPECT_FALSE(f.state->motionRunning());
}
