/*
 * Tests for the scheduled-messages screen. They cover day headers relative to a fixed now, rows
 * that group messages under those headers, the chat bubble built for one scheduled message, and
 * ScheduledActions, which runs one operation at a time, reloads afterwards and reports
 * ChatException failures through its first callback.
 */
#include "features/chat/scheduled_screen.h"
#include "platform/async/detach.h"
#include "platform/async/promise.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

// No time means the message waits for the recipient to be online. The same day reads "today", a
// later day in the same year gives the day and month, and another year adds the year.
TEST(ScheduledScreenRules, DayHeadersShareADayAndNameTheWaitForOnline) {
    const QDateTime now(QDate(2024, 5, 6), QTime(10, 0));
    struct Case {
        std::optional<QDateTime> time;
        UiLanguage language;
        const char* header;
    };
    const Case cases[] = {
        {std::nullopt, UiLanguage::english, "Scheduled until online"},
        {QDateTime(QDate(2024, 5, 6), QTime(23, 0)), UiLanguage::english, "Scheduled for today"},
        {QDateTime(QDate(2024, 5, 9), QTime(8, 0)), UiLanguage::english, "Scheduled for 9 May"},
        {QDateTime(QDate(2025, 1, 2), QTime(8, 0)), UiLanguage::english, "Scheduled for 2 January 2025"},
        {QDateTime(QDate(2024, 5, 6), QTime(23, 0)), UiLanguage::russian, "Запланировано на сегодня"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scheduled_screen::scheduledHeader(c.language, c.time, now), QString::fromUtf8(c.header)) << c.header;

    const QList<ScheduledMessage> list{{u"1"_s, QDateTime(QDate(2024, 5, 6), QTime(11, 0)), u"a"_s},
                                       {u"2"_s, QDateTime(QDate(2024, 5, 6), QTime(12, 0)), u"b"_s},
                                       {u"3"_s, std::nullopt, u"c"_s}};
    const auto rows = scheduled_screen::rowsOf(UiLanguage::english, list, now);
    // The two messages on the same day share one "today" header, and the message without a time
    // gets its own "until online" header, so two headers and three messages make five rows.
    ASSERT_EQ(rows.size(), 5);  // today, a, b, until online, c
    EXPECT_TRUE(rows[0].header && rows[3].header);

    ScheduledMessage file{u"9"_s, std::nullopt, u"caption"_s, u"<b>caption</b>"_s,
                          ScheduledMedia{CommentMediaKind::photo}};
    // The photo has a formatted caption and no send time, so the bubble is stamped with now, shown
    // as a file named after its media kind, and carries no formatted text.
    const ChatMessage bubble = scheduled_screen::scheduledBubble(file, u"@me:x"_s, now);
    EXPECT_EQ(bubble.id, scheduled::scheduledBubbleId(u"9"_s));
    EXPECT_EQ(bubble.time, now) << "no send time: now";
    EXPECT_EQ(bubble.kind, MessageKind::file);
    EXPECT_FALSE(bubble.formattedText) << "a file's caption is shown plain";
    ASSERT_TRUE(bubble.attachment);
    EXPECT_EQ(bubble.attachment->name, u"photo"_s);
}

// The held operation waits on a promise, so it is still running when the second run is asked for,
// and that second run is skipped without ever starting. Reloads count 3 after three operations
// actually ran, the held, refused and broken ones, which shows that a reload follows failures too,
// while the skipped run adds none. The error callback receives the ChatException. The
// std::runtime_error is only checked for ending the busy state.
TEST(ScheduledScreenRules, OneActionAtATimeAndBusyEndsOnAnyFailure) {
    int reloads = 0;
    QStringList errors;
    ScheduledActions actions([&](const ChatException& e) { errors.append(e.toString()); }, [&] { ++reloads; });
    async::Promise<void> gate;
    const ScheduledActions::Operation held = [gate]() -> QCoro::Task<void> { co_await gate; };
    int ran = 0;
    const ScheduledActions::Operation second = [&ran]() -> QCoro::Task<void> {
        ++ran;
        co_return;
    };
    async::detach(actions.run(held));
    EXPECT_TRUE(actions.busy());
    async::detach(actions.run(second));
    EXPECT_EQ(ran, 0) << "a second tap while the first runs does nothing";
    gate.resolve();
    EXPECT_FALSE(actions.busy());
    EXPECT_EQ(reloads, 1);

    const ScheduledActions::Operation refused = []() -> QCoro::Task<void> {
        throw ChatException(ChatError::unknown, u"deleteScheduled: not built yet"_s);
        co_return;
    };
    async::detach(actions.run(refused));
    EXPECT_FALSE(actions.busy());
    EXPECT_EQ(errors.size(), 1);
    const ScheduledActions::Operation broken = []() -> QCoro::Task<void> {
        throw std::runtime_error("broken");
        co_return;
    };
    async::detach(actions.run(broken));
    EXPECT_FALSE(actions.busy()) << "no stuck spinner after a failure of another kind";
    EXPECT_EQ(reloads, 3);
}
