/*
 * Checks the GIF client against a loopback HTTP server. It covers how single GIF records and data
 * addresses are parsed, the path and query of each route, which pages are kept and when they are
 * dropped, the one key refresh after a refusal, the mapping of statuses to ChatError kinds,
 * disabled settings, timeouts and availability. The fixture gives the client a config-reading
 * coroutine that counts refreshes and can throw. Tests steer the client by changing `config`,
 * `onRefresh` or `configFailure` between calls.
 */
#include "data/web/klipy_client.h"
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

// The only media host passed to gifOf; a rendition on any other host is not chosen, as the
// "foreign host" case shows.
const QStringList hosts = {u"media.gif.test"_s};

QByteArray file(const char* name, std::optional<qint64> size = std::nullopt,
                const char* host = "https://media.gif.test") {
    QByteArray out = QByteArray(R"({"url":")") + host + "/" + name + "\"";
    if (size) out += ",\"size\":" + QByteArray::number(*size);
    return out + ",\"width\":200.4}";
}

// A GIF with the usual sizes; `files` replaces the whole "file" object when given.
QByteArray gifJson(const char* id = R"("g1")", QByteArray files = {}) {
    // The default has an hd mp4 of 500000 bytes plus hd webp and jpg, and an sm mp4 and webp, so a
    // default GIF previews as sm.webp and has hd.jpg as its still.
    if (files.isEmpty())
        files = "{\"hd\":{\"mp4\":" + file("hd.mp4", 500000) + ",\"webp\":" + file("hd.webp") +
                ",\"jpg\":" + file("hd.jpg") + "},\"sm\":{\"mp4\":" + file("sm.mp4") + ",\"webp\":" + file("sm.webp") +
                "}}";
    // The id is spliced in raw, so callers can pass a JSON string, a number or null.
    return QByteArray("{\"id\":") + id + R"(,"slug":"cat-1","title":"Cat","file":)" + files + "}";
}

// Dereferences the parse result unchecked, so every input here must be valid JSON.
std::optional<Gif> gifFrom(const QByteArray& text) {
    return klipy_client::gifOf(*json::parse(text), hosts);
}

// Wraps the GIF objects in the API envelope; by default it reports page 1 with a next page.
QByteArray page(const QByteArray& gifs, const char* extra = R"("current_page":1,"has_next":true)") {
    return QByteArray(R"({"result":true,"data":{"data":[)") + gifs + "]," + extra + "}}";
}

struct KlipyClientTest : ::testing::Test {
    LoopbackHttpServer server;
    GifConfig config;
    std::optional<ChatException> configFailure;
    int refreshes = 0;
    std::function<void()> onRefresh;

    KlipyClientTest() {
        config.enabled = true;
        config.appKey = u"APPKEY42"_s;
        config.customerId = u"cust-1"_s;
        // The key is not part of this base; it appears as a path segment after it, see base().
        config.apiBase = server.url(u"/api/v1"_s);
        config.mediaHosts = hosts;
        config.locale = u"en"_s;
    }

    // Counts and runs onRefresh before reading the config, so onRefresh can swap the key that the
    // retried request uses. A set configFailure is thrown on every read, refreshed or not.
    static QCoro::Task<GifConfig> readConfig(KlipyClientTest* t, bool refresh) {
        if (refresh) {
            ++t->refreshes;
            if (t->onRefresh) t->onRefresh();
        }
        if (t->configFailure) throw *t->configFailure;
        // A copy: QCoro 0.8 moves out of a non-const lvalue that is co_returned.
        GifConfig copy = t->config;
        co_return copy;
    }

    // Each call builds a client with no kept pages. The lambda reads `config` at each request, so
    // edits made after construction still reach it.
    KlipyClient client(std::chrono::milliseconds timeout = 5s) {
        return KlipyClient([this](bool refresh) { return readConfig(this, refresh); }, {timeout, u"gif.test"_s, {}});
    }

    // Every route sits under the app key, here APPKEY42.
    QString base(const QString& rest) const { return u"/api/v1/APPKEY42/gifs/"_s + rest; }
};

}  // namespace

