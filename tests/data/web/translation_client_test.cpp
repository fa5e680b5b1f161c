/*
 * Tests a translation client that first asks a public endpoint with a GET and falls back to the
 * account's web API with a POST carrying a bearer token. The fixture runs one loopback server for
 * each side and hands the client a lambda that reads the token at call time, so a test can change
 * or clear it between calls. The cases check the public request's query and headers, when the
 * fallback fires, the size limit applied before any request, how web API refusals map to error
 * kinds, and which answers the client remembers.
 */
#include "data/web/translation_client.h"
#include "tests/data/web_api_fixture.h"
#include "tests/support/loopback_http_server.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::LoopbackHttpServer;
using testsupport::runTask;
using testsupport::ScriptedAnswer;
using webapitest::failureOf;

namespace {

const QString publicPath = u"/translate_a/single"_s;
const QString webPath = u"/api/v1/translate"_s;

// Each test gets two fresh loopback servers; the client's base URL points at the web server and
// its public URL at the outside server.
struct TranslationClientTest : ::testing::Test {
    LoopbackHttpServer web;
    LoopbackHttpServer outside;  // the public endpoint
    // Read through the lambda on every translation, so assigning a new value or nullopt later in a
    // test changes what the same client sends.
    std::optional<QString> token = u"tok-1"_s;

    // The public timeout comes first here but third in the options list, after the web API
    // timeout. Each call builds a new client, so a test that needs an empty memory calls this
    // again.
    TranslationClient client(std::chrono::milliseconds publicTimeout = 5s, std::chrono::milliseconds timeout = 5s) {
        return TranslationClient([this] { return token; },
                                 {web.url(u"/api/v1"_s), outside.url(publicPath), timeout, publicTimeout, {}});
    }
};

}  // namespace

TEST_F(TranslationClientTest, ThePublicEndpointComesFirst) {
    outside.on(
        "GET", publicPath,
        ScriptedAnswer::json(R"({"sentences":[{"trans":"Hello, "},{"orig":"x"},{"trans":"world"}],"src":"ru"})"));
    auto translator = client();
    EXPECT_EQ(runTask(translator.translate(u"Привет, мир & всё"_s, u"en"_s)),
              (Translation{u"Hello, world"_s, u"en"_s, u"ru"_s}));
    ASSERT_EQ(outside.requests().size(), 1);
    const auto& seen = outside.requests()[0];
    QStringList keys;
    // Decoding fully lets the expected list hold the raw text; the "&" in the query text stays
    // inside one q value, which shows it was encoded on the way out.
    for (const auto& item : seen.query.queryItems(QUrl::FullyDecoded)) keys << item.first + u'=' + item.second;
    EXPECT_EQ(keys, (QStringList{u"client=gtx"_s, u"sl=auto"_s, u"tl=en"_s, u"dt=t"_s, u"dj=1"_s, u"source=input"_s,
                                 u"q=Привет, мир & всё"_s}));
    // The public request carries a browser-like user agent.
    EXPECT_TRUE(seen.header("user-agent").value_or(QByteArray()).startsWith("Mozilla/5.0 (Linux; Android 14)"));
    EXPECT_FALSE(seen.header("authorization"));  // the account's token never goes to an outside party
    // A usable public answer means the web API is never asked.
    EXPECT_TRUE(web.requests().isEmpty());

    // The same pair is answered from memory; another target language is a new request.
    runTask(translator.translate(u"Привет, мир & всё"_s, u"en"_s));
    runTask(translator.translate(u"Привет, мир & всё"_s, u"de"_s));
    // Three calls made two requests: the repeated text and target came from memory, while "de"
    // went out again.
    EXPECT_EQ(outside.requests().size(), 2);
}

