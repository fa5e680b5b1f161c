/*
 * Tests drive HttpProjectBotsService against a loopback HTTP server, which records every request
 * it receives and replays the answer scripted for its method and path. Each test builds a fresh
 * service through the fixture, and its token getter reads the fixture's token member on each call,
 * so changing that member changes what later requests carry. The tests cover the method, path,
 * body and headers of each route, how bots, keys and limits are read, how refusal statuses map to
 * ChatError kinds and messages, malformed answers, and timeouts, dropped connections and a missing
 * token. runTask runs a coroutine to its result, and failureOf yields the error whose kind,
 * message and retry delay are compared.
 */
#include "data/web/project_bots_client.h"
#include "platform/json/json.h"
#include "tests/data/web_api_fixture.h"
#include "tests/support/loopback_http_server.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::LoopbackHttpServer;
using testsupport::runTask;
using testsupport::ScriptedAnswer;
using webapitest::failureOf;

namespace {

// created_at is fractional seconds, so 1700000000.25 is read as 1700000000250 ms. used_at is whole
// seconds, so 1700000100 becomes 1700000100000 ms. The link is https, so it is kept.
const char* botJson = R"({"id":"b1","name":"Build","room_id":"!r:ravlen.test","created_at":1700000000.25,
    "key_tail":"x9Zq","used_at":1700000100,"link":"https://chat.ravlen.test/read/b1"})";

// The lambda handed to each service captures this and reads token when a request is made, so a
// test can switch or clear the token between calls.
struct ProjectBotsTest : ::testing::Test {
    LoopbackHttpServer server;
    std::optional<QString> token = u"secret-token"_s;

    // Routes are joined onto the /api/bots/v1 base on the loopback server. The 5 s default is
    // shortened only where a test wants a timeout.
    HttpProjectBotsService service(std::chrono::milliseconds timeout = 5s) {
        return HttpProjectBotsService([this] { return token; }, {server.url(u"/api/bots/v1"_s), timeout, {}});
    }
};

// Wraps botJson under "bot", the answer shape used by rename, setPicture, openLink and closeLink.
QByteArray botAnswer() {
    return QByteArray(R"({"bot":)") + botJson + "}";
}

}  // namespace