TEST(KlipyGifs, ChoosesTheVideoAndPreview) {
    struct Case {
        const char* name;
        QByteArray files;
        std::optional<QString> mp4;  // none: the GIF is skipped
    };
    const QByteArray smWebp = ",\"sm\":{\"mp4\":" + file("sm.mp4") + ",\"webp\":" + file("sm.webp") + "}";
    // The mp4 limit is 1 MiB: 1048576 bytes is taken, 1048577 is not, and a too-heavy hd falls
    // back to md, then sm. A rendition over http or on a foreign host is passed over. The preview
    // must come from sm or xs webp, so an hd webp alone ("no preview") skips the GIF.
    const Case cases[] = {
        {"hd too heavy",
         "{\"hd\":{\"mp4\":" + file("hd.mp4", 2000000) + "},\"md\":{\"mp4\":" + file("md.mp4", 900000) + "}" + smWebp +
             "}",
         u"md.mp4"_s},
        {"both too heavy",
         "{\"hd\":{\"mp4\":" + file("hd.mp4", 2000000) + "},\"md\":{\"mp4\":" + file("md.mp4", 1048577) + "}" + smWebp +
             "}",
         u"sm.mp4"_s},
        {"exactly 1 MiB", "{\"hd\":{\"mp4\":" + file("hd.mp4", 1048576) + "}" + smWebp + "}", u"hd.mp4"_s},
        {"hd without size", "{\"hd\":{\"mp4\":" + file("hd.mp4") + "}" + smWebp + "}", u"hd.mp4"_s},
        {"http hd", "{\"hd\":{\"mp4\":" + file("hd.mp4", 1, "http://media.gif.test") + "}" + smWebp + "}", u"sm.mp4"_s},
        {"foreign host", "{\"hd\":{\"mp4\":" + file("hd.mp4", 1, "https://evil.test") + "}" + smWebp + "}",
         u"sm.mp4"_s},
        {"xs preview", "{\"hd\":{\"mp4\":" + file("hd.mp4") + "},\"xs\":{\"webp\":" + file("xs.webp") + "}}",
         u"hd.mp4"_s},
        {"no preview",
         "{\"hd\":{\"mp4\":" + file("hd.mp4") + ",\"webp\":" + file("hd.webp") + "},\"sm\":{\"mp4\":" + file("sm.mp4") +
             "}}",
         std::nullopt},
        {"no video", "{\"sm\":{\"webp\":" + file("sm.webp") + "}}", std::nullopt},
    };
    // Only the chosen mp4's file name is compared, not its host or size.
    for (const auto& c : cases) {
        const auto gif = gifFrom(gifJson(R"("g")", c.files));
        EXPECT_EQ(gif.has_value(), c.mp4.has_value()) << c.name;
        if (gif && c.mp4) {
            EXPECT_EQ(gif->mp4.url.fileName(), *c.mp4) << c.name;
        }
    }
    // A numeric id 17 comes back as the string "17".
    const auto gif = gifFrom(gifJson("17"));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->id, u"17"_s);
    EXPECT_EQ(gif->preview.url.fileName(), u"sm.webp"_s);
    EXPECT_EQ(gif->webp->url.fileName(), u"hd.webp"_s);
    EXPECT_EQ(gif->still->url.fileName(), u"hd.jpg"_s);
    EXPECT_EQ(gif->mp4.w, 200);

    // A null id, an empty slug with an empty file object, and a record typed as an ad all yield no
    // GIF.
    EXPECT_FALSE(gifFrom(gifJson("null")));
    EXPECT_FALSE(gifFrom(R"({"id":"1","slug":"","file":{}})"));
    QByteArray ad = gifJson();
    // Inserting after the opening brace adds "type":"ad" as the first key of the record.
    ad.insert(1, R"("type":"ad",)");
    EXPECT_FALSE(gifFrom(ad));
}

