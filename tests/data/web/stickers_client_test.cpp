/*
 * Tests StickersClient and the free readers in stickers_client. The reader tests pass parsed JSON
 * straight to stickerOf, packOf and gifConfigOf. The client tests go through a loopback server
 * with a fixture whose now member is the clock handed to the client, and together with
 * packFreshFor it decides when a held pack must be revalidated with If-None-Match. The cases cover
 * ETag caching of packs, importing packs that are never held, the body that add sends, error
 * mapping, routes fetched once and shared until the token changes, cached GIF settings, timeouts
 * and dropped connections.
 */
#include "data/web/stickers_client.h"
#include "platform/json/json.h"
#include "tests/data/web_api_fixture.h"
#include "tests/support/loopback_http_server.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::LoopbackHttpServer;
using testsupport::runTask;
using testsupport::ScriptedAnswer;
using webapitest::failureOf;

namespace {

struct StickersClientTest : ::testing::Test {
    LoopbackHttpServer server;
    std::optional<QString> token = u"tok-1"_s;
    // A fixed starting clock. Tests move it forward to step across the pack freshness window.
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);

    // The config carries the base URL, timeout, freshness period, clock and one more field, left
    // empty here.
    StickersClient client(std::chrono::milliseconds timeout = 5s) {
        return StickersClient(
            [this] { return token; },
            {server.url(u"/api/v1"_s), timeout, stickers_client::packFreshFor, [this] { return now; }, {}});
    }

    // Adds an ETag header to a JSON answer, so the client can later send that tag back in
    // If-None-Match.
    static ScriptedAnswer tagged(QByteArray body, QByteArray tag, int status = 200) {
        auto answer = ScriptedAnswer::json(std::move(body), status);
        answer.headers.append({QByteArray("ETag"), std::move(tag)});
        return answer;
    }
};

// Both the parse result and stickerOf's result are dereferenced, so this helper is used only on
// input that yields a sticker. It lists the sticker under pack "pack" and the 🙂 emoji.
Sticker stickerFrom(const char* text) {
    return *stickers_client::stickerOf(*json::parse(text), u"pack"_s, u"🙂"_s);
}

}  // namespace

