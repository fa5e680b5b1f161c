/*
 * Tests `BridgeHttp`, which sends requests to a bridge's HTTP API, against a `LoopbackHttpServer`
 * that replies with scripted answers and records each request. The fixture builds a caller with
 * the bridge name, a base URL on the server, callables for the token and user id, the error kind
 * for an unavailable bridge and a timeout. The token and user id are read from fixture fields so a
 * test can change them. `chatFailure` and `refusal` run a task and return the exception they
 * expect; if none is thrown, they record a test failure. The tests cover how addresses are built,
 * sign-in checks, non-200 answers, JSON parsing, timeouts, network failures and `whoami` parsing.
 */
#include "data/bridges/bridge_http.h"
#include "platform/json/json.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::LoopbackHttpServer;
using testsupport::runTask;
using testsupport::ScriptedAnswer;

namespace {

struct BridgeHttpTest : ::testing::Test {
    LoopbackHttpServer server;
    std::optional<QString> token = u"tok"_s;
    std::optional<QString> user = u"@anna:ravlen.test"_s;

    BridgeHttp caller(std::chrono::milliseconds timeout = 5s) {
        // The lambdas capture `this`, so every send reads the current `token` and `user` fields
        // rather than the values at construction.
        return BridgeHttp({u"whatsapp"_s, server.url(u"/api/whatsapp/v3"_s), [this] { return token; },
                           [this] { return user; }, ChatError::whatsappUnavailable, timeout});
    }

    template <typename T>
    static ChatException chatFailure(QCoro::Task<T> task) {
        try {
            runTask(std::move(task));
        } catch (const ChatException& e) {
            return e;
        }
        ADD_FAILURE() << "no ChatException";
        // Returns a placeholder so the caller still has a value to inspect after the failure has
        // been recorded.
        return ChatException(ChatError::unknown);
    }

    // Catches only `BridgeRefused`; a `ChatException` thrown instead escapes and fails the test.
    static BridgeRefused refusal(QCoro::Task<boost::json::value> task) {
        try {
            runTask(std::move(task));
        } catch (const BridgeRefused& e) {
            return e;
        }
        ADD_FAILURE() << "no BridgeRefused";
        return BridgeRefused(0, {}, {}, {});
    }
};

}  // namespace

TEST_F(BridgeHttpTest, BuildsTheAddressHeadersAndBody) {
    server.on("POST", u"/api/whatsapp/v3/login/start/phone"_s, ScriptedAnswer::json(R"({"ok":true})"));
    const auto http = caller();
    // The extra `Authorization` header and the `user_id` query value test precedence. The checks
    // below show that the bearer token replaces the given header, while the given `user_id`
    // replaces the signed-in user's id.
    const auto answer =
        runTask(http.send("POST", {u"login"_s, u"start"_s, u"phone"_s}, boost::json::value{{"phone", "+1"}},
                          {{"Authorization", "Basic nope"}, {"X-Extra", "1"}},
                          {{u"login_id"_s, u"L 1"_s}, {u"user_id"_s, u"@other:ravlen.test"_s}}));
    EXPECT_EQ(answer, (boost::json::value{{"ok", true}}));
    const auto& seen = server.requests().last();
    // `user_id` comes first even though it was passed after `login_id`.
    EXPECT_EQ(seen.query.toString(QUrl::FullyDecoded), u"user_id=@other:ravlen.test&login_id=L 1"_s);
    EXPECT_EQ(seen.header("authorization"), QByteArray("Bearer tok"));
    EXPECT_EQ(seen.header("x-extra"), QByteArray("1"));
    EXPECT_EQ(seen.header("content-type"), QByteArray("application/json; charset=utf-8"));
    EXPECT_EQ(seen.body, R"({"phone":"+1"})");
}

TEST_F(BridgeHttpTest, ASlashStaysInsideItsSegment) {
    // The arguments are path segments, a user id and extra query items; a slash is encoded as %2F
    // so that a segment cannot add a path level.
    const auto url = caller().address({u"a/b"_s}, u"@anna:ravlen.test"_s, {});
    EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains(u"/api/whatsapp/v3/a%2Fb?user_id="_s))
        << url.toString().toStdString();
}

