/*
 * Tests the functions that read Matrix events into what the chat list shows. Standalone tests feed
 * JSON events to the kind, text, attachment, spoiler, geo URI, link-preview and call-line readers,
 * with fields of wrong types that must read as absent. EventReaderFixture then joins a room
 * through a sync with the user and @b:x ("Bea") as members. It opens a timeline so
 * EventReader::message can be checked on edits, reactions and replies whose quoted event is not
 * loaded. Each timeline test closes the timeline it opened.
 */
#include "service_fixture.h"

#include "data/matrix/event_reading.h"
#include "platform/matrix/timeline.h"

using namespace servicetest;
using testsupport::runTask;
using namespace matrix_chat_service;

namespace {

// Takes a QString so a test can fill the JSON in with arg before parsing.
matrix::EventPtr message(const QString& json) {
    return event(json.toUtf8().constData());
}

}  // namespace

// Other users write content: a body of the wrong type reads as no text in every reader.
TEST(EventReaders, BodiesThatAreNoTextReadAsEmpty) {
    struct Case {
        const char* json;
        MessageKind kind;
        const char* text;
    };
    const Case cases[] = {
        {R"({"type":"m.room.message","event_id":"$1","sender":"@a:x","content":{"msgtype":"m.text","body":42}})",
         MessageKind::text, ""},
        {R"({"type":"m.room.message","event_id":"$1","sender":"@a:x","content":{"msgtype":"m.text","body":{"a":1}}})",
         MessageKind::text, ""},
        {R"({"type":"m.room.message","event_id":"$1","sender":"@a:x","content":{"msgtype":"m.text","body":"hi"}})",
         MessageKind::text, "hi"},
        // an edit whose new content carries a number
        {R"({"type":"m.room.message","event_id":"$1","sender":"@a:x","content":{"msgtype":"m.text","body":"* hi",
             "m.new_content":{"msgtype":"m.text","body":7},"m.relates_to":{"rel_type":"m.replace","event_id":"$0"}}})",
         MessageKind::text, "* hi"},
        {R"({"type":"m.sticker","event_id":"$1","sender":"@a:x","content":{"body":5,"url":"mxc://x/y"}})",
         MessageKind::sticker, ""},
        {R"({"type":"m.sticker","event_id":"$1","sender":"@a:x","content":{"body":"cat","url":"mxc://x/y"}})",
         MessageKind::sticker, "cat"},
        {R"({"type":"m.room.message","event_id":"$1","sender":"@a:x","content":{"msgtype":"m.location","body":"here","geo_uri":"geo:1,2"}})",
         MessageKind::location, ""},
        {R"({"type":"m.room.message","event_id":"$1","sender":"@a:x","content":{"msgtype":"m.image","body":[1],"url":"mxc://x/y"}})",
         MessageKind::image, ""},
    };
    // The kind is worked out first and passed to shownText, which for a location shows no text
    // even though the body is "here".
    for (const auto& c : cases) {
        const auto e = event(c.json);
        const MessageKind k = kind(*e, std::nullopt);
        EXPECT_EQ(k, c.kind) << c.json;
        EXPECT_EQ(shownText(*e, k), QString::fromUtf8(c.text)) << c.json;
    }
    const auto edit = event(
        R"({"type":"m.room.message","event_id":"$1","sender":"@a:x","content":{"body":"* hi",
            "m.new_content":{"body":7},"m.relates_to":{"rel_type":"m.replace","event_id":"$0"}}})");
    // The same kind of edit read through plainText with these flags gives an empty string, not the
    // outer "* hi" that shownText gave.
    EXPECT_EQ(plainText(*edit, false, true), QString());
}

