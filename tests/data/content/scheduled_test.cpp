/*
 * Tests ScheduledMessage and the scheduled helpers. Messages come from two sources: ofDelayed
 * builds one from the content of a delayed room event, and tryParse and parseScheduledList read
 * the bridge's JSON entries. The remaining tests cover the display order, the marked bubble ids,
 * the earliest time the picker offers and the menu texts.
 */
#include "data/content/scheduled.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// as_object throws unless the text parses to a JSON object.
boost::json::object object(const char* text) {
    return boost::json::parse(text).as_object();
}

// Every call uses the delay 60000 and the base time 1'700'000'000'000 ms, so a parsed message is
// due at their sum, 1'700'000'060'000.
std::optional<ScheduledMessage> delayed(const char* content, const char* type = "m.room.message") {
    return ScheduledMessage::ofDelayed(object(content), 60000, u"d1"_s, 1'700'000'000'000, QString::fromUtf8(type));
}

}  // namespace

TEST(ScheduledFromDelayed, TextAndMediaMessages) {
    const auto text = delayed(R"({"msgtype": "m.text", "body": "hi", "formatted_body": "<b>hi</b>"})");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->id, u"d1"_s);
    EXPECT_EQ(text->time, QDateTime::fromMSecsSinceEpoch(1'700'000'060'000));
    EXPECT_EQ(text->text, u"hi"_s);
    EXPECT_EQ(text->html, u"<b>hi</b>"_s);
    EXPECT_FALSE(text->media);

    // An empty formatted_body gives no html at all.
    EXPECT_EQ(delayed(R"({"msgtype": "m.notice", "body": "n", "formatted_body": ""})")->html, std::nullopt);

    // With no filename, the body is taken as the file name and the text stays empty. A non-integer
    // height such as 480.5 is dropped while the width 640 is kept.
    const auto photo = delayed(R"({"msgtype": "m.image", "body": "cat.jpg", "info": {"w": 640, "h": 480.5}})");
    ASSERT_TRUE(photo && photo->media);
    EXPECT_EQ(photo->text, QString());
    EXPECT_EQ(photo->media->kind, CommentMediaKind::photo);
    EXPECT_EQ(photo->media->name, u"cat.jpg"_s);
    EXPECT_EQ(photo->media->width, 640);
    EXPECT_EQ(photo->media->height, std::nullopt);  // not an integer
    EXPECT_EQ(photo->html, std::nullopt);

    // With a filename, the body becomes the caption.
    const auto captioned = delayed(R"({"msgtype": "m.image", "body": "look!", "filename": "cat.jpg"})");
    ASSERT_TRUE(captioned && captioned->media);
    EXPECT_EQ(captioned->text, u"look!"_s);
    EXPECT_EQ(captioned->media->name, u"cat.jpg"_s);

    // A body equal to the filename is not repeated as text. m.location, which has no media kind of
    // its own, falls back to a file.
    const auto same = delayed(R"({"msgtype": "m.video", "body": "v.mp4", "filename": "v.mp4"})");
    EXPECT_EQ(same->text, QString());
    EXPECT_EQ(same->media->kind, CommentMediaKind::video);
    EXPECT_EQ(delayed(R"({"msgtype": "m.location", "body": "here"})")->media->kind, CommentMediaKind::file);
}

// A message is built only from an m.room.message event that has a msgtype and a string body.
TEST(ScheduledFromDelayed, RefusesOtherEvents) {
    EXPECT_FALSE(delayed(R"({"msgtype": "m.text", "body": "hi"})", "m.sticker"));
    EXPECT_FALSE(delayed(R"({"msgtype": "m.text"})"));
    EXPECT_FALSE(delayed(R"({"msgtype": "m.text", "body": 5})"));
    EXPECT_FALSE(delayed(R"({"body": "hi"})"));
}