TEST(KlipyGifs, BlurredPreviewFromADataAddress) {
    struct Case {
        const char* uri;
        std::optional<QByteArray> bytes;
    };
    // "AAEC" decodes to the bytes 0, 1, 2 and "a%20b" is percent-decoded to "a b". Bad base64, a
    // missing comma and a non-data address give nothing.
    const Case cases[] = {
        {"data:image/jpeg;base64,AAEC", QByteArray("\x00\x01\x02", 3)},
        {"data:,a%20b", QByteArray("a b")},
        {"data:image/jpeg;base64,@@@", std::nullopt},
        {"data:image/jpeg;base64", std::nullopt},  // no comma
        {"https://x/blur.jpg", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(klipy_client::dataUriBytes(QString::fromUtf8(c.uri)), c.bytes) << c.uri;
}

TEST_F(KlipyClientTest, EveryRouteHasItsPathAndQueryAndNoAuthorization) {
    server.on("GET", base(u"trending"_s), ScriptedAnswer::json(page(gifJson())));
    server.on("GET", base(u"search"_s), ScriptedAnswer::json(page(gifJson())));
    server.on("GET", base(u"recent/cust-1"_s), ScriptedAnswer::json(page(gifJson())));
    // A share whose answer is not JSON still completes without throwing.
    server.on("POST", base(u"share/cat-1"_s), ScriptedAnswer::json("not json"));
    auto gifs = client();
    const auto trending = runTask(gifs.trending(1));
    EXPECT_EQ(trending.gifs.size(), 1);
    EXPECT_TRUE(trending.hasNext);
    runTask(gifs.search(u"funny cat"_s, 3));
    runTask(gifs.recent());
    runTask(gifs.shared(trending.gifs.value(0), u"cat"_s));
    runTask(gifs.shared(trending.gifs.value(0), QString()));

    const auto& seen = server.requests();
    ASSERT_EQ(seen.size(), 5);
    // Trending and search carry customer_id and locale in the query; recent has the customer in
    // its path and only paging in its query.
    EXPECT_EQ(seen[0].query.toString(QUrl::FullyDecoded), u"page=1&per_page=24&customer_id=cust-1&locale=en"_s);
    EXPECT_EQ(seen[1].query.toString(QUrl::FullyDecoded),
              u"q=funny cat&page=3&per_page=24&customer_id=cust-1&locale=en"_s);
    EXPECT_EQ(seen[2].query.toString(QUrl::FullyDecoded), u"page=1&per_page=24"_s);
    // The share body carries "q" only when the query is non-empty, as the fifth request shows.
    EXPECT_EQ(seen[3].body, R"({"customer_id":"cust-1","q":"cat"})");
    EXPECT_EQ(seen[3].header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(seen[4].body, R"({"customer_id":"cust-1"})");
    // No request carries an authorization header; the key travels in the path.
    for (const auto& r : seen) EXPECT_FALSE(r.header("authorization")) << r.path.toStdString();
}

TEST_F(KlipyClientTest, PagesAreKeptUntilTheCustomerChangesAndSharesRenewTheRecentList) {
    // current_page 2.0 is read as page 2, while has_next "yes", not being a boolean, reads as no
    // next page.
    server.on("GET", base(u"trending"_s), ScriptedAnswer::json(page(gifJson(), R"("current_page":2.0)")));
    server.on("GET", base(u"search"_s), ScriptedAnswer::json(page(gifJson(), R"("has_next":"yes")")));
    server.on("GET", base(u"recent/cust-1"_s), ScriptedAnswer::json(page(gifJson())));
    server.on("POST", base(u"share/cat-1"_s), ScriptedAnswer::json("{}"));
    auto gifs = client();
    EXPECT_EQ(runTask(gifs.trending(5)).page, 2);
    const auto searched = runTask(gifs.search(u"cat"_s, 4));
    EXPECT_EQ(searched.page, 4);  // no current page: the page asked for
    EXPECT_FALSE(searched.hasNext);
    const auto recent = runTask(gifs.recent());
    // These three repeat earlier calls and are answered from kept pages, so the server still has
    // seen only three requests.
    runTask(gifs.trending(5));
    runTask(gifs.search(u"cat"_s, 4));
    runTask(gifs.recent());
    EXPECT_EQ(server.requests().size(), 3);

    // A share drops the kept recent list but not trending, so only recent is asked again.
    runTask(gifs.shared(recent.gifs.value(0), QString()));
    runTask(gifs.trending(5));
    runTask(gifs.recent());
    EXPECT_EQ(server.requestsTo(base(u"trending"_s)).size(), 1);
    EXPECT_EQ(server.requestsTo(base(u"recent/cust-1"_s)).size(), 2);

    // A new customer id drops every kept page, trending included.
    config.customerId = u"cust-2"_s;
    server.on("GET", base(u"recent/cust-2"_s), ScriptedAnswer::json(page(gifJson())));
    runTask(gifs.trending(5));
    runTask(gifs.recent());
    EXPECT_EQ(server.requestsTo(base(u"trending"_s)).size(), 2);
    EXPECT_EQ(server.requestsTo(base(u"recent/cust-2"_s)).size(), 1);
}

TEST_F(KlipyClientTest, ARefusedKeyIsRefreshedOnce) {
    // The first try gets 401; onRefresh then swaps in NEWKEY, so the one retry reaches the NEWKEY
    // path.
    server.on("GET", base(u"trending"_s), ScriptedAnswer::json("{}", 401));
    server.on("GET", u"/api/v1/NEWKEY/gifs/trending"_s, ScriptedAnswer::json(page(gifJson())));
    onRefresh = [this] { config.appKey = u"NEWKEY"_s; };
    auto gifs = client();
    EXPECT_EQ(runTask(gifs.trending(1)).gifs.size(), 1);
    EXPECT_EQ(refreshes, 1);

    // Refused again after the refresh: no third try.
    refreshes = 0;
    onRefresh = nullptr;
    server.on("GET", u"/api/v1/NEWKEY/gifs/search"_s, ScriptedAnswer::json("{}", 403));
    const auto e = failureOf(gifs.search(u"x"_s, 1));
    EXPECT_EQ(e.error(), ChatError::notAllowed);
    EXPECT_FALSE(e.message());
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(server.requestsTo(u"/api/v1/NEWKEY/gifs/search"_s).size(), 2);
}

TEST_F(KlipyClientTest, RefusalsAndMalformedPages) {
    struct Case {
        ScriptedAnswer answer;
        ChatError kind;
        std::optional<QString> message;
    };
    // 429 maps to rateLimited without text, while 500 and 404 map to network with the text "KLIPY
    // <status>". A 200 whose body lacks the page shape, or is not JSON, maps to unknown.
    const Case cases[] = {
        {ScriptedAnswer::json("{}", 429), ChatError::rateLimited, {}},
        {ScriptedAnswer::json("{}", 500), ChatError::network, u"KLIPY 500"_s},
        {ScriptedAnswer::json("{}", 404), ChatError::network, u"KLIPY 404"_s},
        {ScriptedAnswer::json(R"({"data":[]})"), ChatError::unknown, {}},
        {ScriptedAnswer::json("<html>"), ChatError::unknown, {}},
    };
    for (const auto& c : cases) {
        server.on("GET", base(u"trending"_s), c.answer);
        auto gifs = client();
        const auto e = failureOf(gifs.trending(1));
        EXPECT_EQ(e.error(), c.kind) << webapitest::text(c.message);
        EXPECT_EQ(e.message(), c.message);
    }
    // Failures are not kept: the next call asks again and succeeds.
    server.on("GET", base(u"trending"_s), ScriptedAnswer::json(page("7")));  // a non-object element is skipped
    auto gifs = client();
    EXPECT_TRUE(runTask(gifs.trending(1)).gifs.isEmpty());
}

TEST_F(KlipyClientTest, DisabledSettingsTimeoutsAndBrokenConnections) {
    // Disabled settings and an empty key each fail as notAllowed before any request is sent, as
    // the check after the loop confirms.
    for (const auto& change : {std::function<void(GifConfig&)>([](GifConfig& c) { c.enabled = false; }),
                               std::function<void(GifConfig&)>([](GifConfig& c) { c.appKey.clear(); })}) {
        const auto kept = config;
        change(config);
        auto gifs = client();
        const auto e = failureOf(gifs.trending(1));
        EXPECT_EQ(e.error(), ChatError::notAllowed);
        EXPECT_FALSE(e.message());
        config = kept;
    }
    EXPECT_TRUE(server.requests().isEmpty());

    // The head is held back 1500 ms against a 300 ms timeout, so the call fails as network without
    // a message.
    auto slow = ScriptedAnswer::json(page(gifJson()));
    slow.headDelayMs = 1500;
    server.on("GET", base(u"trending"_s), slow);
    auto late = client(300ms);
    const auto e = failureOf(late.trending(1));
    EXPECT_EQ(e.error(), ChatError::network);
    EXPECT_FALSE(e.message());

    // A dropped connection fails as network, and any message it carries must not contain the app
    // key.
    ScriptedAnswer dropped;
    dropped.dropConnection = true;
    server.on("GET", base(u"trending"_s), dropped);
    auto gifs = client();
    const auto broken = failureOf(gifs.trending(1));
    EXPECT_EQ(broken.error(), ChatError::network);
    EXPECT_FALSE(broken.message().value_or(QString()).contains(u"APPKEY42"_s));
}

TEST_F(KlipyClientTest, Availability) {
    struct Case {
        const char* name;
        bool enabled;
        std::optional<ChatError> failure;
        bool available;
    };
    // A config failure of stickerPackUnavailable makes GIFs unavailable, while a network failure
    // leaves them counted as available.
    const Case cases[] = {
        {"enabled", true, {}, true},
        {"disabled", false, {}, false},
        {"no settings on the web API", true, ChatError::stickerPackUnavailable, false},
        {"web API out of reach", true, ChatError::network, true},
    };
    for (const auto& c : cases) {
        config.enabled = c.enabled;
        configFailure.reset();
        if (c.failure) configFailure.emplace(*c.failure);
        auto gifs = client();
        EXPECT_EQ(runTask(gifs.available()), c.available) << c.name;
    }
}
