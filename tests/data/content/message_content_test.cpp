/*
 * Table-driven GoogleTest cases check how the message-content helpers read Matrix event JSON. They
 * cover the message kind from event type, content and the room's bridges; the shown body and
 * reply-stripped text; captions and HTML; forward headers and forward marks; album marks; web
 * GIFs; sticker references; announcement text; call invitations; and small name and type helpers.
 * Each case parses a JSON fixture through obj, runs one helper, compares the result with the
 * expected value and streams the fixture into the failure message. GIF tests run under
 * WithGifHosts, which installs a deployment listing the test media host and restores the saved one
 * afterwards.
 */
#include "data/content/message_content.h"

#include "data/model/deployment.h"
#include "data/text/spoiler_text.h"

#include "platform/json/json.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Qt::StringLiterals;
namespace bj = boost::json;
using namespace message_content;

namespace {

// A parse failure is recorded as a non-fatal test failure, and the test goes on with an empty
// object, so one bad row does not abort the remaining rows of a table.
bj::object obj(const char* text) {
    auto o = json::parseObject(std::string_view(text));
    if (!o) ADD_FAILURE() << "bad fixture: " << text;
    return o.value_or(bj::object());
}

// Fixtures and expected strings are UTF-8 literals. Non-ASCII text, such as names with ß or the
// mask characters, must be converted with fromUtf8 so that it compares equal.
QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Both the fixture that installs the accepted host and the code that builds GIF URLs read the host
// from here, so they always agree.
const char* gifMediaHost() {
    return "media.gifs.test";
}

// GIF media is accepted only from the deployment's hosts.
class WithGifHosts : public ::testing::Test {
protected:
    // Starts from the saved deployment and replaces only the GIF host list, so every other
    // deployment setting keeps its value while the test runs.
    void SetUp() override {
        auto values = saved_;
        values.gifMediaHosts = {QString::fromLatin1(gifMediaHost())};
        deployment::install(values);
    }
    // The installed deployment is process-wide state, so reinstalling the saved copy keeps this
    // test's host list out of later tests.
    void TearDown() override { deployment::install(saved_); }

private:
    // Initialised when the fixture object is constructed, which happens before SetUp installs the
    // test values, so it holds the deployment that was current before this test.
    Deployment saved_ = deployment::current();
};

// A valid web GIF content with the given extra members of the GIF object.
std::string gifContent(const std::string& extra = {}) {
    // The width 320.4 and the string height are deliberate: WebGifReadingRules expects the width
    // read as 320 and the height read as absent, while the GIF stays valid. extra is spliced in
    // after the mp4 object and before the GIF object's closing brace, so it must begin with a
    // comma.
    const std::string host = gifMediaHost();
    return R"({"msgtype":"m.text","body":"x","com.ravlen.gif":{"v":1,"provider":"klipy","id":"7","slug":"cat",)"
           R"("mp4":{"url":"https://)" +
           host + R"(/a.mp4","w":320.4,"h":"tall"})" + extra + "}}";
}

}  // namespace