// Each field of the wrong type reads as absent or falls back. The size 10.6 gives 11, and the
// width "wide" gives none. The msc1767 duration of 1200 is used over the info duration of 900. In
// the waveform, 1500 becomes 1024, -3 becomes 0, "x" is dropped and 12.4 becomes 12.
TEST(EventReaders, AttachmentAndSpoilerReadTypedValuesOnly) {
    const auto e = event(R"({"type":"m.room.message","event_id":"$1","sender":"@a:x","content":{
        "msgtype":"m.audio","body":"v.ogg","filename":3,
        "info":{"size":10.6,"w":"wide","duration":900,"mimetype":"audio/ogg"},
        "org.matrix.msc1767.audio":{"duration":1200,"waveform":[1500,-3,"x",12.4]},
        "town.robin.msc3725.content_warning":{"type":"town.robin.msc3725.spoiler"}}})");
    const Attachment a = attachment(*e);
    EXPECT_EQ(a.name, u"v.ogg"_s);  // a filename that is no text falls back to the body
    EXPECT_EQ(a.size, 11);
    EXPECT_EQ(a.width, std::nullopt);
    EXPECT_EQ(a.duration, std::chrono::milliseconds(1200));
    EXPECT_EQ(a.waveform, (QList<int>{1024, 0, 12}));
    EXPECT_EQ(a.mimeType, u"audio/ogg"_s);
    EXPECT_TRUE(a.isSpoiler);

    struct Case {
        const char* content;
        bool spoiler;
    };
    // A spoiler is found under any of the three flag keys, at top level or inside info, but only
    // as the boolean true. A content warning counts only with the spoiler type.
    const Case cases[] = {
        {R"({"page.codeberg.everypizza.msc4193.spoiler":true})", true},
        {R"({"fi.mau.telegram.spoiler":true})", true},
        {R"({"info":{"fi.mau.telegram.spoiler":true}})", true},
        {R"({"info":{"fi.mau.telegram.spoiler":"yes"}})", false},
        {R"({"town.robin.msc3725.content_warning":{"type":"other"}})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSpoiler(json::parseObject(c.content).value()), c.spoiler) << c.content;
}

// A geo_uri in any scheme other than geo is dropped. The com.ravlen.no_preview flag suppresses the
// preview that the same link would otherwise get.
TEST(EventReaders, GeoUriAndLinks) {
    const auto located = event(
        R"({"type":"m.room.message","event_id":"$1","sender":"@a:x","content":{"msgtype":"m.location","body":"x","geo_uri":"http://no"}})");
    EXPECT_EQ(geoUri(*located, MessageKind::location), std::nullopt);
    const auto quiet = event(
        R"({"type":"m.room.message","event_id":"$1","sender":"@a:x","content":{"msgtype":"m.text","body":"see https://a.org","com.ravlen.no_preview":true}})");
    EXPECT_EQ(linkPreviewOf(*quiet, MessageKind::text, std::nullopt).second, std::nullopt);
    const auto linked = event(
        R"({"type":"m.room.message","event_id":"$1","sender":"@a:x","content":{"msgtype":"m.text","body":"see https://a.org"}})");
    EXPECT_TRUE(linkPreviewOf(*linked, MessageKind::text, std::nullopt).second.has_value());
}

// The invite is sent by the user at time t with a 60000 ms lifetime. The reject, answer and hangup
// are noted per room and call id before any invite is read. ring1, read at t+61000, is past its
// lifetime with no answer and counts as missed, while ring2 at t+30000 is still ringing. talk1 was
// answered at t+1000 and hung up at t+91000, giving 90000 ms.
TEST(EventReaders, CallLines) {
    const qint64 t = 1'700'000'000'000;
    const auto invite = [&](const char* callId) {
        return message(uR"({"type":"m.call.invite","event_id":"$c","sender":"@me:ravlen.test","origin_server_ts":%1,
            "content":{"call_id":"%2","lifetime":60000,"offer":{"sdp":"m=audio"}}})"_s.arg(t)
                           .arg(QString::fromUtf8(callId)));
    };
    const QString room = u"!r:ravlen.test"_s;
    noteCall(room, u"m.call.reject"_s, u"@b:x"_s, json::parseObject(R"({"call_id":"busy1"})").value(), t + 1000);
    noteCall(room, u"m.call.answer"_s, u"@b:x"_s, json::parseObject(R"({"call_id":"talk1"})").value(), t + 1000);
    noteCall(room, u"m.call.hangup"_s, u"@b:x"_s, json::parseObject(R"({"call_id":"talk1"})").value(), t + 91000);
    struct Case {
        const char* callId;
        qint64 now;
        std::optional<TelegramCallEnd> end;
        std::optional<std::chrono::milliseconds> duration;
    };
    const Case cases[] = {
        {"ring1", t + 61000, TelegramCallEnd::missed, std::nullopt},
        {"ring2", t + 30000, std::nullopt, std::nullopt},
        {"busy1", t + 2000, TelegramCallEnd::busy, std::nullopt},
        {"talk1", t + 100000, std::nullopt, std::chrono::milliseconds(90000)},
    };
    for (const auto& c : cases) {
        const auto line = callServiceOf(*invite(c.callId), me, c.now);
        EXPECT_EQ(line.callEnd, c.end) << c.callId;
        EXPECT_EQ(line.duration, c.duration) << c.callId;
        // Outgoing because the invite's sender is the user, and not video since the offer carries
        // only an audio line.
        EXPECT_TRUE(line.outgoing);
        EXPECT_FALSE(line.video);
    }
}

// Joins !r:ravlen.test through one sync whose state has the user and @b:x ("Bea") as members and
// whose timeline holds the events given.
struct EventReaderFixture : CoreFixture {
    QString roomId = u"!r:ravlen.test"_s;

    void joinWith(const QString& timelineJson) {
        apply(json::parseObject(uR"({"rooms":{"join":{"!r:ravlen.test":{"state":{"events":[
            {"type":"m.room.member","state_key":"@me:ravlen.test","sender":"@me:ravlen.test","event_id":"$m1","content":{"membership":"join"}},
            {"type":"m.room.member","state_key":"@b:x","sender":"@b:x","event_id":"$m2","content":{"membership":"join","displayname":"Bea"}}
            ]},"timeline":{"events":[%1]}}}}})"_s.arg(timelineJson))
                  .value());
    }
    std::shared_ptr<matrix::Timeline> open() { return core->client->openTimeline(roomId); }
    matrix::EventPtr byId(const std::shared_ptr<matrix::Timeline>& t, const QString& id) { return t->loadedEvent(id); }
};

