/*
 * Tests TranscriptionClient, which posts a media address to /transcribe and returns the text so
 * far along with a done flag. 202 answers are partial and are not kept, so the next call asks
 * again. A 200 final text is kept for that media and token, so repeat calls are answered without a
 * request until the token changes. The tests also check how statuses and Retry-After map to errors
 * and wait times, and cover timeouts, dropped connections and a missing token.
 */
#include "data/web/transcription_client.h"
#include "tests/data/web_api_fixture.h"
#include "tests/support/loopback_http_server.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::LoopbackHttpServer;
using testsupport::runTask;
using testsupport::ScriptedAnswer;
using webapitest::failureOf;

namespace {

const QString path = u"/api/v1/transcribe"_s;
const QString media = u"mxc://ravlen.test/voice1"_s;

struct TranscriptionClientTest : ::testing::Test {
    LoopbackHttpServer server;
    std::optional<QString> token = u"tok-1"_s;

    TranscriptionClient client(std::chrono::milliseconds timeout = 5s) {
        return TranscriptionClient([this] { return token; }, {server.url(u"/api/v1"_s), timeout, {}});
    }
};

}  // namespace

// toString gives only the length, so "secret words" shows as 12 chars and the words themselves
// never appear.
TEST(TranscriptionRecord, TextFormHidesTheText) {
    EXPECT_EQ((Transcription{u"secret words"_s, true}).toString(), u"Transcription(done: true, 12 chars)"_s);
    EXPECT_EQ((Transcription{QString(), false}).toString(), u"Transcription(done: false, 0 chars)"_s);
}

TEST_F(TranscriptionClientTest, ProgressIsAskedAgainAndTheFinalTextIsKept) {
    // Two partial 202 answers come before the final 200.
    server.queue("POST", path,
                 {ScriptedAnswer::json(R"({"text":""})", 202), ScriptedAnswer::json(R"({"text":"hello"})", 202),
                  ScriptedAnswer::json(R"({"text":"hello there"})")});
    auto transcriber = client();
    EXPECT_EQ(runTask(transcriber.transcribe(media)), (Transcription{QString(), false}));
    EXPECT_EQ(runTask(transcriber.transcribe(media)), (Transcription{u"hello"_s, false}));
    EXPECT_EQ(runTask(transcriber.transcribe(media)), (Transcription{u"hello there"_s, true}));
    // The fourth call is served from the kept final text, so the server sees only three requests.
    EXPECT_EQ(runTask(transcriber.transcribe(media)), (Transcription{u"hello there"_s, true}));
    EXPECT_EQ(server.requestsTo(path).size(), 3);
    const auto& seen = server.requests().last();
    EXPECT_EQ(seen.body, R"({"media":"mxc://ravlen.test/voice1"})");
    EXPECT_EQ(seen.header("authorization"), QByteArray("Bearer tok-1"));
    EXPECT_EQ(seen.header("content-type"), QByteArray("application/json; charset=utf-8"));

    // Another account: the same media is transcribed anew.
    token = u"tok-2"_s;
    runTask(transcriber.transcribe(media));
    EXPECT_EQ(server.requestsTo(path).size(), 4);
}

TEST_F(TranscriptionClientTest, Refusals) {
    struct Case {
        ScriptedAnswer answer;
        QByteArray retryAfter;
        ChatError kind;
        const char* message;
        std::optional<std::chrono::milliseconds> wait;
    };
    // A 200 or 202 without a string text fails, and so does a body that is not JSON. 401 and 403
    // map to notAllowed, and 413 maps to transcriptionTooLong. A Retry-After of 12 gives 12 s,
    // while 0 gives no wait. A 503 with "busy" is a rate limit with a 30 s wait, but a 503 with
    // any other error is a failure and carries no wait, even though the header was sent.
    const Case cases[] = {
        {ScriptedAnswer::json("{}"), {}, ChatError::transcriptionFailed, "transcribe: HTTP 200 null", {}},
        {ScriptedAnswer::json(R"({"text":null})", 202),
         {},
         ChatError::transcriptionFailed,
         "transcribe: HTTP 202 null",
         {}},
        {ScriptedAnswer::json("<html>"), {}, ChatError::transcriptionFailed, "transcribe: HTTP 200 null", {}},
        {ScriptedAnswer::json(R"({"error":"denied"})", 401),
         {},
         ChatError::notAllowed,
         "transcribe: HTTP 401 denied",
         {}},
        {ScriptedAnswer::json("{}", 403), {}, ChatError::notAllowed, "transcribe: HTTP 403 null", {}},
        {ScriptedAnswer::json(R"({"error":"long"})", 413),
         {},
         ChatError::transcriptionTooLong,
         "transcribe: HTTP 413 long",
         {}},
        {ScriptedAnswer::json("{}", 429), "12", ChatError::rateLimited, "transcribe: HTTP 429 null", 12s},
        {ScriptedAnswer::json("{}", 429), "0", ChatError::rateLimited, "transcribe: HTTP 429 null", {}},
        {ScriptedAnswer::json(R"({"error":"busy"})", 503), "30", ChatError::rateLimited, "transcribe: HTTP 503 busy",
         30s},
        {ScriptedAnswer::json(R"({"error":"broken"})", 503),
         "30",
         ChatError::transcriptionFailed,
         "transcribe: HTTP 503 broken",
         {}},
        {ScriptedAnswer::json(R"({"error":"x"})", 500),
         {},
         ChatError::transcriptionFailed,
         "transcribe: HTTP 500 x",
         {}},
    };
    // Each case is taken by copy, so the Retry-After header can be appended without touching the
    // const table.
    for (auto c : cases) {
        if (!c.retryAfter.isEmpty()) c.answer.headers.append({QByteArray("Retry-After"), c.retryAfter});
        server.on("POST", path, c.answer);
        auto transcriber = client();
        const auto e = failureOf(transcriber.transcribe(media));
        EXPECT_EQ(e.error(), c.kind) << c.message;
        EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(e.retryAfter(), c.wait) << c.message;
    }
}

TEST_F(TranscriptionClientTest, TimeoutsBrokenConnectionsAndNoToken) {
    auto slow = ScriptedAnswer::json(R"({"text":"x"})");
    slow.headDelayMs = 1500;
    server.on("POST", path, slow);
    // A 1500 ms delay against a 300 ms timeout is reported as a network error with the message
    // "transcribe: timeout".
    auto late = client(300ms);
    const auto e = failureOf(late.transcribe(media));
    EXPECT_EQ(e.error(), ChatError::network);
    EXPECT_EQ(e.message(), u"transcribe: timeout"_s);

    ScriptedAnswer dropped;
    dropped.dropConnection = true;
    server.on("POST", path, dropped);
    auto transcriber = client();
    const auto broken = failureOf(transcriber.transcribe(media));
    EXPECT_EQ(broken.error(), ChatError::network);
    EXPECT_TRUE(broken.message().value_or(QString()).startsWith(u"transcribe: "_s));

    const int sent = server.requests().size();
    // An absent token and an empty token are both refused before any request is made.
    for (const auto& none : {std::optional<QString>(), std::optional<QString>(u""_s)}) {
        token = none;
        const auto refused = failureOf(transcriber.transcribe(media));
        EXPECT_EQ(refused.error(), ChatError::signInRejected);
        EXPECT_FALSE(refused.message());
    }
    EXPECT_EQ(server.requests().size(), sent);
}
