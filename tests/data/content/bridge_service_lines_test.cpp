/*
 * Tests the readers that turn bridged message content into a TelegramService line for WhatsApp or
 * Instagram, the table that names failed media, and the check for unresolved reel links. Helpers
 * parse the JSON text of each case into an object and build the expected line with its network and
 * kind set, with a lambda filling any further fields. Each case pairs content with an optional
 * line, where nullopt means the content is no service line at all.
 */
#include "data/content/instagram.h"
#include "data/content/whatsapp.h"
#include "platform/json/json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Kind = TelegramServiceKind;

namespace {

// A parse failure is reported but the test goes on with an empty object, so one bad case text does
// not stop the table.
boost::json::object content(const char* text) {
    auto parsed = json::parseObject(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(boost::json::object());
}

// Fields the lambda leaves alone keep TelegramService's defaults, so a case names only what
// differs from them.
TelegramService line(ChatNetwork network, Kind kind, std::function<void(TelegramService&)> more = {}) {
    TelegramService s;
    s.kind = kind;
    s.network = network;
    if (more) more(s);
    return s;
}

TelegramService wa(Kind kind, std::function<void(TelegramService&)> more = {}) {
    return line(ChatNetwork::whatsapp, kind, std::move(more));
}

TelegramService ig(Kind kind, std::function<void(TelegramService&)> more = {}) {
    return line(ChatNetwork::instagram, kind, std::move(more));
}

}  // namespace

TEST(WhatsAppServiceLines, ReadsEachKindOfLine) {
    struct Case {
        const char* content;
        bool isDirect;
        std::optional<TelegramService> line;
    };
    // When the service member is an object, its kind text picks the Kind: view_once_sent is
    // viewOnce marked outgoing, and an unknown or absent kind is unsupported. Album counts are
    // kept only when they are whole numbers above 0 that fit, so 99999999999 is dropped while 2
    // videos stay. An event is canceled only by a boolean true.
    const Case cases[] = {
        {R"({"com.ravlen.wa_service":{"kind":"view_once"}})", true, wa(Kind::viewOnce)},
        {R"({"com.ravlen.wa_service":{"kind":"view_once_sent"}})", true,
         wa(Kind::viewOnce, [](auto& s) { s.outgoing = true; })},
        {R"({"com.ravlen.wa_service":{"kind":"otp"}})", true, wa(Kind::otp)},
        {R"({"com.ravlen.wa_service":{"kind":"pinned"}})", true, wa(Kind::pinned)},
        {R"({"com.ravlen.wa_service":{"kind":"unpinned"}})", true, wa(Kind::unpinned)},
        {R"({"com.ravlen.wa_service":{"kind":"kept"}})", true, wa(Kind::kept)},
        {R"({"com.ravlen.wa_service":{"kind":"unkept"}})", true, wa(Kind::unkept)},
        {R"({"com.ravlen.wa_service":{"kind":"live_location"}})", true, wa(Kind::liveLocation)},
        {R"({"com.ravlen.wa_service":{"kind":"history_sent"}})", true, wa(Kind::historySent)},
        {R"({"com.ravlen.wa_service":{"kind":"album","images":3,"videos":-1}})", true,
         wa(Kind::album, [](auto& s) { s.imageCount = 3; })},
        // Counts must be whole numbers above 0.
        {R"({"com.ravlen.wa_service":{"kind":"album","images":2.0,"videos":"4"}})", true, wa(Kind::album)},
        {R"({"com.ravlen.wa_service":{"kind":"album","images":99999999999,"videos":2}})", true,
         wa(Kind::album, [](auto& s) { s.videoCount = 2; })},
        {R"({"com.ravlen.wa_service":{"kind":"media_failed","caption":"hi","media":"voice message"}})", true,
         wa(Kind::mediaFailed,
            [](auto& s) {
                // A text caption becomes the line's text, and the media description goes through
                // failedMedia, so "voice message" gives voice while "gif" gives none.
                s.text = u"hi"_s;
                s.media = TelegramMedia::voice;
            })},
        {R"({"com.ravlen.wa_service":{"kind":"media_failed","caption":5,"media":"gif"}})", true, wa(Kind::mediaFailed)},
        {R"({"com.ravlen.wa_service":{"kind":"event","name":"Party"}})", true,
         wa(Kind::event, [](auto& s) { s.text = u"Party"_s; })},
        {R"({"com.ravlen.wa_service":{"kind":"event","name":"Party","canceled":true}})", true,
         wa(Kind::eventCanceled, [](auto& s) { s.text = u"Party"_s; })},
        {R"({"com.ravlen.wa_service":{"kind":"event","canceled":"true"}})", true, wa(Kind::event)},
        {R"({"com.ravlen.wa_service":{"kind":"sticker_pack"}})", true, wa(Kind::unsupported)},
        {R"({"com.ravlen.wa_service":{}})", true, wa(Kind::unsupported)},
        // The maker's member alone decides when present.
        {R"({"com.ravlen.wa_service":{"kind":"otp"},"fi.mau.whatsapp.poll":{"question":"Q"}})", true, wa(Kind::otp)},
        {R"({"com.ravlen.wa_service":"otp","fi.mau.whatsapp.poll":{"question":"Q"}})", true,
         wa(Kind::poll, [](auto& s) { s.text = u"Q"_s; })},

        {R"({"com.beeper.action_message":{"type":"call","call_type":"video"}})", true,
         wa(Kind::call, [](auto& s) { s.video = true; })},
        {R"({"com.beeper.action_message":{"type":"call","call_type":"voice"}})", true, wa(Kind::call)},
        // A group call is a video chat even when it is a voice call.
        {R"({"com.beeper.action_message":{"type":"call","call_type":"voice"}})", false, wa(Kind::videoChat)},
        {R"({"com.beeper.action_message":{"type":"disappearing_timer","timer":604800000}})", true,
         wa(Kind::autoDelete, [](auto& s) { s.duration = 604800000ms; })},
        {R"({"com.beeper.action_message":{"type":"disappearing_timer","timer":1500.6}})", true,
         wa(Kind::autoDelete, [](auto& s) { s.duration = 1501ms; })},
        {R"({"com.beeper.action_message":{"type":"disappearing_timer","timer":0}})", true, wa(Kind::autoDelete)},
        {R"({"com.beeper.action_message":{"type":"disappearing_timer","timer":1e300}})", true, wa(Kind::autoDelete)},
        {R"({"com.beeper.action_message":{"type":"disappearing_timer"}})", true, wa(Kind::autoDelete)},
        {R"({"com.beeper.action_message":{"type":"other"},"fi.mau.whatsapp.invite":{}})", true, wa(Kind::invite)},

        {R"({"fi.mau.whatsapp.undecryptable":true})", true, wa(Kind::undecryptable)},
        {R"({"fi.mau.whatsapp.undecryptable":"true"})", true, std::nullopt},
        {R"({"fi.mau.whatsapp.failed_media":null})", true, wa(Kind::mediaFailed)},
        {R"({"fi.mau.whatsapp.poll":{"question":"Lunch?","name":"Old"}})", true,
         wa(Kind::poll, [](auto& s) { s.text = u"Lunch?"_s; })},
        {R"({"fi.mau.whatsapp.poll":{"name":"Old"}})", true, wa(Kind::poll, [](auto& s) { s.text = u"Old"_s; })},
        {R"({"fi.mau.whatsapp.poll":{"question":7,"name":"Old"}})", true, wa(Kind::poll)},
        {R"({"fi.mau.whatsapp.poll":"Lunch?"})", true, std::nullopt},
        {R"({"fi.mau.whatsapp.invite":false})", true, wa(Kind::invite)},
        {R"({"fi.mau.whatsapp.unsupported_message_data":{}})", true, wa(Kind::unsupported)},
        {R"({"fi.mau.whatsapp.business_message_type":1})", true, wa(Kind::unsupported)},
        {R"({"msgtype":"m.text","body":"hello"})", true, std::nullopt},
    };
    // Each content is read with its isDirect flag, which only the call cases show mattering: a
    // group call becomes videoChat. Timers are milliseconds rounded to whole ones, so 1500.6 gives
    // 1501; 0, 1e300 or a missing timer leave no duration. A service member that is not an object
    // is passed over so the other members decide. Bare members count by presence, except
    // undecryptable, which needs a boolean true. A poll's name stands in only when its question is
    // absent.
    for (const auto& c : cases)
        EXPECT_EQ(whatsapp::whatsappServiceOf(content(c.content), c.isDirect), c.line) << c.content;
}

TEST(WhatsAppServiceLines, NamesFailedMedia) {
    struct Case {
        const char* description;
        std::optional<TelegramMedia> media;
    };
    // failedMedia needs an exact lowercase description: sticker counts as a photo and audio
    // attachment as voice, while "Photo", "gif" and the empty text give nothing.
    const Case cases[] = {
        {"photo", TelegramMedia::photo},
        {"sticker", TelegramMedia::photo},
        {"video attachment", TelegramMedia::video},
        {"video message", TelegramMedia::video},
        {"audio attachment", TelegramMedia::voice},
        {"voice message", TelegramMedia::voice},
        {"file attachment", TelegramMedia::file},
        {"gif", std::nullopt},
        {"Photo", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(whatsapp::failedMedia(QString::fromUtf8(c.description)), c.media) << c.description;
}

TEST(InstagramServiceLines, ReadsEachKindOfLine) {
    struct Case {
        const char* content;
        std::optional<TelegramService> line;
    };
    // Instagram media "image" and "video" map to photo and video, and any other text is dropped. A
    // failed media line keeps only its caption, and a call ignores the video flag. A non-text kind
    // is unsupported, while a non-object member or the WhatsApp member gives no line.
    const Case cases[] = {
        {R"({"com.ravlen.ig_service":{"kind":"view_once","media":"image"}})",
         ig(Kind::viewOnce, [](auto& s) { s.media = TelegramMedia::photo; })},
        {R"({"com.ravlen.ig_service":{"kind":"view_once_sent","media":"video"}})", ig(Kind::viewOnce,
                                                                                      [](auto& s) {
                                                                                          // view_once_sent marks the line outgoing as well as
                                                                                          // carrying its media.
                                                                                          s.media =
                                                                                              TelegramMedia::video;
                                                                                          s.outgoing = true;
                                                                                      })},
        {R"({"com.ravlen.ig_service":{"kind":"view_once","media":"gif"}})", ig(Kind::viewOnce)},
        {R"({"com.ravlen.ig_service":{"kind":"media_failed","media":"video","caption":"look"}})",
         ig(Kind::mediaFailed, [](auto& s) { s.text = u"look"_s; })},
        {R"({"com.ravlen.ig_service":{"kind":"call","video":true}})", ig(Kind::call)},
        {R"({"com.ravlen.ig_service":{"kind":5}})", ig(Kind::unsupported)},
        {R"({"com.ravlen.ig_service":["view_once"]})", std::nullopt},
        {R"({"com.ravlen.wa_service":{"kind":"view_once"}})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(instagram::instagramServiceOf(content(c.content)), c.line) << c.content;
}

TEST(InstagramReels, RecognisesUnresolvedReelLinks) {
    struct Case {
        const char* url;
        bool reel;
    };
    const Case cases[] = {
        {"https://www.instagram.com/reel/C1a_b-2/", true},
        {"https://instagram.com/reels/abc?igsh=xyz", true},
        {"https://www.instagram.com/reel/a", true},
        {"https://www.instagram.com/p/C1ab/", false},
        {"https://www.instagram.com/reel/", false},
        {"https://www.instagram.com/reel//x", false},
        {"https://www.instagram.com/reel/\u00e9x", false},  // the id is ASCII only
        {"http://www.instagram.com/reel/abc", false},
        {"https://m.instagram.com/reel/abc", false},
        {"https://wwwXinstagram.com/reel/abc", false},  // the dots are dots
        {"https://instagram.com.evil.test/reel/abc", false},
        {" https://www.instagram.com/reel/abc", false},  // from the first character
        {"see https://www.instagram.com/reel/abc", false},
    };
    for (const auto& c : cases) {
        boost::json::object o;
        // Only the external_url inside the unresolved_media member is looked at.
        o["com.beeper.unresolved_media"] = boost::json::object{{"external_url", c.url}};
        EXPECT_EQ(instagram::unresolvedReelOf(o), c.reel) << c.url;
    }
    // The same link outside that member, a non-text external_url, or a member that is a plain
    // string all give false.
    EXPECT_FALSE(instagram::unresolvedReelOf(content(R"({"external_url":"https://www.instagram.com/reel/abc"})")));
    EXPECT_FALSE(instagram::unresolvedReelOf(content(R"({"com.beeper.unresolved_media":{"external_url":5}})")));
    EXPECT_FALSE(instagram::unresolvedReelOf(
        content(R"({"com.beeper.unresolved_media":"https://www.instagram.com/reel/abc"})")));
}