// Each of the two bridged values sets a single one of BridgedTo's three positional flags. The rows
// show that tg_service counts only with the telegram value, ig_service only with the instagram
// value, and that bridge GIF marks need a bridged room.
TEST(MessageKind, FromTypeContentAndBridges) {
    const BridgedTo none{};
    const BridgedTo telegram{false, true, false};
    const BridgedTo instagram{true, false, false};
    struct Case {
        const char* type;
        const char* content;
        BridgedTo bridged;
        MessageKind kind;
    };
    // An m.call.invite without conf_id is classed as a service event, while one with conf_id falls
    // to other. An msgtype that is not a string is treated as missing, which defaults to text.
    const Case cases[] = {
        {"m.room.encrypted", "{}", none, MessageKind::encrypted},
        {"m.sticker", R"({"body":"s"})", none, MessageKind::sticker},
        {"m.call.invite", "{}", none, MessageKind::telegramService},
        {"m.call.invite", R"({"conf_id":"c"})", none, MessageKind::other},
        {"m.reaction", "{}", none, MessageKind::other},
        {"m.room.message", R"({"body":"hi"})", none, MessageKind::text},              // no msgtype reads as m.text
        {"m.room.message", R"({"msgtype":5,"body":"hi"})", none, MessageKind::text},  // wrong type is absent
        {"m.room.message", R"({"msgtype":"m.emote"})", none, MessageKind::text},
        {"m.room.message", R"({"msgtype":"m.notice"})", none, MessageKind::text},
        {"m.room.message", R"({"msgtype":"m.image"})", none, MessageKind::image},
        {"m.room.message", R"({"msgtype":"m.audio"})", none, MessageKind::audio},
        {"m.room.message", R"({"msgtype":"m.audio","org.matrix.msc3245.voice":{}})", none, MessageKind::voice},
        {"m.room.message", R"({"msgtype":"m.audio","org.matrix.msc2516.voice":{}})", none, MessageKind::voice},
        {"m.room.message", R"({"msgtype":"m.location"})", none, MessageKind::location},
        {"m.room.message", R"({"msgtype":"m.file"})", none, MessageKind::file},
        {"m.room.message", R"({"msgtype":"m.poll"})", none, MessageKind::other},
        {"m.room.message", R"({"msgtype":"m.video"})", none, MessageKind::video},
        {"m.room.message", R"({"msgtype":"m.video","info":{"fi.mau.telegram.round_message":true}})", none,
         MessageKind::roundVideo},
        {"m.room.message", R"({"msgtype":"m.video","info":{"fi.mau.telegram.round_message":true}})", telegram,
         MessageKind::roundVideo},
        // GIF marks of the bridges count only in bridged rooms.
        {"m.room.message", R"({"msgtype":"m.video","info":{"fi.mau.gif":true}})", none, MessageKind::video},
        {"m.room.message", R"({"msgtype":"m.video","info":{"fi.mau.gif":true}})", instagram, MessageKind::gif},
        {"m.room.message", R"({"msgtype":"m.video","info":{"fi.mau.telegram.animated_sticker":true}})", telegram,
         MessageKind::gif},
        {"m.room.message", R"({"msgtype":"m.video","info":{"fi.mau.gif":"true"}})", telegram, MessageKind::video},
        // A service event counts only in a room of its own bridge.
        {"m.room.message", R"({"msgtype":"m.notice","com.ravlen.tg_service":{}})", telegram,
         MessageKind::telegramService},
        {"m.room.message", R"({"msgtype":"m.notice","com.ravlen.tg_service":{}})", instagram, MessageKind::text},
        {"m.room.message", R"({"msgtype":"m.notice","com.ravlen.ig_service":{"kind":"view_once"}})", instagram,
         MessageKind::telegramService},
    };
    // The rows carry no names, so the type and content are streamed into the failure message to
    // identify a failing row.
    for (const auto& c : cases)
        EXPECT_EQ(messageKindOf(q(c.type), obj(c.content), c.bridged), c.kind) << c.type << " " << c.content;
}

// A text message carrying a valid GIF object is promoted to the gif kind. The second fixture has
// version 2 and no mp4, so it is not a valid GIF and the message keeps its msgtype kind of text.
// The first case also depends on the host installed by the fixture.
TEST_F(WithGifHosts, KindIsGifOnlyForAValidGif) {
    EXPECT_EQ(messageKindOf(u"m.room.message"_s, obj(gifContent().c_str()), {}), MessageKind::gif);
    const std::string badGif =
        R"({"msgtype":"m.text","body":"x","com.ravlen.gif":{"v":2,"provider":"klipy","id":"7","slug":"cat"}})";
    EXPECT_EQ(messageKindOf(u"m.room.message"_s, obj(badGif.c_str()), {}), MessageKind::text);
}

// The loop walks the enum values from 0 up to telegramService. It therefore relies on
// telegramService being the last enumerator and on the values being contiguous, so that every kind
// is checked against the set above.
TEST(MessageKind, FileKinds) {
    const QSet<MessageKind> withFile{MessageKind::image, MessageKind::file,      MessageKind::voice,
                                     MessageKind::audio, MessageKind::sticker,   MessageKind::gif,
                                     MessageKind::video, MessageKind::roundVideo};
    for (int k = 0; k <= int(MessageKind::telegramService); ++k)
        EXPECT_EQ(kindHasFile(MessageKind(k)), withFile.contains(MessageKind(k))) << k;
}