// $e1 is the user's edit of Bea's $o and must be ignored. $e2 is Bea's own edit of $q with
// com.beeper.dont_render_edited set. Bea reacts twice with 👍 and the user once with 🔥, and the
// user's reaction with a number as key is not listed.
TEST_F(EventReaderFixture, EditsOfOthersAndDontRenderEditedMarks) {
    joinWith(uR"(
        {"type":"m.room.message","event_id":"$o","sender":"@b:x","origin_server_ts":1000,"content":{"msgtype":"m.text","body":"first"}},
        {"type":"m.room.message","event_id":"$e1","sender":"@me:ravlen.test","origin_server_ts":2000,"content":{"msgtype":"m.text","body":"* mine",
            "m.new_content":{"msgtype":"m.text","body":"mine"},"m.relates_to":{"rel_type":"m.replace","event_id":"$o"}}},
        {"type":"m.room.message","event_id":"$q","sender":"@b:x","origin_server_ts":3000,"content":{"msgtype":"m.text","body":"orig"}},
        {"type":"m.room.message","event_id":"$e2","sender":"@b:x","origin_server_ts":4000,"content":{"msgtype":"m.text","body":"* new",
            "com.beeper.dont_render_edited":true,
            "m.new_content":{"msgtype":"m.text","body":"new"},"m.relates_to":{"rel_type":"m.replace","event_id":"$q"}}},
        {"type":"m.reaction","event_id":"$r1","sender":"@b:x","origin_server_ts":5000,"content":{"m.relates_to":{"rel_type":"m.annotation","event_id":"$q","key":"👍"}}},
        {"type":"m.reaction","event_id":"$r2","sender":"@b:x","origin_server_ts":5100,"content":{"m.relates_to":{"rel_type":"m.annotation","event_id":"$q","key":"👍"}}},
        {"type":"m.reaction","event_id":"$r3","sender":"@me:ravlen.test","origin_server_ts":5200,"content":{"m.relates_to":{"rel_type":"m.annotation","event_id":"$q","key":"🔥"}}},
        {"type":"m.reaction","event_id":"$r4","sender":"@me:ravlen.test","origin_server_ts":5300,"content":{"m.relates_to":{"rel_type":"m.annotation","event_id":"$q","key":5}}}
    )"_s);
    const auto timeline = open();
    const auto room = core->client->room(roomId);
    EventReader reader(*core);
    EventReader::Inputs in;
    in.timeline = timeline;

    const auto first = reader.message(byId(timeline, u"$o"_s), *room, in);
    EXPECT_EQ(first.text, u"first"_s);  // another user's edit is ignored
    EXPECT_FALSE(first.edited);
    EXPECT_EQ(first.senderName, u"Bea"_s);

    const auto second = reader.message(byId(timeline, u"$q"_s), *room, in);
    EXPECT_EQ(second.text, u"new"_s);
    EXPECT_FALSE(second.edited);
    EXPECT_EQ(second.editedAt, std::nullopt);
    // The two listed reactions are 👍 and 🔥. The one keyed by the number 5 is dropped.
    ASSERT_EQ(second.reactions.size(), 2);
    EXPECT_EQ(second.reactions[0].key, u"👍"_s);
    EXPECT_EQ(second.reactions[0].count, 1);  // one sender twice counts once
    EXPECT_FALSE(second.reactions[0].isMine);
    EXPECT_EQ(second.reactions[1].key, u"🔥"_s);
    EXPECT_TRUE(second.reactions[1].isMine);
    timeline->close();
}