TEST_F(TranslationClientTest, TheWebApiWhenThePublicEndpointGivesNothing) {
    ScriptedAnswer dropped;
    dropped.dropConnection = true;
    ScriptedAnswer slow = ScriptedAnswer::json(R"({"sentences":[{"trans":"late"}]})");
    // The 1500 ms header delay is longer than the 300 ms public timeout each case uses, so this
    // answer counts as no answer.
    slow.headDelayMs = 1500;
    struct Case {
        const char* name;
        ScriptedAnswer answer;
    };
    const Case cases[] = {
        {"no trans texts", ScriptedAnswer::json(R"({"sentences":[{"trans":""},{"trans":5},"x"]})")},
        {"no sentences", ScriptedAnswer::json(R"({"sentences":{}})")},
        {"not an object", ScriptedAnswer::json("[1]")},
        {"not JSON", ScriptedAnswer::json("<html>")},
        {"refused", ScriptedAnswer::json(R"({"sentences":[{"trans":"x"}]})", 429)},
        {"connection dropped", dropped},
        {"too slow", slow},
    };
    web.on("POST", webPath, ScriptedAnswer::json(R"({"text":"Hello","from":"ru"})"));
    // The count rises by exactly one each case, which proves every kind of public failure leads to
    // one web API request.
    int asked = 0;
    for (const auto& c : cases) {
        outside.on("GET", publicPath, c.answer);
        // A new client per case keeps the web answer from being served from an earlier case's
        // memory.
        auto translator = client(300ms);
        EXPECT_EQ(runTask(translator.translate(u"Привет"_s, u"en"_s)), (Translation{u"Hello"_s, u"en"_s, u"ru"_s}))
            << c.name;
        EXPECT_EQ(web.requests().size(), ++asked) << c.name;
    }
    const auto& seen = web.requests().last();
    // The web API gets the text and the target; its "from" field is what fills the source language
    // of the result.
    EXPECT_EQ(seen.body, R"({"text":"Привет","to":"en"})");
    EXPECT_EQ(seen.header("authorization"), QByteArray("Bearer tok-1"));
    EXPECT_EQ(seen.header("content-type"), QByteArray("application/json; charset=utf-8"));
}

TEST_F(TranslationClientTest, SizeLimitsComeBeforeAnyRequest) {
    struct Case {
        QString text;
        bool refused;
    };
    const Case cases[] = {
        {QString(4000, u'a'), false},
        {QString(4001, u'a'), true},
        {QString(3999, u'a') + u"  "_s, true},  // counted before trimming
        {u" \n\t "_s, true},
        {QString(), true},
    };
    // Unless the size check came first, the refused cases would reach this answer and return "b".
    outside.on("GET", publicPath, ScriptedAnswer::json(R"({"sentences":[{"trans":"b"}]})"));
    for (const auto& c : cases) {
        auto translator = client();
        // Comparing against this count proves that a refused text sends nothing at all.
        const int before = outside.requests().size();
        if (c.refused) {
            const auto e = failureOf(translator.translate(c.text, u"en"_s));
            EXPECT_EQ(e.error(), ChatError::translationFailed) << c.text.size();
            EXPECT_EQ(e.message(), u"translate: size"_s);
            EXPECT_EQ(outside.requests().size(), before);
        } else {
            // 4000 characters is still allowed, so the limit includes its end.
            EXPECT_EQ(runTask(translator.translate(c.text, u"en"_s)).text, u"b"_s);
        }
    }
}

