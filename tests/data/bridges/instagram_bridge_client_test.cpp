/*
 * Tests `InstagramBridgeClient` against a `LoopbackHttpServer` whose routes sit under `base`. Most
 * tests are tables of `Case` rows: each row scripts an answer, calls the client, and compares the
 * `Outcome` from `outcomeOf` with the expected one. The row name is printed when a comparison
 * fails. Rows of one table register the same route again with `server.on`, so each row relies on
 * its answer replacing the previous one. The client is given the server's root URL, and the
 * expected paths show it adds `base` itself. The tests cover routes, request contents, step
 * parsing, step equality, refusal tables, device and token refusals, timeouts and `whoami`.
 */
#include "data/bridges/instagram_bridge_client.h"
#include "platform/json/json.h"
#include "tests/data/bridge_client_outcome.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using bridgetest::Outcome;
using bridgetest::outcomeOf;
using testsupport::LoopbackHttpServer;
using testsupport::ScriptedAnswer;

namespace {

const QString base = u"/api/instagram/v3"_s;

// A cookies step answer with the given "cookies" member.
QByteArray cookiesAnswer(const char* cookies) {
    // Wraps the given text as the `cookies` member of a step with login id L, txn id T and a fixed
    // step id. The text is inserted as raw JSON, not quoted.
    return R"({"login_id":"L","type":"cookies","step_id":"fi.mau.meta.cookies","txn_id":"T","cookies":)" +
           QByteArray(cookies) + "}";
}

// A cookies member that passes every check in `ReadsSteps`: an https URL on the expected host, a
// pattern that compiles and has text, and text field ids.
const char* const goodCookies =
    R"({"url":"https://www.instagram.com/accounts/login/","wait_for_url_pattern":"^https://www\\.instagram\\.com/$",
        "fields":[{"id":"sessionid"},{"id":"csrftoken"},{"id":"ds_user_id"}]})";

struct InstagramClientTest : ::testing::Test {
    LoopbackHttpServer server;

    InstagramBridgeClient client(std::chrono::milliseconds timeout = 5s) {
        // The config holds the server root, the timeout and a null third member.
        return InstagramBridgeClient([] { return std::optional(u"tok"_s); },
                                     [] { return std::optional(u"@anna:ravlen.test"_s); },
                                     {server.url(u"/"_s), timeout, nullptr});
    }

    // A step with two requested fields; `submitCookies` sends only those of them that have a
    // value.
    static InstagramStep step() {
        InstagramStep s;
        s.loginId = u"L"_s;
        s.stepId = u"S"_s;
        s.txnId = u"T"_s;
        s.fields = {u"sessionid"_s, u"csrftoken"_s};
        return s;
    }
};

}  // namespace

TEST_F(InstagramClientTest, EveryRouteSendsItsPathQueryAndBody) {
    struct Case {
        const char* name;
        std::function<Outcome(const InstagramBridgeClient&)> call;
        QString path;
        QString query;
        QByteArray body;
        QByteArray answer;
    };
    // Three cookies: `sessionid` has a value, `csrftoken` is empty and `mid` is not requested. Of
    // these, only `sessionid` goes into the body.
    const InstagramWebSession session{{{u"sessionid"_s, u"s1"_s}, {u"csrftoken"_s, u""_s}, {u"mid"_s, u"m"_s}},
                                      u"Browser/1.0"_s};
    const Case cases[] = {
        {"start", [](auto& c) { return outcomeOf(c.start()); }, u"/login/start/instagram"_s,
         u"user_id=@anna:ravlen.test"_s, "{}", cookiesAnswer(goodCookies)},
        {"reconnect", [](auto& c) { return outcomeOf(c.start(u"old"_s)); }, u"/login/start/instagram"_s,
         u"user_id=@anna:ravlen.test&login_id=old"_s, "{}", cookiesAnswer(goodCookies)},
        // Only asked-for cookies with a value go out.
        {"cookies", [&](auto& c) { return outcomeOf(c.submitCookies(step(), session)); }, u"/login/step/L/S/cookies"_s,
         u"user_id=@anna:ravlen.test&txn_id=T"_s, R"({"sessionid":"s1"})",
         R"({"login_id":"L","type":"complete","step_id":"x","complete":{"user_login_id":"U"}})"},
        {"cancel", [](auto& c) { return outcomeOf(c.cancel(step())); }, u"/login/cancel/L"_s,
         u"user_id=@anna:ravlen.test"_s, "{}", "{}"},
        {"logout", [](auto& c) { return outcomeOf(c.logout(u"LL"_s)); }, u"/logout/LL"_s,
         u"user_id=@anna:ravlen.test"_s, "{}", "{}"},
        {"double puppet", [](auto& c) { return outcomeOf(c.doublePuppet(u"jwt"_s)); }, u"/ravlen/double_puppet"_s,
         u"user_id=@anna:ravlen.test"_s, R"({"login_token":"jwt"})", "{}"},
        {"resolve", [](auto& c) { return outcomeOf(c.resolveMedia(u"$ev1"_s)); }, u"/resolve_media/$ev1"_s,
         u"user_id=@anna:ravlen.test"_s, "{}", "{}"},
    };
    // Counting the requests before and after each call proves that each route sends exactly one
    // request.
    for (const auto& c : cases) {
        server.on("POST", base + c.path, ScriptedAnswer::json(c.answer));
        const auto before = server.requests().size();
        EXPECT_EQ(c.call(client()), Outcome::ok()) << c.name;
        ASSERT_EQ(server.requests().size(), before + 1) << c.name;
        const auto& seen = server.requests().last();
        EXPECT_EQ(seen.path, base + c.path) << c.name;
        EXPECT_EQ(seen.query.toString(QUrl::FullyDecoded), c.query) << c.name;
        EXPECT_EQ(seen.body, c.body) << c.name;
        EXPECT_EQ(seen.header("authorization"), QByteArray("Bearer tok")) << c.name;
    }
    // The user agent of the cookies request comes from the session's second member.
    EXPECT_EQ(server.requestsTo(base + u"/login/step/L/S/cookies"_s).last().header("user-agent"),
              QByteArray("Browser/1.0"));
}

