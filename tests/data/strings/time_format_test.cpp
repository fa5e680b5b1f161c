/*
 * Covers plural-form choice, day labels and chat-list times, last-seen and presence lines, and
 * duration texts. Most tests pin the local zone with LocalZone, fix "now", and build times with
 * at() as local-time values, so the expected calendar days and clock texts follow that zone. The
 * duration tests use no zone, since they only format lengths of time.
 */
#include "data/strings/chat_text.h"
#include "data/strings/plural_text.h"
#include "data/strings/time_format.h"
#include "tests/data/local_zone.h"
#include "tests/data/text_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Times default to noon and use Qt::LocalTime, so whichever zone the test pins decides their
// instant.
QDateTime at(int y, int mo, int d, int h = 12, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

constexpr auto en = UiLanguage::english;
constexpr auto ru = UiLanguage::russian;

}  // namespace

// English uses one only for 1, so 21 is other. Russian follows the last digit, with an exception
// for 11–14: 1 and 21 are one, 2 and 24 are few, and 0, 5, 11, 12, 14 are many. 111 ends in 11, so
// it is many even though it ends in 1.
TEST(PluralForms, FollowTheLanguageRules) {
    struct Case {
        UiLanguage language;
        qint64 count;
        plural_text::PluralForm form;
    };
    using F = plural_text::PluralForm;
    const Case cases[] = {
        {en, 1, F::one},   {en, 0, F::other}, {en, 21, F::other}, {ru, 1, F::one},   {ru, 21, F::one},
        {ru, 11, F::many}, {ru, 2, F::few},   {ru, 24, F::few},   {ru, 12, F::many}, {ru, 14, F::many},
        {ru, 5, F::many},  {ru, 0, F::many},  {ru, 111, F::many},
    };
    for (const auto& c : cases) EXPECT_EQ(plural_text::formOf(c.language, c.count), c.form) << c.count;
}

TEST(DayTexts, LabelsAndChatListTimes) {
    testsupport::LocalZone zone("Europe/Berlin");
    const QDateTime now = at(2024, 3, 20, 10, 0);  // a Wednesday
    struct Case {
        QDateTime time;
        const char16_t* labelEn;
        const char16_t* labelRu;
        const char16_t* listEn;
        const char16_t* listRu;
    };
    // Times later than now, even two days ahead, are labelled Today and listed by clock time.
    // Yesterday's label is a word, but its list time is the weekday. Six days back still lists the
    // weekday, seven switches to dd.MM.yy, and a label from another year adds the year.
    const Case cases[] = {
        {at(2024, 3, 20, 23, 59), u"Today", u"Сегодня", u"23:59", u"23:59"},  // later today
        {at(2024, 3, 22, 8, 5), u"Today", u"Сегодня", u"08:05", u"08:05"},    // a later day
        {at(2024, 3, 19, 0, 1), u"Yesterday", u"Вчера", u"Tue", u"вт"},
        {at(2024, 3, 14, 9, 0), u"14 March", u"14 марта", u"Thu", u"чт"},             // six days ago: weekday
        {at(2024, 3, 13, 9, 0), u"13 March", u"13 марта", u"13.03.24", u"13.03.24"},  // seven: the date
        {at(2023, 1, 5, 9, 0), u"5 January 2023", u"5 января 2023", u"05.01.23", u"05.01.23"},
    };
    for (const auto& c : cases) {
        const auto name = c.time.toString().toStdString();
        EXPECT_EQ(time_format::dayLabel(c.time, now, en), QString::fromUtf16(c.labelEn)) << name;
        EXPECT_EQ(time_format::dayLabel(c.time, now, ru), QString::fromUtf16(c.labelRu)) << name;
        EXPECT_EQ(time_format::chatListTime(c.time, now, en), QString::fromUtf16(c.listEn)) << name;
        EXPECT_EQ(time_format::chatListTime(c.time, now, ru), QString::fromUtf16(c.listRu)) << name;
    }
}

// daysAgo(time, now) counts calendar days, not 24-hour spans. From 30 March noon to 1 April 01:00
// is only 36 hours across the short day, yet it gives 2. From 27 October noon to 00:30 next day is
// under 24 hours, yet it gives 1. A time after now gives a negative count.
TEST(DayTexts, ClockChangesStillCountWholeDays) {
    testsupport::LocalZone zone("Europe/Berlin");
    // 31 March 2024 has 23 hours, 27 October 2024 has 25.
    EXPECT_EQ(time_format::daysAgo(at(2024, 3, 31, 12), at(2024, 4, 1, 12)), 1);
    EXPECT_EQ(time_format::daysAgo(at(2024, 3, 30, 12), at(2024, 4, 1, 1)), 2);
    EXPECT_EQ(time_format::daysAgo(at(2024, 10, 27, 12), at(2024, 10, 28, 0, 30)), 1);
    EXPECT_EQ(time_format::dayLabel(at(2024, 3, 31, 23, 0), at(2024, 4, 1, 0, 30), en), u"Yesterday"_s);
    EXPECT_EQ(time_format::daysAgo(at(2024, 4, 3), at(2024, 4, 1)), -2);
}

TEST(DayTexts, TheZoneDecidesTheDay) {
    // One instant, two local days: the label follows the local calendar.
    const QDateTime instant = QDateTime(QDate(2024, 5, 1), QTime(22, 30), Qt::UTC);
    const QDateTime now = QDateTime(QDate(2024, 5, 2), QTime(8, 0), Qt::UTC);
    {
        testsupport::LocalZone zone("Europe/Moscow");  // 01:30 on 2 May
        EXPECT_EQ(time_format::dayLabel(instant, now, en), u"Today"_s);
        EXPECT_EQ(time_format::messageTime(instant), u"01:30"_s);
    }
    {
        testsupport::LocalZone zone("UTC");
        EXPECT_EQ(time_format::dayLabel(instant, now, en), u"Yesterday"_s);
        EXPECT_EQ(time_format::messageTime(instant), u"22:30"_s);
    }
}