// An entry needs an integer id (not text and not 5.0), plus either a positive date in seconds or a
// when_online that is the boolean true. A non-object entry is refused.
TEST(ScheduledFromBridge, EntriesThatParseAndThoseDropped) {
    struct Case {
        const char* entry;
        bool accepted;
    };
    const Case cases[] = {
        {R"({"id": 5, "date": 1700000000, "text": "x"})", true},
        {R"({"id": 5, "when_online": true})", true},
        {R"({"id": 5, "date": 0})", false},
        {R"({"id": 5, "when_online": "true"})", false},
        {R"({"id": 5, "when_online": false, "date": -3})", false},
        {R"({"id": "5", "date": 1700000000})", false},
        {R"({"id": 5.0, "date": 1700000000})", false},
        {R"([5])", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScheduledMessage::tryParse(boost::json::parse(c.entry)).has_value(), c.accepted) << c.entry;

    // A negative id is kept as text, a non-string text becomes empty, and the media duration is
    // read in seconds.
    const auto full = ScheduledMessage::tryParse(boost::json::parse(
        R"({"id": -12, "date": 1700000000, "text": 7, "html": "<i>x</i>",
            "media": {"kind": "round", "name": "r.mp4", "w": 240, "h": 240, "duration": 9}})"));
    ASSERT_TRUE(full && full->media);
    EXPECT_EQ(full->id, u"-12"_s);
    EXPECT_EQ(full->time, QDateTime::fromSecsSinceEpoch(1700000000));
    EXPECT_EQ(full->text, QString());
    EXPECT_EQ(full->html, u"<i>x</i>"_s);
    EXPECT_EQ(full->media->kind, CommentMediaKind::round);
    EXPECT_EQ(full->media->duration, std::chrono::seconds(9));

    // when_online true wins over a date and leaves the time empty. An unknown media kind keeps the
    // media but with no kind.
    const auto online = ScheduledMessage::tryParse(boost::json::parse(R"({"id": 1, "when_online": true, "date": 5,
        "media": {"kind": "hologram"}})"));
    ASSERT_TRUE(online && online->media);
    EXPECT_EQ(online->time, std::nullopt);
    EXPECT_EQ(online->media->kind, std::nullopt);
}

// The chat id must be a string of one to twenty ASCII digits with an optional leading minus. A
// number, letters, a line feed, a lone minus or another script's digits give no chat. Bad message
// entries are skipped one by one, and messages given as an object yield none.
TEST(ScheduledFromBridge, ListReplyChatIds) {
    struct Case {
        const char* reply;
        std::optional<QString> chat;
        int count;
    };
    const Case cases[] = {
        {R"({"chat": "-100123", "messages": [{"id": 1, "date": 5}, {"id": "x"}]})", u"-100123"_s, 1},
        {R"({"chat": -100123, "messages": [{"id": 1, "date": 5}]})", std::nullopt, 1},
        {R"({"chat": "12a", "messages": []})", std::nullopt, 0},
        {R"({"chat": "123456789012345678901"})", std::nullopt, 0},  // 21 digits
        {R"({"chat": "12345678901234567890"})", u"12345678901234567890"_s, 0},
        {R"({"chat": "123\n"})", std::nullopt, 0},
        {R"({"chat": "-"})", std::nullopt, 0},
        {R"({"chat": "١٢٣"})", std::nullopt, 0},  // other scripts' digits
        {R"({"messages": {"id": 1}})", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto [chat, messages] = scheduled::parseScheduledList(object(c.reply));
        EXPECT_EQ(chat, c.chat) << c.reply;
        EXPECT_EQ(messages.size(), c.count) << c.reply;
    }
}

// Dated messages come first, earliest to latest, then the when-online ones in their input order.
TEST(ScheduledOrder, EarlierFirstWhenOnlineLast) {
    auto at = [](QString id, std::optional<qint64> secs) {
        ScheduledMessage m;
        m.id = std::move(id);
        if (secs) m.time = QDateTime::fromSecsSinceEpoch(*secs);
        return m;
    };
    QStringList ids;
    for (const auto& m : scheduled::scheduledInOrder(
             {at(u"online"_s, {}), at(u"late"_s, 300), at(u"early"_s, 100), at(u"online2"_s, {}), at(u"mid"_s, 200)}))
        ids << m.id;
    EXPECT_EQ(ids, (QStringList{u"early"_s, u"mid"_s, u"late"_s, u"online"_s, u"online2"_s}));
}

TEST(ScheduledIds, BubbleIdsAreMarked) {
    EXPECT_EQ(scheduled::scheduledBubbleId(u"42"_s), u"sch:42"_s);
    EXPECT_TRUE(scheduled::isScheduledId(u"sch:42"_s));
    EXPECT_FALSE(scheduled::isScheduledId(u"$event"_s));
    EXPECT_FALSE(scheduled::isScheduledId(u"SCH:42"_s));
}

// The picker offers the first whole minute at least a minute after now. 12:00:00.000 gives 12:01,
// one millisecond later gives 12:02, and 23:59:30 rolls over to 00:01 on the next day.
TEST(ScheduledPicker, FirstWholeMinuteAtLeastAMinuteAhead) {
    struct Case {
        QTime now;
        QDate nowDate;
        QTime first;
        int dayShift;
    };
    const QDate day(2026, 3, 10);
    const Case cases[] = {
        {QTime(12, 0, 0, 0), day, QTime(12, 1), 0}, {QTime(12, 0, 0, 1), day, QTime(12, 2), 0},
        {QTime(12, 0, 30), day, QTime(12, 2), 0},   {QTime(12, 59, 59), day, QTime(13, 1), 0},
        {QTime(23, 59, 30), day, QTime(0, 1), 1},
    };
    for (const auto& c : cases) {
        // dayShift moves the expected date so the case can cross midnight.
        const auto first = scheduled::firstScheduleTime(QDateTime(c.nowDate, c.now));
        EXPECT_EQ(first, QDateTime(c.nowDate.addDays(c.dayShift), c.first)) << c.now.toString().toStdString();
    }
}

// actionName gives the part of the menu key that follows the "scheduled-" prefix, with delete_
// named "delete". The labels depend on the language, and the field button tooltip depends on the
// language and on the flag.
TEST(ScheduledTexts, MenuKeysAndLabels) {
    EXPECT_EQ(u"scheduled-"_s + scheduled::actionName(ScheduledAction::sendNow), u"scheduled-sendNow"_s);
    EXPECT_EQ(scheduled::actionName(ScheduledAction::delete_), u"delete"_s);
    EXPECT_EQ(scheduled::actionLabel(UiLanguage::russian, ScheduledAction::reschedule), u"Изменить время"_s);
    EXPECT_EQ(scheduled::actionLabel(UiLanguage::english, ScheduledAction::sendNow), u"Send Now"_s);
    EXPECT_EQ(scheduled::fieldButtonTooltip(UiLanguage::english, true), u"Reminders"_s);
    EXPECT_EQ(scheduled::fieldButtonTooltip(UiLanguage::russian, false), u"Отложенные сообщения"_s);
}