// One table checks every route: the verb, the path built from the bot id, and the JSON body or the
// lack of one.
TEST_F(ProjectBotsTest, EveryRouteSendsItsMethodPathAndBody) {
    struct Case {
        const char* name;
        QByteArray method;
        QString path;
        QByteArray answer;
        std::function<QCoro::Task<void>(HttpProjectBotsService&)> call;
        QByteArray body;
    };
    const QByteArray keyed = QByteArray(R"({"key":"full-key","bot":)") + botJson + "}";
    // Awaits a task and drops its result, so every call fits the single Task<void> signature of
    // Case::call. deleteBot is passed through without it.
    auto ignore = [](auto task) -> QCoro::Task<void> { co_await std::move(task); };
    // create and newKey answer with a "key" beside the bot, so they get the keyed answer. Routes
    // that send nothing expect an empty body. A null picture is sent as an explicit "avatar":null
    // rather than being left out.
    const Case cases[] = {
        {"create", "POST", u"/api/bots/v1/bots"_s, keyed, [&](auto& s) { return ignore(s.create(u"Build"_s)); },
         R"({"name":"Build"})"},
        {"rename", "PATCH", u"/api/bots/v1/bots/b1"_s, botAnswer(),
         [&](auto& s) { return ignore(s.rename(u"b1"_s, u"New"_s)); }, R"({"name":"New"})"},
        {"picture", "PATCH", u"/api/bots/v1/bots/b1"_s, botAnswer(),
         [&](auto& s) { return ignore(s.setPicture(u"b1"_s, u"mxc://ravlen.test/p"_s)); },
         R"({"avatar":"mxc://ravlen.test/p"})"},
        {"no picture", "PATCH", u"/api/bots/v1/bots/b1"_s, botAnswer(),
         [&](auto& s) { return ignore(s.setPicture(u"b1"_s, std::nullopt)); }, R"({"avatar":null})"},
        {"new key", "POST", u"/api/bots/v1/bots/b1/key"_s, keyed, [&](auto& s) { return ignore(s.newKey(u"b1"_s)); },
         ""},
        {"delete", "DELETE", u"/api/bots/v1/bots/b1"_s, "{}", [&](auto& s) { return s.deleteBot(u"b1"_s); }, ""},
        {"open link", "POST", u"/api/bots/v1/bots/b1/link"_s, botAnswer(),
         [&](auto& s) { return ignore(s.openLink(u"b1"_s)); }, ""},
        {"close link", "DELETE", u"/api/bots/v1/bots/b1/link"_s, botAnswer(),
         [&](auto& s) { return ignore(s.closeLink(u"b1"_s)); }, ""},
    };
    for (const auto& c : cases) {
        // Re-registering the route replaces the previous answer, so each case gets its own reply.
        server.on(c.method, c.path, ScriptedAnswer::json(c.answer));
        auto bots = service();
        EXPECT_NO_THROW(runTask(c.call(bots))) << c.name;
        ASSERT_FALSE(server.requests().isEmpty()) << c.name;
        const auto& seen = server.requests().last();
        EXPECT_EQ(seen.method, c.method) << c.name;
        EXPECT_EQ(seen.path, c.path) << c.name;
        EXPECT_EQ(seen.body, c.body) << c.name;
        // Every route sends the bearer token that the getter returned.
        EXPECT_EQ(seen.header("authorization"), QByteArray("Bearer secret-token")) << c.name;
        // A content type is sent exactly when there is a body, so the bodiless POST and DELETE
        // routes carry none.
        EXPECT_EQ(seen.header("content-type").has_value(), !c.body.isEmpty()) << c.name;
    }
}

TEST_F(ProjectBotsTest, ReadsBotsKeysAndLimits) {
    server.on("POST", u"/api/bots/v1/bots"_s,
              ScriptedAnswer::json(QByteArray(R"({"key":"full-key","bot":)") + botJson + "}"));
    // create returns the full key together with the parsed bot. Only the key's tail is kept inside
    // the bot itself.
    const auto made = runTask(service().create(u"Build"_s));
    EXPECT_EQ(made.key, u"full-key"_s);
    EXPECT_EQ(made.bot.created, QDateTime::fromMSecsSinceEpoch(1700000000250, Qt::UTC));
    EXPECT_EQ(made.bot.usedAt, QDateTime::fromMSecsSinceEpoch(1700000100000, Qt::UTC));
    EXPECT_EQ(made.bot.link, u"https://chat.ravlen.test/read/b1"_s);
    EXPECT_EQ(made.bot.keyTail, u"x9Zq"_s);

    struct Case {
        const char* answer;
        int bots, botLimit, nameLimit;
    };
    // The defaults are 20 bots and 64 name characters. A bot limit of 0 falls back to 20, while
    // the name limit of 32 is kept. 5.0 and "9" are not integers, so both fall back. In the last
    // case, bot "a" is kept even though its name is empty, the entry with an empty id and the bare
    // 7 are skipped, and the bot limit of 3 is read.
    const Case cases[] = {
        {R"({"bots":[]})", 0, 20, 64},
        {R"({"bots":[],"limits":{"bots":0,"name":32}})", 0, 20, 32},
        {R"({"bots":[],"limits":{"bots":5.0,"name":"9"}})", 0, 20, 64},  // only integers count
        // a half second since the epoch, an http link (dropped) and a bot without an id (skipped)
        {R"({"bots":[{"id":"a","name":"","room_id":"!r","created_at":0.5,"link":"http://x"},
                     {"id":"","name":"n","room_id":"!r","created_at":1}, 7],"limits":{"bots":3}})",
         1, 3, 64},
    };
    for (const auto& c : cases) {
        server.on("GET", u"/api/bots/v1/bots"_s, ScriptedAnswer::json(c.answer));
        const auto list = runTask(service().list());
        EXPECT_EQ(list.bots.size(), c.bots) << c.answer;
        EXPECT_EQ(list.botLimit, c.botLimit) << c.answer;
        EXPECT_EQ(list.nameLimit, c.nameLimit) << c.answer;
    }
    // The answer registered last is the fourth case, so the single bot listed is "a".
    const auto last = runTask(service().list()).bots.value(0);
    // 0.5 s since the epoch gives 500 ms.
    EXPECT_EQ(last.created, QDateTime::fromMSecsSinceEpoch(500, Qt::UTC));
    // The http link is dropped, leaving the optional empty.
    EXPECT_FALSE(last.link);
}

TEST_F(ProjectBotsTest, RefusalsMapToKindsWithTheServersPlainCode) {
    struct Case {
        int status;
        const char* body;
        ChatError kind;
        const char* message;
        std::optional<std::chrono::milliseconds> retryAfter;
    };
    // The message is "project bots: <status>", followed by the server's error code only when that
    // code is plain. "Bad Name!" and "limit\n" are dropped, and a 409 whose code is not exactly
    // "limit" stays unknown. A 400 "invalid" counts as an invalid name only with field "name".
    // retry_after 1.5 becomes 1500 ms, and 0 gives no delay. A 404 or 502 maps by status alone,
    // even when the body is not JSON.
    const Case cases[] = {
        {400,
         R"({"error":"invalid","field":"name"})",
         ChatError::projectBotNameInvalid,
         "project bots: 400 invalid",
         {}},
        {400, R"({"error":"invalid","field":"avatar"})", ChatError::unknown, "project bots: 400 invalid", {}},
        {400, R"({"error":"Bad Name!"})", ChatError::unknown, "project bots: 400", {}},  // not a plain code
        {409, R"({"error":"limit\n"})", ChatError::unknown, "project bots: 409", {}},
        {401, "", ChatError::signInRejected, "project bots: 401", {}},
        {403, R"({"error":"forbidden"})", ChatError::notAllowed, "project bots: 403 forbidden", {}},
        {404, "not json", ChatError::projectBotGone, "project bots: 404", {}},
        {409, R"({"error":"limit"})", ChatError::projectBotsLimit, "project bots: 409 limit", {}},
        {409, R"({"error":"taken"})", ChatError::unknown, "project bots: 409 taken", {}},
        {429, R"({"error":"slow_down","retry_after":1.5})", ChatError::rateLimited, "project bots: 429 slow_down",
         1500ms},
        {429, R"({"retry_after":0})", ChatError::rateLimited, "project bots: 429", {}},
        {418, "{}", ChatError::unknown, "project bots: 418", {}},
        {502, "<html>", ChatError::projectBotsUnavailable, "project bots: 502", {}},
    };
    for (const auto& c : cases) {
        // The body is sent as given with the chosen status, even when it is not JSON.
        server.on("GET", u"/api/bots/v1/bots"_s, ScriptedAnswer::json(c.body, c.status));
        const auto e = failureOf(service().list());
        EXPECT_EQ(e.error(), c.kind) << c.status << c.body;
        EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.status << c.body;
        EXPECT_EQ(e.retryAfter(), c.retryAfter) << c.status << c.body;
    }
}