TEST(StickersReaders, StickerKindsSizesAndFiles) {
    struct Case {
        const char* json;
        StickerKind kind;
    };
    // A webm mimetype makes a video sticker even without a "kind" field. "animated", or the
    // x-tgsticker mimetype, makes an animated one. An unknown kind falls back to static.
    const Case kinds[] = {
        {R"({"id":"1","mxc":"mxc://s/1","mimetype":"video/webm"})", StickerKind::video},
        {R"({"id":"1","mxc":"mxc://s/1","kind":"animated","mimetype":"image/webp"})", StickerKind::animated},
        {R"({"id":"1","mxc":"mxc://s/1","mimetype":"application/x-tgsticker"})", StickerKind::animated},
        {R"({"id":"1","mxc":"mxc://s/1","kind":"weird","mimetype":"image/png"})", StickerKind::static_},
    };
    for (const auto& c : kinds) EXPECT_EQ(stickerFrom(c.json).kind, c.kind) << c.json;

    // 511.6 rounds to a width of 512.
    const auto full = stickerFrom(R"({"id":"7","mxc":"mxc://s/7","w":511.6,"h":"9","size":100,
        "animated_webp":{"mxc":"mxc://s/a"},"thumbnail":{"mxc":"https://x/t"},"emoji_id":"0","repaint":true})");
    EXPECT_EQ(full.w, 512);
    EXPECT_FALSE(full.h);              // a text is no number
    EXPECT_EQ(full.emoji, u"🙂"_s);  // the emoji it is listed under
    EXPECT_EQ(full.animated_webp->mimetype, u"image/webp"_s);
    EXPECT_FALSE(full.thumbnail);  // not an mxc address
    EXPECT_FALSE(full.emoji_id);   // 0 is no custom-emoji id
    EXPECT_TRUE(full.repaint);
    EXPECT_FALSE(stickers_client::stickerOf(*json::parse(R"({"id":"1","mxc":"https://s/1"})"), u"p"_s));

    // Every sticker skipped: the count comes from the answer, else 0.
    const auto counted =
        stickers_client::packOf(*json::parse(R"({"name":"p","stickers":[{"id":"1","mxc":"x"}],"count":4})"), true);
    // The single sticker is dropped because "x" is not an mxc address, and the pack's count of 4
    // is taken from the answer. The title falls back to the name.
    EXPECT_EQ(counted->count, 4);
    EXPECT_EQ(counted->title, u"p"_s);
    EXPECT_EQ(stickers_client::packOf(*json::parse(R"({"name":"p","stickers":[{"id":"1","mxc":"x"}]})"), true)->count,
              0);
    // An empty name gives no pack.
    EXPECT_FALSE(stickers_client::packOf(*json::parse(R"({"name":""})"), true));
}

TEST(StickersReaders, GifSettings) {
    struct Case {
        const char* json;
        bool enabled;
        bool hasApi;
        QStringList hosts;
        QString locale;
    };
    const Case cases[] = {
        {R"({"enabled":true,"app_key":"k","customer_id":"c","api":"https://gif.test/api/v1","media_hosts":["Media.GIF.test",3]})",
         true,
         true,
         {u"media.gif.test"_s},
         u"ru"_s},
        {R"({"enabled":true,"app_key":"k","locale":"en"})", false, false, {}, u"en"_s},  // no customer id
        {R"({"enabled":"yes","app_key":"k","customer_id":"c","api":"http://gif.test"})", false, false, {}, u"ru"_s},
        {R"({"enabled":true,"app_key":"k","customer_id":"c","api":"https://"})", true, false, {}, u"ru"_s},
    };
    for (const auto& c : cases) {
        const auto config = stickers_client::gifConfigOf(json::parseObject(c.json).value());
        EXPECT_EQ(config.enabled, c.enabled) << c.json;
        EXPECT_EQ(config.apiBase.has_value(), c.hasApi) << c.json;
        // The hosts are compared only where a case lists some.
        if (!c.hosts.isEmpty()) {
            EXPECT_EQ(config.mediaHosts, c.hosts) << c.json;
        }
        EXPECT_EQ(config.locale, c.locale) << c.json;
    }
}

TEST_F(StickersClientTest, PackStateIsHeldThenRevalidatedWithItsTag) {
    const QString path = u"/api/v1/stickers/packs/cats"_s;
    // queue hands out its answers in order: first the tagged pack, then a bare 304.
    server.queue("GET", path,
                 {tagged(R"({"name":"cats","title":"Cats","stickers":[{"id":"1","mxc":"mxc://s/1"}]})", "\"v1\""),
                  ScriptedAnswer{304}});
    auto stickers = client();
    // Asking for "Cats" requests the lowercased path, and each sticker records its pack as "cats".
    const auto first = runTask(stickers.pack(u"Cats"_s));
    ASSERT_TRUE(std::holds_alternative<StickerPackReady>(first));
    EXPECT_EQ(std::get<StickerPackReady>(first).pack.stickers.value(0).pack, u"cats"_s);

    // After 599 s the held pack is still fresh, so it is returned without a request.
    now = now.addSecs(599);
    EXPECT_EQ(runTask(stickers.pack(u"cats"_s)), first);
    EXPECT_EQ(server.requestsTo(path).size(), 1);

    // At 600 s the pack is stale. The client revalidates with the held tag, and the 304 returns
    // the held pack unchanged.
    now = now.addSecs(1);
    EXPECT_EQ(runTask(stickers.pack(u"cats"_s)), first);  // 304: the held pack
    ASSERT_EQ(server.requestsTo(path).size(), 2);
    EXPECT_FALSE(server.requestsTo(path)[0].header("if-none-match"));
    EXPECT_EQ(server.requestsTo(path)[1].header("if-none-match"), QByteArray("\"v1\""));

    // Confirmed now: good for another 600 s.
    now = now.addSecs(300);
    runTask(stickers.pack(u"cats"_s));
    EXPECT_EQ(server.requestsTo(path).size(), 2);
}

// A 202 "importing" answer is not held, so every call goes back to the server.
TEST_F(StickersClientTest, AnImportingPackIsAskedAgainEveryTime) {
    const QString path = u"/api/v1/stickers/packs/dogs"_s;
    server.on("GET", path, ScriptedAnswer::json(R"({"name":"dogs","status":"importing","done":3,"total":10})", 202));
    auto stickers = client();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(runTask(stickers.pack(u"dogs"_s)), StickerPackState(StickerPackImporting{u"dogs"_s, 3, 10}));
    EXPECT_EQ(server.requestsTo(path).size(), 2);
}

TEST_F(StickersClientTest, AddSendsALinkOrAName) {
    struct Case {
        QString text;
        const char* body;
    };
    // Text that looks like a link (an https link or a tg: scheme) is sent as "link", and anything
    // else as "name".
    const Case cases[] = {
        {u"https://t.me/addstickers/Cats"_s, R"({"link":"https://t.me/addstickers/Cats"})"},
        {u"tg:addstickers"_s, R"({"link":"tg:addstickers"})"},
        {u"Cats"_s, R"({"name":"Cats"})"},
    };
    server.on("POST", u"/api/v1/stickers/packs"_s,
              ScriptedAnswer::json(R"({"name":"cats","status":"importing"})", 202));
    for (const auto& c : cases) {
        auto stickers = client();
        // done and total are absent from the answer, so both read as 0.
        EXPECT_EQ(runTask(stickers.add(c.text)), StickerPackState(StickerPackImporting{u"cats"_s, 0, 0}));
        EXPECT_EQ(server.requests().last().body, QByteArray(c.body));
    }
    server.on("POST", u"/api/v1/stickers/packs"_s, ScriptedAnswer::json(R"({"error":"already added"})", 409));
    auto stickers = client();
    const auto e = failureOf(stickers.add(u"Cats"_s));
    EXPECT_EQ(e.error(), ChatError::unknown);
    // The message is "stickers: HTTP <status> " followed by the server's error value as it stands.
    EXPECT_EQ(e.message(), u"stickers: HTTP 409 already added"_s);
}

TEST_F(StickersClientTest, RefusalsAndMalformedAnswers) {
    struct Case {
        ScriptedAnswer answer;
        ChatError kind;
        const char* message;
    };
    // 401 and 403 map to notAllowed here, not to signInRejected. A missing error prints as null,
    // and an error object is written out as JSON. A 503 counts as a network error. A 200 that is
    // not JSON, or not an object, fails with its own text. A 304 with nothing held cannot be
    // confirmed and fails.
    const Case cases[] = {
        {ScriptedAnswer::json(R"({"error":"no"})", 401), ChatError::notAllowed, "stickers: HTTP 401 no"},
        {ScriptedAnswer::json("", 403), ChatError::notAllowed, "stickers: HTTP 403 null"},
        {ScriptedAnswer::json(R"({"error":"gone"})", 404), ChatError::stickerPackUnavailable,
         "stickers: HTTP 404 gone"},
        {ScriptedAnswer::json(R"({"error":{"a":1}})", 422), ChatError::stickerPackUnavailable,
         R"(stickers: HTTP 422 {"a":1})"},
        {ScriptedAnswer::json("{}", 429), ChatError::rateLimited, "stickers: HTTP 429 null"},
        {ScriptedAnswer::json("{}", 418), ChatError::unknown, "stickers: HTTP 418 null"},
        {ScriptedAnswer::json("<html>", 503), ChatError::network, "stickers: HTTP 503 null"},
        {ScriptedAnswer::json("<html>"), ChatError::unknown, "stickers: not JSON"},
        {ScriptedAnswer::json("[]"), ChatError::unknown, "stickers: not an object"},
        {ScriptedAnswer{304}, ChatError::unknown, "stickers: HTTP 304 null"},  // nothing held to confirm
    };
    for (const auto& c : cases) {
        server.on("GET", u"/api/v1/stickers/catalog"_s, c.answer);
        auto stickers = client();
        const auto e = failureOf(stickers.catalog());
        EXPECT_EQ(e.error(), c.kind) << c.message;
        EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
    }
    // An answer without a name is not a pack, even when it has a title.
    server.on("GET", u"/api/v1/stickers/packs/x"_s, ScriptedAnswer::json(R"({"title":"no name"})"));
    auto stickers = client();
    EXPECT_EQ(failureOf(stickers.pack(u"x"_s)).message(), u"stickers: not a pack"_s);
}

TEST_F(StickersClientTest, AFailureKeepsTheHeldBody) {
    const QString path = u"/api/v1/stickers/packs/cats"_s;
    // The answers are a tagged pack, then a 500, then a 304.
    server.queue("GET", path,
                 {tagged(R"({"name":"cats"})", "\"v1\""), ScriptedAnswer::json("{}", 500), ScriptedAnswer{304}});
    auto stickers = client();
    const auto held = runTask(stickers.pack(u"cats"_s));
    // 700 s is past the freshness window, so the 500 is hit and surfaces as a network error. The
    // held body and its tag survive it, so the next 304 still returns the held pack and the
    // request still carries "v1".
    now = now.addSecs(700);
    EXPECT_EQ(failureOf(stickers.pack(u"cats"_s)).error(), ChatError::network);
    EXPECT_EQ(runTask(stickers.pack(u"cats"_s)), held);
    EXPECT_EQ(server.requestsTo(path).last().header("if-none-match"), QByteArray("\"v1\""));
}

TEST_F(StickersClientTest, OnceRoutesShareOneRequestAndForgetOnANewToken) {
    auto slow =
        ScriptedAnswer::json(R"({"packs":[{"name":"a","stickers":[{"id":"1","mxc":"mxc://s/1"}]},{"title":"x"}]})");
    // The 100 ms delay keeps the first catalogue request in flight while the second call joins it.
    slow.headDelayMs = 100;
    server.on("GET", u"/api/v1/stickers/catalog"_s, slow);
    server.on("GET", u"/api/v1/stickers/emoji"_s,
              ScriptedAnswer::json(R"({"pack":"em","emoji":{"🙂":{"id":"1","mxc":"mxc://s/1"},"😀":{"id":"2"}}})"));
    auto stickers = client();
    // Both calls are created before either runs, and they share one request and one result.
    auto one = stickers.catalog();
    auto two = stickers.catalog();
    const auto first = runTask(std::move(one));
    EXPECT_EQ(runTask(std::move(two)), first);
    // The entry without a name is dropped, leaving one pack.
    ASSERT_EQ(first.packs.size(), 1);
    EXPECT_TRUE(first.packs[0].stickers.isEmpty());  // catalogue entries come without stickers
    EXPECT_EQ(first.packs[0].count, 0);
    // A later call is answered from the remembered result, so the server still sees one request.
    runTask(stickers.catalog());
    EXPECT_EQ(server.requestsTo(u"/api/v1/stickers/catalog"_s).size(), 1);

    const auto emoji = runTask(stickers.emoji());
    // The 😀 entry has no mxc address and is dropped. Each kept sticker records its emoji key and
    // the answer's pack name.
    ASSERT_EQ(emoji.size(), 1);
    EXPECT_EQ(emoji.value(u"🙂"_s).emoji, u"🙂"_s);
    EXPECT_EQ(emoji.value(u"🙂"_s).pack, u"em"_s);

    // A new token drops the remembered catalogue and emoji, so both are fetched again with the new
    // bearer token.
    token = u"tok-2"_s;
    runTask(stickers.catalog());
    runTask(stickers.emoji());
    EXPECT_EQ(server.requestsTo(u"/api/v1/stickers/catalog"_s).size(), 2);
    EXPECT_EQ(server.requestsTo(u"/api/v1/stickers/emoji"_s).size(), 2);
    EXPECT_EQ(server.requests().last().header("authorization"), QByteArray("Bearer tok-2"));

    const int sent = server.requests().size();
    // With no token the call fails as signInRejected, without a message and without sending
    // anything.
    token = std::nullopt;
    const auto e = failureOf(stickers.catalog());
    EXPECT_EQ(e.error(), ChatError::signInRejected);
    EXPECT_FALSE(e.message());
    EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(StickersClientTest, GifSettingsAreReadOnceUntilARefresh) {
    const QString path = u"/api/v1/gifs/config"_s;
    // The second answer is reached only through the refresh flag. Plain calls reuse the first
    // settings.
    server.queue("GET", path,
                 {ScriptedAnswer::json(R"({"enabled":true,"app_key":"k1","customer_id":"c"})"),
                  ScriptedAnswer::json(R"({"enabled":true,"app_key":"k2","customer_id":"c"})")});
    auto stickers = client();
    EXPECT_EQ(runTask(stickers.gifConfig()).appKey, u"k1"_s);
    EXPECT_EQ(runTask(stickers.gifConfig()).appKey, u"k1"_s);
    EXPECT_EQ(runTask(stickers.gifConfig(true)).appKey, u"k2"_s);
    EXPECT_EQ(server.requestsTo(path).size(), 2);
}

TEST_F(StickersClientTest, TimeoutAndBrokenConnection) {
    auto slow = ScriptedAnswer::json("{}");
    slow.headDelayMs = 1500;
    server.on("GET", u"/api/v1/stickers/emoji"_s, slow);
    // Unlike the project bots service, a timeout here is reported as a network error.
    auto late = client(300ms);
    const auto e = failureOf(late.emoji());
    EXPECT_EQ(e.error(), ChatError::network);
    EXPECT_EQ(e.message(), u"stickers: timeout"_s);

    ScriptedAnswer dropped;
    dropped.dropConnection = true;
    server.on("GET", u"/api/v1/stickers/emoji"_s, dropped);
    auto stickers = client();
    const auto broken = failureOf(stickers.emoji());
    EXPECT_EQ(broken.error(), ChatError::network);
    EXPECT_TRUE(broken.message().value_or(QString()).startsWith(u"stickers: "_s));
}