// textWithoutReply strips a quote only when an m.in_reply_to relation holds a string event_id and
// the body opens with quote lines whose header has text after the sender. The quote may end with a
// blank line in either \n or \r\n form. An empty or non-string body falls back to a fixed message
// naming the event type. A contact object replaces the body with the name and the phone number
// prefixed with a plus sign.
TEST(MessageBody, BodiesAndReplyQuotes) {
    const char* reply = R"("m.relates_to":{"m.in_reply_to":{"event_id":"$e"}})";
    struct Case {
        std::string content;
        const char* body;
        const char* withoutReply;
    };
    const Case cases[] = {
        {R"({"body":"hello"})", "hello", "hello"},
        {R"({"body":""})", "Unknown message format of type \"m.room.message\"",
         "Unknown message format of type \"m.room.message\""},
        {R"({"body":7})", "Unknown message format of type \"m.room.message\"",
         "Unknown message format of type \"m.room.message\""},
        {std::string(R"({"body":"> <@a:s> hi\n> more\n\nanswer",)") + reply + "}", "> <@a:s> hi\n> more\n\nanswer",
         "answer"},
        {std::string(R"({"body":"> * <@a:s> waves\r\n\r\nanswer",)") + reply + "}", "> * <@a:s> waves\r\n\r\nanswer",
         "answer"},
        // Without the reply relation a quoted start stays.
        {R"({"body":"> <@a:s> hi\n\nanswer"})", "> <@a:s> hi\n\nanswer", "> <@a:s> hi\n\nanswer"},
        {R"({"body":"> <@a:s> hi\n\nanswer","m.relates_to":{"m.in_reply_to":{"event_id":3}}})", "> <@a:s> hi\n\nanswer",
         "> <@a:s> hi\n\nanswer"},
        // A quote header with nothing after the sender is not a reply quote.
        {std::string(R"({"body":"> <@a:s>\n\nanswer",)") + reply + "}", "> <@a:s>\n\nanswer", "> <@a:s>\n\nanswer"},
        // A shared contact stands as its name and phone.
        {R"({"body":"x","com.ravlen.contact":{"first_name":"Ann","phone":"79991234567"}})", "Ann\n+79991234567",
         "Ann\n+79991234567"},
    };
    // Both helpers read the same parsed content, so each row states the full body and the
    // reply-stripped text side by side.
    for (const auto& c : cases) {
        const auto content = obj(c.content.c_str());
        EXPECT_EQ(messageBody(u"m.room.message"_s, content), q(c.body)) << c.content;
        EXPECT_EQ(textWithoutReply(u"m.room.message"_s, content), q(c.withoutReply)) << c.content;
    }
}

// A caption appears only for media whose filename differs from the body. captionHtmlOf also needs
// the exact custom HTML format and a non-blank formatted_body. formattedHtmlOf returns HTML for
// text and notice messages but not for emotes or images. It treats a different format name or
// whitespace-only HTML as absent, and it yields nothing when a contact object is present.
TEST(MessageBody, CaptionsAndHtml) {
    struct Case {
        const char* content;
        const char* caption;
        std::optional<const char*> html;
        std::optional<const char*> captionHtml;
    };
    const Case cases[] = {
        {R"({"msgtype":"m.image","body":"a.png","filename":"a.png"})", "", {}, {}},
        {R"({"msgtype":"m.image","body":"look"})", "", {}, {}},  // no file name, no caption
        {R"({"msgtype":"m.image","body":"look","filename":"a.png","format":"org.matrix.custom.html",)"
         R"("formatted_body":"<b>look</b>"})",
         "look",
         {},
         "<b>look</b>"},
        {R"({"msgtype":"m.image","body":"look","filename":"a.png","format":"org.matrix.custom.html",)"
         R"("formatted_body":"  "})",
         "look",
         {},
         {}},
        {R"({"body":"hi","format":"org.matrix.custom.html","formatted_body":"<i>hi</i>"})", "", "<i>hi</i>", {}},
        {R"({"msgtype":"m.notice","body":"hi","format":"org.matrix.custom.html","formatted_body":"<i>hi</i>"})",
         "",
         "<i>hi</i>",
         {}},
        {R"({"msgtype":"m.emote","body":"hi","format":"org.matrix.custom.html","formatted_body":"<i>hi</i>"})",
         "",
         {},
         {}},
        {R"({"body":"hi","format":"html","formatted_body":"<i>hi</i>"})", "", {}, {}},
        {R"({"body":"hi","format":"org.matrix.custom.html","formatted_body":" \n"})", "", {}, {}},
        {R"({"body":"Ann","format":"org.matrix.custom.html","formatted_body":"<b>Ann</b>",)"
         R"("com.ravlen.contact":{"first_name":"Ann","phone":"123"}})",
         "",
         {},
         {}},
    };
    for (const auto& c : cases) {
        const auto content = obj(c.content);
        EXPECT_EQ(captionOf(content), q(c.caption)) << c.content;
        // The optional char pointer is turned into an optional QString only when set, so absent
        // HTML and empty HTML stay distinguishable in the comparison.
        EXPECT_EQ(formattedHtmlOf(content), c.html ? std::optional(q(*c.html)) : std::nullopt) << c.content;
        EXPECT_EQ(captionHtmlOf(content), c.captionHtml ? std::optional(q(*c.captionHtml)) : std::nullopt) << c.content;
    }
}