TEST_F(ProjectBotsTest, MalformedAnswersFailWithTheirMessages) {
    struct Case {
        QByteArray method;
        QString path;
        ScriptedAnswer answer;
        std::function<QCoro::Task<void>(HttpProjectBotsService&)> call;
        const char* message;
    };
    auto ignore = [](auto task) -> QCoro::Task<void> { co_await std::move(task); };
    // A 204 carries no body, and deleteBot still needs a JSON answer (the route test gives it
    // "{}"), so it fails as bad json.
    ScriptedAnswer noContent;
    noContent.status = 204;
    // "[1]" is not an object, so it is bad json. An object under "bots" is no list. A bot with an
    // empty id is no bot. A bot answer without "key" fails newKey. A null bot fails create.
    const Case cases[] = {
        {"DELETE", u"/api/bots/v1/bots/b1"_s, noContent, [](auto& s) { return s.deleteBot(u"b1"_s); },
         "project bots: bad json"},
        {"GET", u"/api/bots/v1/bots"_s, ScriptedAnswer::json("[1]"), [&](auto& s) { return ignore(s.list()); },
         "project bots: bad json"},
        {"GET", u"/api/bots/v1/bots"_s, ScriptedAnswer::json(R"({"bots":{}})"),
         [&](auto& s) { return ignore(s.list()); }, "project bots: no list"},
        {"POST", u"/api/bots/v1/bots/b1/link"_s,
         ScriptedAnswer::json(R"({"bot":{"id":"","name":"n","room_id":"!r","created_at":1}})"),
         [&](auto& s) { return ignore(s.openLink(u"b1"_s)); }, "project bots: no bot"},
        {"POST", u"/api/bots/v1/bots/b1/key"_s, ScriptedAnswer::json(botAnswer()),
         [&](auto& s) { return ignore(s.newKey(u"b1"_s)); }, "project bots: no key"},
        {"POST", u"/api/bots/v1/bots"_s, ScriptedAnswer::json(R"({"key":"k","bot":null})"),
         [&](auto& s) { return ignore(s.create(u"n"_s)); }, "project bots: no bot"},
    };
    for (const auto& c : cases) {
        server.on(c.method, c.path, c.answer);
        auto bots = service();
        const auto e = failureOf(c.call(bots));
        EXPECT_EQ(e.error(), ChatError::unknown) << c.message;
        EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
    }
}

TEST_F(ProjectBotsTest, TimeoutsBrokenConnectionsAndNoToken) {
    ScriptedAnswer slow = ScriptedAnswer::json(R"({"bots":[]})");
    // The head of the answer comes 1500 ms late against a 300 ms timeout. For this service that
    // counts as unavailable, not as a network error.
    slow.headDelayMs = 1500;
    server.on("GET", u"/api/bots/v1/bots"_s, slow);
    const auto late = failureOf(service(300ms).list());
    EXPECT_EQ(late.error(), ChatError::projectBotsUnavailable);
    EXPECT_EQ(late.message(), u"project bots: timeout"_s);

    ScriptedAnswer dropped;
    dropped.dropConnection = true;
    server.on("GET", u"/api/bots/v1/bots"_s, dropped);
    const auto broken = failureOf(service().list());
    EXPECT_EQ(broken.error(), ChatError::network);
    ASSERT_TRUE(broken.message());
    EXPECT_TRUE(broken.message()->startsWith(u"project bots: "_s));
    // The error text must not echo the bearer token.
    EXPECT_FALSE(broken.message()->contains(u"secret-token"_s));

    // The request count is taken before the no-token calls, to prove that they send nothing.
    const int sent = server.requests().size();
    // An absent token and an empty token are both treated as no token. The call fails as
    // signInRejected without a message and without contacting the server.
    for (const auto& none : {std::optional<QString>(), std::optional<QString>(u""_s)}) {
        token = none;
        const auto e = failureOf(service().list());
        EXPECT_EQ(e.error(), ChatError::signInRejected);
        EXPECT_FALSE(e.message());
    }
    EXPECT_EQ(server.requests().size(), sent);
}