TEST_F(BridgeHttpTest, WithoutSignInNothingIsSent) {
    // Three cases: a missing user, an empty token and a missing token. Each must fail before
    // anything is sent.
    for (auto [t, u] : {std::pair<std::optional<QString>, std::optional<QString>>{u"tok"_s, std::nullopt},
                        {u""_s, u"@anna:ravlen.test"_s},
                        {std::nullopt, u"@anna:ravlen.test"_s}}) {
        token = t;
        user = u;
        const auto http = caller();
        const auto e = chatFailure(http.send("GET", {u"whoami"_s}));
        EXPECT_EQ(e.error(), ChatError::signInRejected);
        EXPECT_FALSE(e.message());
    }
    // The server received nothing across all three cases.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(BridgeHttpTest, AnswersOtherThan200AreRefusals) {
    ScriptedAnswer noContent;
    // 204 is a success code in HTTP, but only 200 counts here, so this reply is still a refusal.
    noContent.status = 204;
    server.on("GET", u"/api/whatsapp/v3/empty"_s, noContent);
    ScriptedAnswer html;
    html.status = 500;
    html.body = "<html>oops</html>";
    server.on("GET", u"/api/whatsapp/v3/html"_s, html);
    server.on("GET", u"/api/whatsapp/v3/coded"_s,
              ScriptedAnswer::json(R"({"errcode":"RAVLEN.NOPE","error":"no","tg_error":"X"})", 409));
    const auto http = caller();

    const auto empty = refusal(http.send("GET", {u"empty"_s}));
    EXPECT_EQ(empty.status(), 204);
    // An empty body gives an empty `errcode` and an empty `body`.
    EXPECT_TRUE(empty.errcode().isEmpty());
    EXPECT_TRUE(empty.body().empty());
    // A body that is not JSON is still a refusal that carries its status.
    EXPECT_EQ(refusal(http.send("GET", {u"html"_s})).status(), 500);
    const auto coded = refusal(http.send("GET", {u"coded"_s}));
    EXPECT_EQ(coded.toString(), u"BridgeRefused(409, RAVLEN.NOPE, no)"_s);
    // The refusal keeps the whole body, so members beyond errcode and error can still be read.
    EXPECT_EQ(json::readString(coded.body(), "tg_error").value, u"X"_s);
}

TEST_F(BridgeHttpTest, OkAnswersMustBeJson) {
    server.on("GET", u"/api/whatsapp/v3/true"_s, ScriptedAnswer::json("true"));
    ScriptedAnswer empty;
    server.on("GET", u"/api/whatsapp/v3/empty"_s, empty);
    // A lone 0xff byte is never valid UTF-8, so this body cannot be parsed as JSON text.
    ScriptedAnswer badUtf8 = ScriptedAnswer::json("\"\xff\"");
    server.on("GET", u"/api/whatsapp/v3/bad"_s, badUtf8);
    const auto http = caller();
    // A bare JSON `true` is accepted, so any JSON value passes, not only objects.
    EXPECT_EQ(runTask(http.send("GET", {u"true"_s})), boost::json::value(true));
    for (const auto* path : {"empty", "bad"}) {
        const auto e = chatFailure(http.send("GET", {QString::fromUtf8(path)}));
        // An empty body and a badly encoded body both end the same way.
        EXPECT_EQ(e.error(), ChatError::unknown);
        EXPECT_EQ(e.message(), u"whatsapp: not JSON"_s);
    }
}