// Each row builds an HTML text message from a bridge forward header and checks splitForward,
// forwardOf and unforwarded together. The sender comes from a matrix.to permalink (a user id, or a
// room id with its query dropped), a strong element or plain text, with entities decoded. Anything
// after the name other than a closing blockquote at the very end rejects the forward. The new body
// keeps the lines after the header with quote markers removed and trailing spaces trimmed, so ">
// hi\n>\n> there  " becomes "hi\n\nthere".
TEST(Forwards, BridgeHeaders) {
    struct Case {
        const char* name;
        const char* html;
        const char* body;
        std::optional<ForwardedFrom> from;
        // The defaults let rows that expect no forward leave out the forwarded body and HTML.
        const char* forwardedBody = "";
        std::optional<const char*> forwardedHtml = {};
    };
    const Case cases[] = {
        {"permalink to a user",
         R"(Forwarded message from <a href=\"https://matrix.to/#/%40bob%3As\">Bob &amp; Co</a><br><blockquote data-telegram-forward><b>hi</b></blockquote>)",
         "Forwarded message from Bob & Co\n> hi\n>\n> there  ", ForwardedFrom{u"Bob & Co"_s, u"@bob:s"_s, std::nullopt},
         "hi\n\nthere", "<b>hi</b>"},
        {"permalink to a chat drops the query",
         R"(Forwarded message from <a href=\"https://matrix.to/#/!room:s?via=s\">News</a>)",
         "Forwarded message from News\n\n> text", ForwardedFrom{u"News"_s, std::nullopt, u"!room:s"_s}, "text"},
        {"strong name",
         R"(Forwarded message from <strong>&lt;Ann&gt;</strong><br><blockquote data-telegram-forward> </blockquote>)",
         "Forwarded message from <Ann>\n> a\nplain", ForwardedFrom{u"<Ann>"_s, std::nullopt, std::nullopt}, "a\nplain"},
        {"plain name", R"(Forwarded message from Carl &#39;C&#39;<br><blockquote data-telegram-forward>x</blockquote>)",
         "Forwarded message from Carl\n> x", ForwardedFrom{u"Carl 'C'"_s, std::nullopt, std::nullopt}, "x", "x"},
        {"blockquote not closed at the end",
         R"(Forwarded message from <strong>Ann</strong><br><blockquote data-telegram-forward>x</blockquote> )",
         "Forwarded message from Ann\n> x", std::nullopt},
        {"something else after the name", R"(Forwarded message from <strong>Ann</strong> hi)",
         "Forwarded message from Ann\n> x", std::nullopt},
        {"empty name", R"(Forwarded message from <strong> </strong>)", "Forwarded message from \n> x", std::nullopt},
        {"plain body without the header", R"(Forwarded message from <strong>Ann</strong>)", "Ann said", std::nullopt},
        // The lazy name stops at the first anchor end, and never crosses a line end.
        {"name across a carriage return", "Forwarded message from <strong>A\\rB</strong>", "Forwarded message from AB",
         ForwardedFrom{u"<strong>A\rB</strong>"_s, std::nullopt, std::nullopt}},
        {"name across a line separator", "Forwarded message from <strong>A\\u2028B</strong>",
         "Forwarded message from AB", ForwardedFrom{u"<strong>A\u2028B</strong>"_s, std::nullopt, std::nullopt}},
        {"name with a tab stays a strong name", "Forwarded message from <strong>A\\tB</strong>",
         "Forwarded message from AB", ForwardedFrom{u"A\tB"_s, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        const std::string text =
            std::string(R"({"msgtype":"m.text","format":"org.matrix.custom.html","formatted_body":")") + c.html +
            R"(","body":)" + json::write(json::toValue(q(c.body))) + "}";
        const auto content = obj(text.c_str());
        const auto split = splitForward(content);
        // This is a fatal assertion: on a mismatch the test returns before the dereferences of
        // split and c.from below, which assume both are set.
        ASSERT_EQ(split.has_value(), c.from.has_value()) << c.name;
        EXPECT_EQ(forwardOf(content), c.from) << c.name;
        if (!split) {
            // Content without a recognised header must come back from unforwarded unchanged.
            EXPECT_EQ(unforwarded(content), content) << c.name;
            continue;
        }
        EXPECT_EQ(split->from, *c.from) << c.name;
        EXPECT_EQ(json::readString(split->content, "body").value, q(c.forwardedBody)) << c.name;
        EXPECT_EQ(json::readString(split->content, "formatted_body").value,
                  c.forwardedHtml ? std::optional(q(*c.forwardedHtml)) : std::nullopt)
            << c.name;
        // When the blockquote HTML is blank, format is removed together with formatted_body, so no
        // format key is left without a body.
        EXPECT_EQ(split->content.contains("format"), c.forwardedHtml.has_value()) << c.name;
        // unforwarded must produce exactly the content that splitForward returned, so both paths
        // strip the header in the same way.
        EXPECT_EQ(unforwarded(content), split->content) << c.name;
    }
}