// Today gives "at HH:mm" and yesterday adds "yesterday". An earlier day of the same year gives
// dd.MM, and a previous year gives dd.MM.yy.
TEST(DayTexts, LastSeenLines) {
    testsupport::LocalZone zone("Europe/Berlin");
    const QDateTime now = at(2024, 3, 20, 10, 0);
    struct Case {
        QDateTime time;
        const char16_t* english;
        const char16_t* russian;
    };
    const Case cases[] = {
        {at(2024, 3, 20, 18, 7), u"last seen at 18:07", u"был(а) в 18:07"},
        {at(2024, 3, 19, 9, 30), u"last seen yesterday at 09:30", u"был(а) вчера в 09:30"},
        {at(2024, 2, 1, 9, 30), u"last seen 01.02", u"был(а) 01.02"},
        {at(2023, 12, 31, 9, 30), u"last seen 31.12.23", u"был(а) 31.12.23"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(time_format::lastSeenText(c.time, now, en), QString::fromUtf16(c.english));
        EXPECT_EQ(time_format::lastSeenText(c.time, now, ru), QString::fromUtf16(c.russian));
    }
}

// No presence gives an empty line. When online, the last-seen time is ignored. When offline, a
// known time goes through the last-seen wording, and no time gives an empty line again.
TEST(PresenceText, OnlineOfflineAndUnknown) {
    testsupport::LocalZone zone("Europe/Berlin");
    const QDateTime now = at(2024, 3, 20, 10, 0);
    EXPECT_EQ(chat_text::presenceText(en, std::nullopt, now), (chat_text::PresenceLine{}));
    EXPECT_EQ(chat_text::presenceText(ru, UserPresence{true, at(2024, 1, 1)}, now),
              (chat_text::PresenceLine{u"в сети"_s, true}));
    EXPECT_EQ(chat_text::presenceText(en, UserPresence{false, at(2024, 3, 20, 9, 15)}, now),
              (chat_text::PresenceLine{u"last seen at 09:15"_s, false}));
    EXPECT_EQ(chat_text::presenceText(en, UserPresence{false, std::nullopt}, now), (chat_text::PresenceLine{}));
}

TEST(DurationTexts, CallsVideoChatsAndAutoDelete) {
    struct Case {
        std::chrono::milliseconds d;
        const char16_t* call;
        const char16_t* groupCall;
        const char16_t* autoDelete;
    };
    // The call text changes unit only past a boundary, so 60s stays "60 seconds" and 24h stays "24
    // hours". It never goes beyond hours and adds minutes as a second part (3h5min). The
    // group-call text switches unit exactly at each boundary, goes up to days, and shows one unit.
    // Auto-delete adds weeks and months: 30 days is still "4 weeks 2 days", while 31 days becomes
    // "1 month".
    const Case cases[] = {
        {45s, u"45 seconds", u"45 seconds", u"45 seconds"},
        {59s, u"59 seconds", u"59 seconds", u"59 seconds"},
        {60s, u"60 seconds", u"1 minute", u"1 minute"},
        {61'900ms, u"1 minute", u"1 minute", u"1 minute"},  // sub-seconds dropped
        {3600s, u"60 minutes", u"1 hour", u"1 hour"},
        {3630s, u"1 hour", u"1 hour", u"1 hour"},
        {3h + 5min, u"3 hours, 5 minutes", u"3 hours", u"3 hours"},
        {24h, u"24 hours", u"1 day", u"1 day"},
        {48h, u"48 hours", u"2 days", u"2 days"},
        {24h * 7, u"168 hours", u"7 days", u"1 week"},
        {24h * 10, u"240 hours", u"10 days", u"1 week 3 days"},
        {24h * 30, u"720 hours", u"30 days", u"4 weeks 2 days"},
        {24h * 31, u"744 hours", u"31 days", u"1 month"},
        {24h * 365, u"8760 hours", u"365 days", u"12 months"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chat_text::callDuration(en, c.d), QString::fromUtf16(c.call)) << c.d.count();
        EXPECT_EQ(chat_text::groupCallDuration(en, c.d), QString::fromUtf16(c.groupCall)) << c.d.count();
        EXPECT_EQ(chat_text::autoDeleteTime(en, c.d), QString::fromUtf16(c.autoDelete)) << c.d.count();
    }
}

TEST(DurationTexts, RussianForms) {
    struct Case {
        QString got;
        const char16_t* expected;
    };
    // Russian nouns follow the plural forms: 21 takes the one form (месяц, час), 2 and 3 take few
    // (дня, месяца, часа), and 5 and 11 take many (дней, часов). Weeks, minutes and seconds are
    // abbreviated.
    const Case cases[] = {
        {chat_text::autoDeleteTime(ru, 24h * 10), u"1 нед. 3 дня"},
        {chat_text::autoDeleteTime(ru, 24h * 5), u"5 дней"},
        {chat_text::autoDeleteTime(ru, 24h * 21 * 30), u"21 месяц"},
        {chat_text::autoDeleteTime(ru, 24h * 62), u"2 месяца"},
        {chat_text::callDuration(ru, 21h + 2min), u"21 час, 2 мин."},
        {chat_text::callDuration(ru, 2h), u"2 часа"},
        {chat_text::callDuration(ru, 11h + 30s), u"11 часов"},
        {chat_text::callDuration(ru, 30s), u"30 сек."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, QString::fromUtf16(c.expected));
}