TEST_F(BridgeHttpTest, TimeoutAndNetworkFailures) {
    ScriptedAnswer slow = ScriptedAnswer::json("{}");
    // The 1000 ms delay before the headers is longer than the 200 ms timeout below. The timeout
    // ends with the configured unavailable error kind, not a network error.
    slow.headDelayMs = 1000;
    server.on("GET", u"/api/whatsapp/v3/slow"_s, slow);
    const auto timedOut = chatFailure(caller(200ms).send("GET", {u"slow"_s}));
    EXPECT_EQ(timedOut.error(), ChatError::whatsappUnavailable);
    EXPECT_EQ(timedOut.message(), u"whatsapp: timeout"_s);

    // Port 1 on loopback is expected to refuse the connection, which gives the network error kind,
    // with the bridge name leading the message.
    BridgeHttp nowhere({u"whatsapp"_s, QUrl(u"http://127.0.0.1:1/api/whatsapp/v3"_s),
                        [] { return std::optional(u"t"_s); }, [] { return std::optional(u"@a:b"_s); },
                        ChatError::whatsappUnavailable, 5s});
    const auto refused = chatFailure(nowhere.send("GET", {u"whoami"_s}));
    EXPECT_EQ(refused.error(), ChatError::network);
    EXPECT_TRUE(refused.message()->startsWith(u"whatsapp: "_s));
}

TEST_F(BridgeHttpTest, WhoamiReadsLogins) {
    server.on("GET", u"/api/whatsapp/v3/whoami"_s, ScriptedAnswer::json(R"({
        "bridge_bot": "@whatsapp=bot:ravlen.test",
        "ravlen_double_puppet": true,
        "logins": [
            {"id": "b", "name": "Own", "profile": {"name": "", "phone": "+7", "avatar": "https://x/y.png"},
             "state": {"state_event": "CONNECTED"}},
            {"id": "", "name": "skipped"},
            {"name": "no id"},
            {"id": "a", "state_event": "TRANSIENT_DISCONNECT", "profile": {"avatar": "mxc://s/m", "username": "u"}},
            "not an object"
        ]})"));
    // The mapper turns a refusal into an exception; this 200 answer never uses it.
    const auto status = runTask(caller().whoami(
        ChatNetwork::whatsapp, [](const BridgeRefused&) { return ChatException(ChatError::whatsappNotAllowed); }));
    // The entries with an empty id or no id, and the one that is not an object, are dropped,
    // leaving "a" and "b". The expectations below also show which parts of each kept entry
    // survive.
    EXPECT_TRUE(status.connected);
    EXPECT_TRUE(status.doublePuppet);
    ASSERT_TRUE(status.primary);
    // Login "a" is expected as primary; its top-level `state_event` gives offline, and its mxc
    // avatar and username are kept.
    EXPECT_EQ(*status.primary, (BridgeLogin{u"a"_s, {}, {}, u"u"_s, u"mxc://s/m"_s, BridgeLoginState::offline}));
    ASSERT_EQ(status.others.size(), 1);
    // For login "b", the https avatar does not survive, while the top-level name, the phone and
    // the nested CONNECTED state do.
    EXPECT_EQ(status.others[0],
              (BridgeLogin{u"b"_s, u"Own"_s, u"+7"_s, {}, std::nullopt, BridgeLoginState::connected}));
}

TEST_F(BridgeHttpTest, WhoamiOfAnUnknownUser) {
    const auto map = [](const BridgeRefused&) { return ChatException(ChatError::whatsappNotAllowed); };
    // A 403 with `M_FORBIDDEN` means the bridge does not know the user, which reads as "not
    // connected" rather than an error.
    server.on("GET", u"/api/whatsapp/v3/whoami"_s, ScriptedAnswer::json(R"({"errcode":"M_FORBIDDEN"})", 403));
    EXPECT_EQ(runTask(caller().whoami(ChatNetwork::whatsapp, map)), BridgeStatus::notConnected());
    server.on("GET", u"/api/whatsapp/v3/whoami"_s, ScriptedAnswer::json(R"({"errcode":"M_OTHER"})", 403));
    // Any other 403 code goes through the mapper and is thrown.
    EXPECT_EQ(chatFailure(caller().whoami(ChatNetwork::whatsapp, map)).error(), ChatError::whatsappNotAllowed);
}