TEST_F(TranslationClientTest, WebApiRefusalsAndBodies) {
    // An empty object has no sentences, so every call here falls through to the web API.
    outside.on("GET", publicPath, ScriptedAnswer::json("{}"));
    struct Case {
        ScriptedAnswer answer;
        QByteArray retryAfter;
        ChatError kind;
        const char* message;
        std::optional<std::chrono::milliseconds> wait;
    };
    const Case cases[] = {
        {ScriptedAnswer::json(R"({"error":"no"})", 401), {}, ChatError::notAllowed, "translate: HTTP 401 no", {}},
        {ScriptedAnswer::json("", 403), {}, ChatError::notAllowed, "translate: HTTP 403 null", {}},
        {ScriptedAnswer::json(R"({"error":"slow"})", 429), "7", ChatError::rateLimited, "translate: HTTP 429 slow", 7s},
        {ScriptedAnswer::json("{}", 429), "0", ChatError::rateLimited, "translate: HTTP 429 null", {}},
        {ScriptedAnswer::json("{}", 429), {}, ChatError::rateLimited, "translate: HTTP 429 null", {}},
        {ScriptedAnswer::json(R"({"error":"down"})", 502),
         {},
         ChatError::translationFailed,
         "translate: HTTP 502 down",
         {}},
        {ScriptedAnswer::json(R"({"text":""})"), {}, ChatError::translationFailed, "translate: body", {}},
        {ScriptedAnswer::json(R"({"text":7})"), {}, ChatError::translationFailed, "translate: body", {}},
        {ScriptedAnswer::json("not json"), {}, ChatError::translationFailed, "translate: body", {}},
    };
    // Taken by value because the Retry-After header is added to this copy's answer.
    for (auto c : cases) {
        if (!c.retryAfter.isEmpty()) c.answer.headers.append({QByteArray("Retry-After"), c.retryAfter});
        web.on("POST", webPath, c.answer);
        auto translator = client();
        const auto e = failureOf(translator.translate(u"hi"_s, u"ru"_s));
        EXPECT_EQ(e.error(), c.kind) << c.message;
        EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(e.retryAfter(), c.wait) << c.message;
    }
    // Failures are not kept.
    web.on("POST", webPath, ScriptedAnswer::json(R"({"text":"привет"})"));
    auto translator = client();
    // The answer has no "from", so the source language is empty.
    EXPECT_EQ(runTask(translator.translate(u"hi"_s, u"ru"_s)), (Translation{u"привет"_s, u"ru"_s, std::nullopt}));
}

TEST_F(TranslationClientTest, TimeoutsTokensAndTheAccountsMemory) {
    outside.on("GET", publicPath, ScriptedAnswer::json("{}"));
    auto slow = ScriptedAnswer::json(R"({"text":"x"})");
    slow.headDelayMs = 1500;
    web.on("POST", webPath, slow);
    // Here the public timeout is 5 s and the web API's is 300 ms, so the 1500 ms web answer times
    // out as a network error.
    auto late = client(5s, 300ms);
    const auto e = failureOf(late.translate(u"hi"_s, u"ru"_s));
    EXPECT_EQ(e.error(), ChatError::network);
    EXPECT_EQ(e.message(), u"translate: timeout"_s);

    ScriptedAnswer dropped;
    dropped.dropConnection = true;
    web.on("POST", webPath, dropped);
    auto broken = client();
    const auto failed = failureOf(broken.translate(u"hi"_s, u"ru"_s));
    EXPECT_EQ(failed.error(), ChatError::network);
    EXPECT_TRUE(failed.message().value_or(QString()).startsWith(u"translate: "_s));
    // Transport failure text starts with the caller's name and never shows the bearer token.
    EXPECT_FALSE(failed.message().value_or(QString()).contains(u"tok-1"_s));

    web.on("POST", webPath, ScriptedAnswer::json(R"({"text":"x"})"));
    auto translator = client();
    runTask(translator.translate(u"hi"_s, u"ru"_s));
    runTask(translator.translate(u"hi"_s, u"ru"_s));
    const int asked = web.requests().size();
    token = u"tok-2"_s;
    // The same text and target that were just remembered go out again once the token changes, so
    // the memory depends on the token.
    runTask(translator.translate(u"hi"_s, u"ru"_s));
    EXPECT_EQ(web.requests().size(), asked + 1);

    token = std::nullopt;
    const auto signedOut = failureOf(translator.translate(u"hi"_s, u"ru"_s));
    // With no token the call fails as a rejected sign-in and carries no message.
    EXPECT_EQ(signedOut.error(), ChatError::signInRejected);
    EXPECT_FALSE(signedOut.message());
}