// $a replies to $missing, which is not in the timeline, and quotes it in the body. $b replies to
// $gone, which is redacted.
TEST_F(EventReaderFixture, ReplyToAMessageNotLoadedIsFetchedOnce) {
    joinWith(uR"(
        {"type":"m.room.message","event_id":"$gone","sender":"@b:x","origin_server_ts":900,"content":{},"unsigned":{"redacted_because":{"type":"m.room.redaction","sender":"@b:x","event_id":"$x","content":{}}}},
        {"type":"m.room.message","event_id":"$a","sender":"@b:x","origin_server_ts":1000,"content":{"msgtype":"m.text","body":"> <@x:y> old\n\nreply","m.relates_to":{"m.in_reply_to":{"event_id":"$missing"}}}},
        {"type":"m.room.message","event_id":"$b","sender":"@b:x","origin_server_ts":1100,"content":{"msgtype":"m.text","body":"re","m.relates_to":{"m.in_reply_to":{"event_id":"$gone"}}}}
    )"_s);
    const auto timeline = open();
    const auto room = core->client->room(roomId);
    EventReader reader(*core);
    EventReader::Inputs in;
    in.timeline = timeline;
    // The quoted map is shared between calls, so an id added by one read is seen by the next.
    // fetched counts calls of onQuoted and stays at zero here.
    in.quoted = std::make_shared<QHash<QString, matrix::EventPtr>>();
    int fetched = 0;
    in.onQuoted = [&] { ++fetched; };
    const auto reply = reader.message(byId(timeline, u"$a"_s), *room, in);
    EXPECT_EQ(reply.text, u"reply"_s);  // the fallback is cut
    EXPECT_EQ(reply.replyPreview, std::nullopt);
    EXPECT_TRUE(in.quoted->contains(u"$missing"_s));
    // the server is not reachable here: the empty entry stays and no second fetch starts
    runTask([]() -> QCoro::Task<void> { co_return; }());
    reader.message(byId(timeline, u"$a"_s), *room, in);
    EXPECT_EQ(in.quoted->size(), 1);
    EXPECT_EQ(fetched, 0);

    // A reply to a redacted message also gets no preview.
    const auto toRedacted = reader.message(byId(timeline, u"$b"_s), *room, in);
    EXPECT_EQ(toRedacted.replyPreview, std::nullopt);
    timeline->close();
}