// The shown body and HTML come from the forwarded part, not from the header text. A forwarded file
// with no quoted text takes its filename as its body.
TEST(Forwards, ShownContentIsTheForwardedOne) {
    const auto content = obj(
        R"({"msgtype":"m.text","body":"Forwarded message from Ann\n> hi","format":"org.matrix.custom.html",)"
        R"("formatted_body":"Forwarded message from <strong>Ann</strong><br><blockquote data-telegram-forward><i>hi</i></blockquote>"})");
    EXPECT_EQ(messageBody(u"m.room.message"_s, content), u"hi"_s);
    EXPECT_EQ(formattedHtmlOf(content), u"<i>hi</i>"_s);

    // A forwarded file without text takes its file name as body.
    const auto file = obj(
        R"({"msgtype":"m.file","filename":"a.pdf","body":"Forwarded message from Ann","format":"org.matrix.custom.html",)"
        R"("formatted_body":"Forwarded message from <strong>Ann</strong>"})");
    EXPECT_EQ(messageBody(u"m.room.message"_s, file), u"a.pdf"_s);
}

// The own forward mark is read with its name trimmed. A user id without the leading @ is dropped,
// and a blank name or a mark that is not an object yields no forward. forwardContent adds a mark
// naming the given sender, unless the content is already a forward.
TEST(Forwards, OwnMarkAndForwardedCopies) {
    struct Case {
        const char* content;
        std::optional<ForwardedFrom> from;
    };
    const Case cases[] = {
        {R"({"body":"x","com.ravlen.forward":{"name":" Ann ","user_id":"@ann:s"}})",
         ForwardedFrom{u"Ann"_s, u"@ann:s"_s, std::nullopt}},
        {R"({"body":"x","com.ravlen.forward":{"name":"Ann","user_id":"ann"}})",
         ForwardedFrom{u"Ann"_s, std::nullopt, std::nullopt}},
        {R"({"body":"x","com.ravlen.forward":{"name":"  "}})", std::nullopt},
        {R"({"body":"x","com.ravlen.forward":"Ann"})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(forwardOf(obj(c.content)), c.from) << c.content;

    // A plain message becomes a forward of its sender.
    const auto copy = forwardContent(obj(R"({"msgtype":"m.text","body":"hi"})"), u"@bob:s"_s, u"Bob"_s);
    EXPECT_EQ(copy, obj(R"({"msgtype":"m.text","body":"hi","com.ravlen.forward":{"name":"Bob","user_id":"@bob:s"}})"));

    // A bridged forward keeps its first origin and is copied without the header.
    const auto bridged =
        obj(R"({"msgtype":"m.text","body":"Forwarded message from Ann\n> hi","format":"org.matrix.custom.html",)"
            R"("formatted_body":"Forwarded message from <a href=\"https://matrix.to/#/@ann:s\">Ann</a>"})");
    // The header names Ann through a permalink, so the copy credits Ann rather than the forwarding
    // user Bob. The formatted body and format are gone because the header had no quoted HTML.
    EXPECT_EQ(forwardContent(bridged, u"@bob:s"_s, u"Bob"_s),
              obj(R"({"msgtype":"m.text","body":"hi","com.ravlen.forward":{"name":"Ann","user_id":"@ann:s"}})"));

    // Forwarding a forward again keeps the first mark.
    EXPECT_EQ(forwardContent(copy, u"@carl:s"_s, u"Carl"_s), copy);
}

// An album mark needs a non-empty id, an integer index and an integer count. Unless count is 0,
// count must lie within 2..10 and index within [0, count). Index 3 with count 3 is out of range,
// counts of 1 and 11 fall outside the bounds, and 1.0 is rejected because a real number is not
// read as an integer.
TEST(Albums, MarksAndLimits) {
    struct Case {
        const char* album;
        std::optional<AlbumMark> mark;
    };
    // An id of 65 characters, which the last row expects to be rejected.
    const QString id65(65, u'a');
    const std::string long65 = R"({"id":")" + id65.toStdString() + R"(","index":0,"count":2})";
    const Case cases[] = {
        {R"({"id":"a1","index":1,"count":3})", AlbumMark{u"a1"_s, 1, 3}},
        {R"({"id":"a1","index":9,"count":10})", AlbumMark{u"a1"_s, 9, 10}},
        {R"({"id":"a1","index":5,"count":0})", AlbumMark{u"a1"_s, 5, 0}},  // count 0 skips the checks
        {R"({"id":"a1","index":0,"count":1})", std::nullopt},
        {R"({"id":"a1","index":0,"count":11})", std::nullopt},
        {R"({"id":"a1","index":3,"count":3})", std::nullopt},
        {R"({"id":"a1","index":-1,"count":3})", std::nullopt},
        {R"({"id":"a1","index":1.0,"count":3})", std::nullopt},
        {R"({"id":"","index":0,"count":2})", std::nullopt},
        {long65.c_str(), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string content = std::string(R"({"com.ravlen.album":)") + c.album + "}";
        EXPECT_EQ(albumOf(obj(content.c_str())), c.mark) << c.album;
    }
    // Writing a mark with albumContent and reading it back with albumOf yields the same id, index
    // and count.
    const AlbumMark mark{u"abc"_s, 2, 4};
    EXPECT_EQ(albumOf(albumContent(mark)), mark);
}

// Every URL in the GIF must be https on the deployment's host. A webp on another host, an http
// still image or a still given as a bare string rejects the whole GIF. So do a missing mp4, a
// provider other than the expected one and a missing id.
TEST_F(WithGifHosts, WebGifReadingRules) {
    const std::string host = gifMediaHost();
    const std::string other = R"(,"webp":{"url":"https://elsewhere.example/a.webp"})";
    struct Case {
        std::string content;
        bool valid;
    };
    const Case cases[] = {
        {gifContent(), true},
        {gifContent(R"(,"webp":{"url":"https://)" + host + R"(/a.webp"},"title":"Cat")"), true},
        {gifContent(other), false},  // another host spoils the whole GIF
        {gifContent(R"(,"still":{"url":"http://)" + host + R"(/a.jpg"})"), false},
        {gifContent(R"(,"still":"https://x")"), false},
        {R"({"com.ravlen.gif":{"v":1,"provider":"klipy","id":"7","slug":"cat"}})", false},
        {R"({"com.ravlen.gif":{"v":1,"provider":"other","id":"7","slug":"cat","mp4":{"url":"https://)" + host +
             R"(/a.mp4"}}})",
         false},
        {R"({"com.ravlen.gif":{"v":1,"provider":"klipy","slug":"cat","mp4":{"url":"https://)" + host + R"(/a.mp4"}}})",
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(webGifOf(obj(c.content.c_str())).has_value(), c.valid) << c.content;

    // The width 320.4 is read as the whole number 320, the string height as absent, the absent
    // title as an empty QString and the absent webp as unset.
    const auto gif = webGifOf(obj(gifContent().c_str()));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->title, QString());
    EXPECT_EQ(gif->mp4.w, 320);
    EXPECT_EQ(gif->mp4.h, std::nullopt);  // not a number
    EXPECT_FALSE(gif->webp);

    // What is written reads back the same.
    bj::object content;
    // Placing webGifContent under the GIF key and reading it again must reproduce the parsed
    // value, including the truncated width and the absent height.
    content["com.ravlen.gif"] = webGifContent(*gif);
    EXPECT_EQ(webGifOf(content), gif);
}

// An own sticker reference needs a non-empty id and a pack that passes a pattern anchored at the
// very end, so a trailing newline fails. When the own key is present it alone decides, even if it
// is invalid. Otherwise a bridged sticker counts only for the telegram network with an https
// addstickers pack URL. The pack name is taken from the URL's last segment and the document id is
// converted to a unique id.
TEST(Stickers, References) {
    struct Case {
        const char* content;
        std::optional<StickerRef> ref;
    };
    const char* bridged =
        R"("info":{"fi.mau.bridged_sticker":{"network":"telegram","pack_url":"https://t.me/addstickers/Cats_1","id":"1"}})";
    const std::string withBadOwn =
        std::string(R"({"com.ravlen.sticker":{"pack":"bad pack","id":"s"},)") + bridged + "}";
    const std::string onlyBridged = std::string("{") + bridged + "}";
    const Case cases[] = {
        {R"({"com.ravlen.sticker":{"v":1,"pack":"cats","id":"s1","kind":"static"}})", StickerRef{u"cats"_s, u"s1"_s}},
        {R"({"com.ravlen.sticker":{"pack":"cats\n","id":"s1"}})", std::nullopt},  // "$" is the very end
        {R"({"com.ravlen.sticker":{"pack":"cats","id":""}})", std::nullopt},
        {withBadOwn.c_str(), std::nullopt},  // our own key hides the bridged form
        {onlyBridged.c_str(), StickerRef{u"Cats_1"_s, u"AgADAQAH"_s}},
        {R"({"info":{"fi.mau.bridged_sticker":{"network":"whatsapp","pack_url":"https://t.me/addstickers/C","id":"1"}}})",
         std::nullopt},
        {R"({"info":{"fi.mau.bridged_sticker":{"network":"telegram","pack_url":"http://t.me/addstickers/C","id":"1"}}})",
         std::nullopt},
        {R"({"info":{"fi.mau.bridged_sticker":{"network":"telegram","pack_url":"https://t.me/addstickers/C","id":"0"}}})",
         std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(stickerRefOf(obj(c.content)), c.ref) << c.content;

    Sticker sticker;
    sticker.pack = u"cats"_s;
    sticker.id = u"s1"_s;
    sticker.kind = StickerKind::animated;
    // The written reference holds the version, pack, id, kind name and the media URI passed as the
    // second argument under original.
    EXPECT_EQ(stickerRefContent(sticker, u"mxc://s/orig"_s),
              obj(R"({"v":1,"pack":"cats","id":"s1","kind":"animated","original":"mxc://s/orig"})"));
}

// Document ids are parsed as signed 64-bit decimals. Zero, including -0, values outside the 64-bit
// range, non-digits, a trailing newline and empty text give no id. 9223372036854775807 is the
// largest accepted value, and one more is rejected.
TEST(Stickers, TelegramUniqueIds) {
    struct Case {
        const char* documentId;
        std::optional<const char*> uniqueId;
    };
    const Case cases[] = {
        {"1", "AgADAQAH"},  // bytes 2, 0, 3, 1, 0, 7
        {"0", {}},
        {"-0", {}},
        {"-1", "AgAD__________8"},  // the document id in two's complement
        {"9223372036854775807", "AgAD_________38"},
        {"9223372036854775808", {}},  // beyond 64 bits
        {"123456789012345678901", {}},
        {"12a", {}},
        {"1\n", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(telegramStickerUniqueId(q(c.documentId)), c.uniqueId ? std::optional(q(*c.uniqueId)) : std::nullopt)
            << c.documentId;
}

// The text is chosen from the kind passed in, not recomputed from the content. Encrypted, location
// and service kinds announce nothing, and other falls back to the unknown-format message naming
// the event type. Stickers use their body or nothing, and media use their caption. For text, the
// reply quote is dropped and spoilers from the HTML are masked.
TEST(Announcements, TextPerKind) {
    struct Case {
        const char* type;
        const char* content;
        MessageKind kind;
        const char* text;
    };
    const Case cases[] = {
        {"m.room.message",
         R"({"body":"> <@a:s> q\n\nsee secret","m.relates_to":{"m.in_reply_to":{"event_id":"$e"}},)"
         R"("format":"org.matrix.custom.html","formatted_body":"see <span data-mx-spoiler>secret</span>"})",
         MessageKind::text, "see ⠿⠿⠿⠿⠿⠿"},
        {"m.room.message", R"({"body":"x"})", MessageKind::encrypted, ""},
        {"m.room.message", R"({"body":"x"})", MessageKind::location, ""},
        {"m.room.message", R"({"body":"x"})", MessageKind::telegramService, ""},
        {"m.poll.start", R"({})", MessageKind::other, "Unknown message format of type \"m.poll.start\""},
        {"m.sticker", R"({"body":"cat"})", MessageKind::sticker, "cat"},
        {"m.sticker", R"({})", MessageKind::sticker, ""},
        {"m.room.message", R"({"msgtype":"m.image","body":"look","filename":"a.png"})", MessageKind::image, "look"},
    };
    for (const auto& c : cases) {
        const QString text = announcedText(q(c.type), obj(c.content), c.kind);
        // The text row is compared with maskSpoilers itself, so the expected value follows that
        // function's mask; the row's own text field is not used.
        if (c.kind == MessageKind::text)
            EXPECT_EQ(text, spoiler_text::maskSpoilers(u"see secret"_s, u"see <span data-mx-spoiler>secret</span>"_s));
        else EXPECT_EQ(text, q(c.text)) << c.content;
    }
}

// Only a JSON boolean true marks a silent send; the string "true" or a missing key does not.
TEST(Announcements, SilentFlag) {
    EXPECT_TRUE(sentSilently(obj(R"({"com.ravlen.silent":true})")));
    EXPECT_FALSE(sentSilently(obj(R"({"com.ravlen.silent":"true"})")));
    EXPECT_FALSE(sentSilently(obj("{}")));
}

// With non-empty stream metadata, the call is video only if some stream has video_muted set to
// false, whatever the offer says; a stream without video_muted does not count. Without metadata,
// or with empty metadata, an m=video line in the SDP offer decides.
TEST(Calls, VideoInvitations) {
    struct Case {
        const char* content;
        bool video;
    };
    const Case cases[] = {
        {R"({"offer":{"sdp":"v=0\r\nm=audio 9\r\nm=video 9\r\n"}})", true},
        {R"({"offer":{"sdp":"v=0\r\nm=audio 9\r\n"}})", false},
        {R"({"org.matrix.msc3077.sdp_stream_metadata":{"a":{"video_muted":true}},"offer":{"sdp":"m=video"}})", false},
        {R"({"org.matrix.msc3077.sdp_stream_metadata":{"a":{"video_muted":true},"b":{"video_muted":false}}})", true},
        {R"({"org.matrix.msc3077.sdp_stream_metadata":{"a":{"purpose":"m.usermedia"}},"offer":{"sdp":"m=video"}})",
         false},
        {R"({"org.matrix.msc3077.sdp_stream_metadata":{},"offer":{"sdp":"m=video"}})",
         true},  // empty: the offer decides
        {R"({})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(callInviteIsVideo(obj(c.content)), c.video) << c.content;
}

// Audio types match case-insensitively, and aliases map to one canonical type; other types and
// empty text give none. localpartName takes the text between @ and the colon and turns underscores
// into spaces. It trims the ends and uppercases each word's first letter, so a leading ß becomes
// SS while an inner ß stays.
TEST(SmallFunctions, MusicTypesAndNames) {
    struct Type {
        const char* mime;
        std::optional<const char*> music;
    };
    const Type types[] = {{"AUDIO/MP3", "audio/mpeg"}, {"audio/x-mpeg", "audio/mpeg"},
                          {"audio/m4a", "audio/mp4"},  {"audio/MP4", "audio/mp4"},
                          {"audio/ogg", {}},           {"", {}}};
    for (const auto& t : types)
        EXPECT_EQ(musicTypeOf(q(t.mime)), t.music ? std::optional(q(*t.music)) : std::nullopt) << t.mime;

    struct Name {
        const char* userId;
        const char* name;
    };
    const Name names[] = {
        {"@john_smith:server", "John Smith"},
        {"bob", "Bob"},
        {"@a__b:s", "A  B"},
        {"@_x_:s", "X"},
        {"@straße:s", "Straße"},
        {"@ßo:s", "SSo"},
        {"@:s", ""},
    };
    for (const auto& n : names) EXPECT_EQ(localpartName(q(n.userId)), q(n.name)) << n.userId;
}