TEST_F(InstagramClientTest, ReadsSteps) {
    const auto notAStep = Outcome::chat(ChatError::unknown, u"instagram: not a step"_s);
    const auto odd = Outcome::chat(ChatError::unknown, u"instagram: odd step"_s);
    struct Case {
        const char* name;
        QByteArray answer;
        Outcome outcome;
    };
    // "odd step" covers a cookies step whose `cookies` member fails a check; "not a step" covers a
    // bad envelope, such as a wrong or missing `step_id` or a `login_id` that is not text.
    const Case cases[] = {
        {"cookies", cookiesAnswer(goodCookies), Outcome::ok()},
        {"done", R"({"login_id":"L","type":"complete","step_id":"x"})", Outcome::ok()},
        {"plain http",
         cookiesAnswer(R"({"url":"http://www.instagram.com/","wait_for_url_pattern":"x","fields":[{"id":"a"}]})"), odd},
        {"other host",
         cookiesAnswer(R"({"url":"https://help.instagram.com/","wait_for_url_pattern":"x","fields":[{"id":"a"}]})"),
         odd},
        {"look-alike host",
         cookiesAnswer(
             R"({"url":"https://www.instagram.com.evil.test/","wait_for_url_pattern":"x","fields":[{"id":"a"}]})"),
         odd},
        {"url not a text", cookiesAnswer(R"({"url":5,"wait_for_url_pattern":"x","fields":[{"id":"a"}]})"), odd},
        {"pattern does not compile",
         cookiesAnswer(R"({"url":"https://www.instagram.com/","wait_for_url_pattern":"(","fields":[{"id":"a"}]})"),
         odd},
        {"empty pattern",
         cookiesAnswer(R"({"url":"https://www.instagram.com/","wait_for_url_pattern":"","fields":[{"id":"a"}]})"), odd},
        {"no text field ids",
         cookiesAnswer(
             R"({"url":"https://www.instagram.com/","wait_for_url_pattern":"x","fields":[{"id":1},"a",{"name":"b"}]})"),
         odd},
        {"no cookies member", R"({"login_id":"L","type":"cookies","step_id":"fi.mau.meta.cookies"})", odd},
        {"other step id", R"({"login_id":"L","type":"cookies","step_id":"fi.mau.meta.other"})", notAStep},
        {"no step id", R"({"login_id":"L","type":"complete"})", notAStep},
        {"login id not a text", R"({"login_id":null,"type":"complete","step_id":"x"})", notAStep},
        {"an array", "[]", Outcome::chat(ChatError::unknown, u"instagram: not an object"_s)},
        {"not JSON", "{", Outcome::chat(ChatError::unknown, u"instagram: not JSON"_s)},
    };
    for (const auto& c : cases) {
        server.on("POST", base + u"/login/start/instagram"_s, ScriptedAnswer::json(c.answer));
        EXPECT_EQ(outcomeOf(client().start()), c.outcome) << c.name;
    }
}

TEST_F(InstagramClientTest, AStepKeepsWhatTheBridgeGave) {
    server.on("POST", base + u"/login/start/instagram"_s,
              ScriptedAnswer::json(cookiesAnswer(R"({"url":"https://www.instagram.com/accounts/login/",
                  "wait_for_url_pattern":"^https://www\\.instagram\\.com/$",
                  "fields":[{"id":"sessionid"},{"id":2},{"id":"csrftoken"}]})")));
    std::optional<InstagramStep> got;
    ASSERT_EQ(outcomeOf(client().start(), &got), Outcome::ok());
    EXPECT_EQ(got->kind, InstagramStepKind::cookies);
    EXPECT_EQ(got->txnId, u"T"_s);
    EXPECT_EQ(got->url, QUrl(u"https://www.instagram.com/accounts/login/"_s));
    EXPECT_EQ(got->fields, (QStringList{u"sessionid"_s, u"csrftoken"_s}));
    // The pattern is anchored at both ends, so it matches the bare home page but not the login
    // page.
    EXPECT_TRUE(got->urlPattern->match(u"https://www.instagram.com/"_s).hasMatch());
    EXPECT_FALSE(got->urlPattern->match(u"https://www.instagram.com/accounts/login/"_s).hasMatch());
    EXPECT_EQ(got->toString(), u"InstagramStep(cookies, L, fi.mau.meta.cookies)"_s);

    // Equal steps hash alike; the pattern counts by its text.
    auto same = *got;
    same.urlPattern = QRegularExpression(got->urlPattern->pattern());
    EXPECT_EQ(same, *got);
    EXPECT_EQ(qHash(same), qHash(*got));
    // A pattern with different text makes the steps unequal.
    auto other = *got;
    other.urlPattern = QRegularExpression(u"^https://www\\.instagram\\.com/x$"_s);
    EXPECT_NE(other, *got);
}

// The rows show that a refusal's kind depends on the status and the errcode together.
// `META_ACCOUNT_SUSPENDED` gives logins-off with error "logins_off" under 403, suspended under 403
// alone, and unknown under 400. A 401 gives `signInRejected` whatever the code. 404 and 410 give
// login-expired even with a challenge code, while 400 with that code gives confirm. The message is
// always "HTTP", the status and the errcode, which is empty when the body has none.
TEST_F(InstagramClientTest, RefusalsGoThroughTheTableInOrder) {
    struct Case {
        int status;
        const char* body;
        ChatError kind;
        const char* message;
    };
    const Case cases[] = {
        {401, R"({"errcode":"FI.MAU.META_RATE_LIMITED"})", ChatError::signInRejected,
         "instagram: HTTP 401 FI.MAU.META_RATE_LIMITED"},
        {403, R"({"errcode":"FI.MAU.META_ACCOUNT_SUSPENDED","error":"logins_off"})", ChatError::instagramLoginsOff,
         "instagram: HTTP 403 FI.MAU.META_ACCOUNT_SUSPENDED"},
        {403, R"({"errcode":"FI.MAU.BRIDGE.TOO_MANY_LOGINS"})", ChatError::instagramAlreadyConnected,
         "instagram: HTTP 403 FI.MAU.BRIDGE.TOO_MANY_LOGINS"},
        {403, R"({"errcode":"FI.MAU.META_ACCOUNT_SUSPENDED"})", ChatError::instagramSuspended,
         "instagram: HTTP 403 FI.MAU.META_ACCOUNT_SUSPENDED"},
        {400, R"({"errcode":"FI.MAU.META_ACCOUNT_SUSPENDED"})", ChatError::unknown,
         "instagram: HTTP 400 FI.MAU.META_ACCOUNT_SUSPENDED"},
        {403, R"({"errcode":"logins_off"})", ChatError::instagramNotAllowed, "instagram: HTTP 403 logins_off"},
        {409, R"({"errcode":"RAVLEN.INSTAGRAM_CONNECTED_ELSEWHERE"})", ChatError::instagramConnectedElsewhere,
         "instagram: HTTP 409 RAVLEN.INSTAGRAM_CONNECTED_ELSEWHERE"},
        {409, R"({"errcode":"RAVLEN.WHATSAPP_CONNECTED_ELSEWHERE"})", ChatError::unknown,
         "instagram: HTTP 409 RAVLEN.WHATSAPP_CONNECTED_ELSEWHERE"},
        {429, "", ChatError::rateLimited, "instagram: HTTP 429 "},
        {404, R"({"errcode":"FI.MAU.META_CHALLENGE_ERROR"})", ChatError::instagramLoginExpired,
         "instagram: HTTP 404 FI.MAU.META_CHALLENGE_ERROR"},
        {410, "", ChatError::instagramLoginExpired, "instagram: HTTP 410 "},
        {503, R"({"errcode":"FI.MAU.META_RATE_LIMITED"})", ChatError::rateLimited,
         "instagram: HTTP 503 FI.MAU.META_RATE_LIMITED"},
        {400, R"({"errcode":"FI.MAU.META_CHALLENGE_ERROR"})", ChatError::instagramConfirm,
         "instagram: HTTP 400 FI.MAU.META_CHALLENGE_ERROR"},
        {400, R"({"errcode":"FI.MAU.META_CHECKPOINT_ERROR"})", ChatError::instagramConfirm,
         "instagram: HTTP 400 FI.MAU.META_CHECKPOINT_ERROR"},
        {500, R"({"errcode":"FI.MAU.META_CONSENT_ERROR"})", ChatError::instagramConfirm,
         "instagram: HTTP 500 FI.MAU.META_CONSENT_ERROR"},
        {400, R"({"errcode":"FI.MAU.META_MISSING_COOKIES"})", ChatError::instagramSignInFailed,
         "instagram: HTTP 400 FI.MAU.META_MISSING_COOKIES"},
        {400, R"({"errcode":"FI.MAU.META_TOKEN_ERROR"})", ChatError::instagramSignInFailed,
         "instagram: HTTP 400 FI.MAU.META_TOKEN_ERROR"},
        {422, R"({"errcode":"M_UNKNOWN"})", ChatError::unknown, "instagram: HTTP 422 M_UNKNOWN"},
        {204, "", ChatError::unknown, "instagram: HTTP 204 "},
        {500, "<html/>", ChatError::instagramUnavailable, "instagram: HTTP 500 "},
    };
    for (const auto& c : cases) {
        // Every row uses the logout route, so only the refusal mapping differs between rows.
        server.on("POST", base + u"/logout/LL"_s, ScriptedAnswer::json(c.body, c.status));
        EXPECT_EQ(outcomeOf(client().logout(u"LL"_s)), Outcome::chat(c.kind, QString::fromUtf8(c.message)))
            << c.status << " " << c.body;
    }
}

// The `resolve_media` route names itself in the message. 401, 403 and 404 all read as unavailable
// there, while rate limiting is still recognised by its status or by its errcode.
TEST_F(InstagramClientTest, ResolvingAReelHasItsOwnTable) {
    struct Case {
        int status;
        const char* body;
        ChatError kind;
        const char* message;
    };
    const Case cases[] = {
        {429, "", ChatError::rateLimited, "instagram: resolve_media HTTP 429 "},
        {400, R"({"errcode":"FI.MAU.META_RATE_LIMITED"})", ChatError::rateLimited,
         "instagram: resolve_media HTTP 400 FI.MAU.META_RATE_LIMITED"},
        // A missing reel is not an ended login, nor is any other refusal here.
        {404, "", ChatError::instagramUnavailable, "instagram: resolve_media HTTP 404 "},
        {401, "", ChatError::instagramUnavailable, "instagram: resolve_media HTTP 401 "},
        {403, R"({"errcode":"FI.MAU.META_ACCOUNT_SUSPENDED"})", ChatError::instagramUnavailable,
         "instagram: resolve_media HTTP 403 FI.MAU.META_ACCOUNT_SUSPENDED"},
    };
    for (const auto& c : cases) {
        server.on("POST", base + u"/resolve_media/$ev"_s, ScriptedAnswer::json(c.body, c.status));
        EXPECT_EQ(outcomeOf(client().resolveMedia(u"$ev"_s)), Outcome::chat(c.kind, QString::fromUtf8(c.message)))
            << c.status;
    }
}

// The double-puppet-required code becomes `deviceRequired` on both start and cookies. The
// bad-token code becomes `badToken` only on the double-puppet route; on cancel it stays an
// ordinary unknown refusal.
TEST_F(InstagramClientTest, DeviceLoginTokensAndTimeouts) {
    struct Case {
        const char* name;
        std::function<Outcome(const InstagramBridgeClient&)> call;
        QString path;
        ScriptedAnswer answer;
        Outcome outcome;
    };
    // Builds a 400 answer carrying only the given errcode.
    const auto refused = [](const char* errcode) {
        return ScriptedAnswer::json(R"({"errcode":")" + QByteArray(errcode) + R"("})", 400);
    };
    ScriptedAnswer slow = ScriptedAnswer::json("{}");
    // The 1500 ms delay outlasts the 400 ms client timeout used below, on both an ordinary route
    // and `resolve_media`.
    slow.headDelayMs = 1500;
    const Case cases[] = {
        {"start", [](auto& c) { return outcomeOf(c.start()); }, u"/login/start/instagram"_s,
         refused("RAVLEN.DOUBLE_PUPPET_REQUIRED"), Outcome::deviceRequired()},
        {"cookies", [](auto& c) { return outcomeOf(c.submitCookies(step(), {})); }, u"/login/step/L/S/cookies"_s,
         refused("RAVLEN.DOUBLE_PUPPET_REQUIRED"), Outcome::deviceRequired()},
        {"token", [](auto& c) { return outcomeOf(c.doublePuppet(u"jwt"_s)); }, u"/ravlen/double_puppet"_s,
         refused("RAVLEN.BAD_LOGIN_TOKEN"), Outcome::badToken()},
        {"cancel", [](auto& c) { return outcomeOf(c.cancel(step())); }, u"/login/cancel/L"_s,
         refused("RAVLEN.BAD_LOGIN_TOKEN"),
         Outcome::chat(ChatError::unknown, u"instagram: HTTP 400 RAVLEN.BAD_LOGIN_TOKEN"_s)},
        {"slow start", [](auto& c) { return outcomeOf(c.start()); }, u"/login/start/instagram"_s, slow,
         Outcome::chat(ChatError::instagramUnavailable, u"instagram: timeout"_s)},
        {"slow resolve", [](auto& c) { return outcomeOf(c.resolveMedia(u"$ev"_s)); }, u"/resolve_media/$ev"_s, slow,
         Outcome::chat(ChatError::instagramUnavailable, u"instagram: timeout"_s)},
    };
    for (const auto& c : cases) {
        server.on("POST", base + c.path, c.answer);
        EXPECT_EQ(c.call(client(400ms)), c.outcome) << c.name;
    }
}

TEST_F(InstagramClientTest, WhoamiKnowsUnknownUsers) {
    struct Case {
        ScriptedAnswer answer;
        Outcome outcome;
        std::optional<BridgeStatus> status;
    };
    BridgeStatus known;
    known.connected = true;
    known.doublePuppet = true;
    known.primary = BridgeLogin{u"a"_s, {}, {}, u"anna"_s, {}, BridgeLoginState::confirm};
    // A 404 with any body, and a 403 with `M_FORBIDDEN`, both read as "not connected". Any other
    // 403 is thrown. A login whose state error is `ig-challenge-required` becomes a confirm state.
    const Case cases[] = {
        {ScriptedAnswer::json("", 404), Outcome::ok(), BridgeStatus::notConnected()},
        {ScriptedAnswer::json(R"({"errcode":"M_FORBIDDEN"})", 403), Outcome::ok(), BridgeStatus::notConnected()},
        {ScriptedAnswer::json(R"({"errcode":"FI.MAU.META_ACCOUNT_SUSPENDED"})", 403),
         Outcome::chat(ChatError::instagramSuspended, u"instagram: HTTP 403 FI.MAU.META_ACCOUNT_SUSPENDED"_s),
         {}},
        {ScriptedAnswer::json(R"({"bridge_bot":"@other:x","ravlen_double_puppet":true,
            "logins":[{"id":"a","profile":{"username":"anna"},"state":{"error":"ig-challenge-required"}}]})"),
         Outcome::ok(), known},
        {ScriptedAnswer::json("\"text\""), Outcome::chat(ChatError::unknown, u"instagram: not an object"_s), {}},
    };
    for (const auto& c : cases) {
        server.on("GET", base + u"/whoami"_s, c.answer);
        std::optional<BridgeStatus> got;
        EXPECT_EQ(outcomeOf(client().whoami(), &got), c.outcome) << c.answer.body.toStdString();
        // `got` stays empty on the rows that fail, because `outcomeOf` fills it only when the task
        // returns.
        EXPECT_EQ(got, c.status) << c.answer.body.toStdString();
    }
}
