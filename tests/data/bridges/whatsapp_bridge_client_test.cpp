/*
 * Checks WhatsAppBridgeClient against a loopback HTTP server: the path, query, body and bearer
 * header of each route, how answers are read into WhatsAppStep and BridgeStatus values, and how
 * refusals are mapped to ChatError kinds and messages. Each case builds a fresh client through the
 * fixture and scripts an answer for one route. It then compares the Outcome that outcomeOf
 * reports, and the value it fills on success, with the case table. One test uses a 400 ms client
 * to show when waiting for the code yields no step instead of a failure, and another shows that a
 * closed client sends nothing.
 */
#include "data/bridges/whatsapp_bridge_client.h"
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
using testsupport::runTask;
using testsupport::ScriptedAnswer;

namespace {

// Prefix every route is expected under; the client itself is only given the server root "/", so it
// adds this part.
const QString base = u"/api/whatsapp/v3"_s;
// Canned answers for the three step kinds: the phone step asks for input, the code step carries
// its code under display_and_wait.data, and the done step carries its user login id under
// complete.
const char* const phoneStep =
    R"({"login_id":"L","type":"user_input","step_id":"fi.mau.whatsapp.login.phone","txn_id":"T"})";
const char* const codeStep = R"({"login_id":"L","type":"display_and_wait","step_id":"fi.mau.whatsapp.login.code",
    "txn_id":"T2","display_and_wait":{"type":"code","data":"ABCD-1234"}})";
const char* const doneStep = R"({"login_id":"L","type":"complete","step_id":"x","complete":{"user_login_id":"U"}})";

struct WhatsAppClientTest : ::testing::Test {
    LoopbackHttpServer server;

    // A new client per call keeps cases independent; the timeout defaults to 5 s and the third
    // option member is left null.
    WhatsAppBridgeClient client(std::chrono::milliseconds timeout = 5s) {
        return WhatsAppBridgeClient([] { return std::optional(u"tok"_s); },
                                    [] { return std::optional(u"@anna:ravlen.test"_s); },
                                    {server.url(u"/"_s), timeout, nullptr});
    }

    // Login L, step S and txn T are what the routes echo back: login and step ids go into the
    // path, as in /login/step/L/S/user_input, and the txn id goes into the query.
    static WhatsAppStep step(WhatsAppStepKind kind = WhatsAppStepKind::phone) {
        return {u"L"_s, u"S"_s, u"T"_s, kind, std::nullopt, std::nullopt};
    }
};

}  // namespace

TEST_F(WhatsAppClientTest, EveryRouteSendsItsPathQueryAndBody) {
    struct Case {
        const char* name;
        std::function<Outcome(const WhatsAppBridgeClient&)> call;
        QString path;
        QString query;
        QByteArray body;
        const char* answer;
    };
    // Every route is a POST carrying user_id and the bearer token. Start and reconnect share
    // /login/start/phone, with reconnect adding login_id. The two step routes add txn_id, and
    // cancel and logout put their id in the path instead.
    const Case cases[] = {
        {"start", [](auto& c) { return outcomeOf(c.start()); }, u"/login/start/phone"_s, u"user_id=@anna:ravlen.test"_s,
         "{}", phoneStep},
        {"reconnect", [](auto& c) { return outcomeOf(c.start(u"old login"_s)); }, u"/login/start/phone"_s,
         u"user_id=@anna:ravlen.test&login_id=old login"_s, "{}", phoneStep},
        {"phone", [](auto& c) { return outcomeOf(c.submitPhone(step(), u"+15550001"_s)); },
         u"/login/step/L/S/user_input"_s, u"user_id=@anna:ravlen.test&txn_id=T"_s, R"({"phone_number":"+15550001"})",
         codeStep},
        {"wait", [](auto& c) { return outcomeOf(c.waitForCode(step(WhatsAppStepKind::code))); },
         u"/login/step/L/S/display_and_wait"_s, u"user_id=@anna:ravlen.test&txn_id=T"_s, "{}", doneStep},
        {"cancel", [](auto& c) { return outcomeOf(c.cancel(step())); }, u"/login/cancel/L"_s,
         u"user_id=@anna:ravlen.test"_s, "{}", "{}"},
        {"logout", [](auto& c) { return outcomeOf(c.logout(u"LL"_s)); }, u"/logout/LL"_s,
         u"user_id=@anna:ravlen.test"_s, "{}", "{}"},
        {"double puppet", [](auto& c) { return outcomeOf(c.doublePuppet(u"jwt"_s)); }, u"/ravlen/double_puppet"_s,
         u"user_id=@anna:ravlen.test"_s, R"({"login_token":"jwt"})", "{}"},
    };
    for (const auto& c : cases) {
        server.on("POST", base + c.path, ScriptedAnswer::json(c.answer));
        // Comparing counts before and after proves each call sends exactly one request, so the
        // last recorded request is the one under test.
        const auto before = server.requests().size();
        EXPECT_EQ(c.call(client()), Outcome::ok()) << c.name;
        ASSERT_EQ(server.requests().size(), before + 1) << c.name;
        const auto& seen = server.requests().last();
        EXPECT_EQ(seen.method, "POST") << c.name;
        EXPECT_EQ(seen.path, base + c.path) << c.name;
        // The query is compared fully decoded, so the space in "old login" and the "@" and ":" of
        // the user id appear literally.
        EXPECT_EQ(seen.query.toString(QUrl::FullyDecoded), c.query) << c.name;
        EXPECT_EQ(seen.body, c.body) << c.name;
        EXPECT_EQ(seen.header("authorization"), QByteArray("Bearer tok")) << c.name;
    }
}

TEST_F(WhatsAppClientTest, ReadsSteps) {
    struct Case {
        const char* answer;
        Outcome outcome;
        std::optional<WhatsAppStep> step;
    };
    // Fixed messages for a reply that is JSON but not a valid step, and for a code step that lacks
    // a usable code.
    const auto notAStep = Outcome::chat(ChatError::unknown, u"whatsapp: not a step"_s);
    const auto noCode = Outcome::chat(ChatError::unknown, u"whatsapp: no code"_s);
    // A step needs a text login_id, type and step_id, and its type and step id must fit together,
    // otherwise it is not a step. A code step fails as "no code" when display_and_wait is absent,
    // is not of type "code" or has empty data. A wrong-typed txn_id, or a code on another kind, is
    // just dropped. A non-object reply and a non-JSON reply each have their own message.
    const Case cases[] = {
        {phoneStep, Outcome::ok(),
         WhatsAppStep{u"L"_s, u"fi.mau.whatsapp.login.phone"_s, u"T"_s, WhatsAppStepKind::phone, {}, {}}},
        {codeStep, Outcome::ok(),
         WhatsAppStep{u"L"_s, u"fi.mau.whatsapp.login.code"_s, u"T2"_s, WhatsAppStepKind::code, u"ABCD-1234"_s, {}}},
        {doneStep, Outcome::ok(), WhatsAppStep{u"L"_s, u"x"_s, {}, WhatsAppStepKind::done, {}, u"U"_s}},
        // A text code on another kind is kept; one that is not a text is dropped.
        {R"({"login_id":"L","type":"user_input","step_id":"fi.mau.whatsapp.login.phone","display_and_wait":{"type":"code","data":"z"}})",
         Outcome::ok(),
         WhatsAppStep{u"L"_s, u"fi.mau.whatsapp.login.phone"_s, {}, WhatsAppStepKind::phone, u"z"_s, {}}},
        {R"({"login_id":"L","type":"complete","step_id":"x","display_and_wait":{"type":"code","data":5},"txn_id":7})",
         Outcome::ok(), WhatsAppStep{u"L"_s, u"x"_s, {}, WhatsAppStepKind::done, {}, {}}},
        {R"({"login_id":"L","type":"display_and_wait","step_id":"fi.mau.whatsapp.login.code","display_and_wait":{"type":"code","data":""}})",
         noCode,
         {}},
        {R"({"login_id":"L","type":"display_and_wait","step_id":"fi.mau.whatsapp.login.code","display_and_wait":{"type":"qr","data":"x"}})",
         noCode,
         {}},
        {R"({"login_id":"L","type":"display_and_wait","step_id":"fi.mau.whatsapp.login.code"})", noCode, {}},
        // The code step's id with the phone step's type is no step at all.
        {R"({"login_id":"L","type":"user_input","step_id":"fi.mau.whatsapp.login.code"})", notAStep, {}},
        {R"({"login_id":"L","type":"complete"})", notAStep, {}},
        {R"({"login_id":5,"type":"complete","step_id":"x"})", notAStep, {}},
        {R"({"login_id":"L","type":["complete"],"step_id":"x"})", notAStep, {}},
        {R"(["login_id"])", Outcome::chat(ChatError::unknown, u"whatsapp: not an object"_s), {}},
        {"<html>", Outcome::chat(ChatError::unknown, u"whatsapp: not JSON"_s), {}},
    };
    for (const auto& c : cases) {
        server.on("POST", base + u"/login/start/phone"_s, ScriptedAnswer::json(c.answer));
        std::optional<WhatsAppStep> got;
        // outcomeOf fills got only when the call succeeds, so failing cases expect it to stay
        // nullopt.
        EXPECT_EQ(outcomeOf(client().start(), &got), c.outcome) << c.answer;
        EXPECT_EQ(got, c.step) << c.answer;
    }
}

TEST_F(WhatsAppClientTest, StepsHaveATextForm) {
    // The text form lists kind, login id and step id; the txn id is left out.
    EXPECT_EQ(step(WhatsAppStepKind::code).toString(), u"WhatsAppStep(code, L, S)"_s);
}

TEST_F(WhatsAppClientTest, RefusalsGoThroughTheTableInOrder) {
    struct Case {
        int status;
        const char* body;
        ChatError kind;
        const char* message;
    };
    // The table is checked in order. For 403 the error text "logins_off" wins over any errcode,
    // and TOO_MANY_LOGINS means already connected on 403 but sign-in rejected on 401. A 404 or 410
    // means an expired login whatever the errcode, and 429 is rate limited by status. Other
    // errcodes map on their own; an unmatched or non-text errcode is unknown. A 201 is not
    // success, and a 5xx with an empty or non-JSON body is unavailable.
    const Case cases[] = {
        {401, R"({"errcode":"FI.MAU.BRIDGE.TOO_MANY_LOGINS"})", ChatError::signInRejected,
         "whatsapp: HTTP 401 FI.MAU.BRIDGE.TOO_MANY_LOGINS"},
        // The error text decides before the errcode; "logins_off" as an errcode is just another code.
        {403, R"({"errcode":"FI.MAU.BRIDGE.TOO_MANY_LOGINS","error":"logins_off"})", ChatError::whatsappLoginsOff,
         "whatsapp: HTTP 403 FI.MAU.BRIDGE.TOO_MANY_LOGINS"},
        {403, R"({"errcode":"logins_off"})", ChatError::whatsappNotAllowed, "whatsapp: HTTP 403 logins_off"},
        {403, R"({"errcode":"FI.MAU.BRIDGE.TOO_MANY_LOGINS"})", ChatError::whatsappAlreadyConnected,
         "whatsapp: HTTP 403 FI.MAU.BRIDGE.TOO_MANY_LOGINS"},
        {403, R"({"errcode":"M_FORBIDDEN"})", ChatError::whatsappNotAllowed, "whatsapp: HTTP 403 M_FORBIDDEN"},
        {409, R"({"errcode":"RAVLEN.WHATSAPP_CONNECTED_ELSEWHERE"})", ChatError::whatsappConnectedElsewhere,
         "whatsapp: HTTP 409 RAVLEN.WHATSAPP_CONNECTED_ELSEWHERE"},
        {409, R"({"errcode":"M_CONFLICT"})", ChatError::unknown, "whatsapp: HTTP 409 M_CONFLICT"},
        {429, R"({"errcode":"FI.MAU.WHATSAPP.PAIR_ERROR"})", ChatError::rateLimited,
         "whatsapp: HTTP 429 FI.MAU.WHATSAPP.PAIR_ERROR"},
        // Status lines come before errcode lines.
        {404, R"({"errcode":"FI.MAU.WHATSAPP.PHONE_NUMBER_TOO_SHORT"})", ChatError::whatsappLoginExpired,
         "whatsapp: HTTP 404 FI.MAU.WHATSAPP.PHONE_NUMBER_TOO_SHORT"},
        {410, "", ChatError::whatsappLoginExpired, "whatsapp: HTTP 410 "},
        {400, R"({"errcode":"FI.MAU.WHATSAPP.PHONE_NUMBER_TOO_SHORT"})", ChatError::whatsappInvalidPhone,
         "whatsapp: HTTP 400 FI.MAU.WHATSAPP.PHONE_NUMBER_TOO_SHORT"},
        {400, R"({"errcode":"FI.MAU.WHATSAPP.PHONE_NUMBER_NOT_INTERNATIONAL"})", ChatError::whatsappInvalidPhone,
         "whatsapp: HTTP 400 FI.MAU.WHATSAPP.PHONE_NUMBER_NOT_INTERNATIONAL"},
        {500, R"({"errcode":"FI.MAU.WHATSAPP.RATE_LIMITED"})", ChatError::rateLimited,
         "whatsapp: HTTP 500 FI.MAU.WHATSAPP.RATE_LIMITED"},
        {400, R"({"errcode":"FI.MAU.WHATSAPP.LOGIN_TIMEOUT"})", ChatError::whatsappCodeExpired,
         "whatsapp: HTTP 400 FI.MAU.WHATSAPP.LOGIN_TIMEOUT"},
        {400, R"({"errcode":"FI.MAU.WHATSAPP.CLIENT_OUTDATED"})", ChatError::whatsappOutdated,
         "whatsapp: HTTP 400 FI.MAU.WHATSAPP.CLIENT_OUTDATED"},
        {500, R"({"errcode":"FI.MAU.WHATSAPP.PAIR_ERROR"})", ChatError::whatsappPairFailed,
         "whatsapp: HTTP 500 FI.MAU.WHATSAPP.PAIR_ERROR"},
        {400, R"({"errcode":"FI.MAU.WHATSAPP.LOGIN_UNEXPECTED_EVENT"})", ChatError::whatsappPairFailed,
         "whatsapp: HTTP 400 FI.MAU.WHATSAPP.LOGIN_UNEXPECTED_EVENT"},
        {400, R"({"errcode":"FI.MAU.WHATSAPP.MULTIDEVICE_NOT_ENABLED"})", ChatError::whatsappPairFailed,
         "whatsapp: HTTP 400 FI.MAU.WHATSAPP.MULTIDEVICE_NOT_ENABLED"},
        {400, R"({"errcode":"COM.BEEPER.WEBAUTHN_UNSUPPORTED"})", ChatError::whatsappPairFailed,
         "whatsapp: HTTP 400 COM.BEEPER.WEBAUTHN_UNSUPPORTED"},
        {400, R"({"errcode":"M_BAD_JSON"})", ChatError::unknown, "whatsapp: HTTP 400 M_BAD_JSON"},
        {499, R"({"errcode":7})", ChatError::unknown, "whatsapp: HTTP 499 "},
        {201, "{}", ChatError::unknown, "whatsapp: HTTP 201 "},  // only 200 is success
        {502, "", ChatError::whatsappUnavailable, "whatsapp: HTTP 502 "},
        {500, "<html>down</html>", ChatError::whatsappUnavailable, "whatsapp: HTTP 500 "},
    };
    for (const auto& c : cases) {
        // Every message has the form "whatsapp: HTTP <status> <errcode>", with nothing after the
        // space when the errcode is missing or not text.
        ScriptedAnswer answer = ScriptedAnswer::json(c.body, c.status);
        server.on("POST", base + u"/logout/LL"_s, answer);
        EXPECT_EQ(outcomeOf(client().logout(u"LL"_s)), Outcome::chat(c.kind, QString::fromUtf8(c.message)))
            << c.status << " " << c.body;
    }
}

TEST_F(WhatsAppClientTest, DeviceLoginAndLoginTokenRefusals) {
    struct Case {
        const char* name;
        std::function<Outcome(const WhatsAppBridgeClient&)> call;
        QString path;
        const char* errcode;
        Outcome outcome;
    };
    // The double puppet required code becomes deviceRequired only on the start and phone routes,
    // and the bad login token code becomes badToken only on the double puppet route; anywhere else
    // each falls through to unknown with the plain HTTP message.
    const Case cases[] = {
        {"start", [](auto& c) { return outcomeOf(c.start()); }, u"/login/start/phone"_s,
         "RAVLEN.DOUBLE_PUPPET_REQUIRED", Outcome::deviceRequired()},
        {"phone", [](auto& c) { return outcomeOf(c.submitPhone(step(), u"+1"_s)); }, u"/login/step/L/S/user_input"_s,
         "RAVLEN.DOUBLE_PUPPET_REQUIRED", Outcome::deviceRequired()},
        {"token", [](auto& c) { return outcomeOf(c.doublePuppet(u"jwt"_s)); }, u"/ravlen/double_puppet"_s,
         "RAVLEN.BAD_LOGIN_TOKEN", Outcome::badToken()},
        // Each code belongs to its own routes only.
        {"token", [](auto& c) { return outcomeOf(c.doublePuppet(u"jwt"_s)); }, u"/ravlen/double_puppet"_s,
         "RAVLEN.DOUBLE_PUPPET_REQUIRED",
         Outcome::chat(ChatError::unknown, u"whatsapp: HTTP 400 RAVLEN.DOUBLE_PUPPET_REQUIRED"_s)},
        {"start", [](auto& c) { return outcomeOf(c.start()); }, u"/login/start/phone"_s, "RAVLEN.BAD_LOGIN_TOKEN",
         Outcome::chat(ChatError::unknown, u"whatsapp: HTTP 400 RAVLEN.BAD_LOGIN_TOKEN"_s)},
        {"logout", [](auto& c) { return outcomeOf(c.logout(u"LL"_s)); }, u"/logout/LL"_s,
         "RAVLEN.DOUBLE_PUPPET_REQUIRED",
         Outcome::chat(ChatError::unknown, u"whatsapp: HTTP 400 RAVLEN.DOUBLE_PUPPET_REQUIRED"_s)},
    };
    for (const auto& c : cases) {
        // The errcode is spliced into a one-member JSON object answered with status 400.
        server.on("POST", base + c.path,
                  ScriptedAnswer::json(R"({"errcode":")" + QByteArray(c.errcode) + R"("})", 400));
        EXPECT_EQ(c.call(client()), c.outcome) << c.name << " " << c.errcode;
    }
}

TEST_F(WhatsAppClientTest, WaitingForTheCodeGivesNoneOnlyWhileTheBridgeWaits) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        bool submitPhone;  // the same answer to user_input instead of display_and_wait
        Outcome outcome;
        bool none;
    };
    // The answer's headers are held back 1500 ms, well past the 400 ms client timeout used below,
    // so this answer ends in a client time-out.
    ScriptedAnswer slow = ScriptedAnswer::json(doneStep);
    slow.headDelayMs = 1500;
    // Waiting yields success with no step on a 503 or 504 without errcode and on a time-out; a 504
    // with an errcode, a 502 and a 404 are ordinary refusals.
    const Case cases[] = {
        {"504 without errcode", ScriptedAnswer::json("", 504), false, Outcome::ok(), true},
        {"503 without errcode", ScriptedAnswer::json("{}", 503), false, Outcome::ok(), true},
        {"time-out", slow, false, Outcome::ok(), true},
        {"done", ScriptedAnswer::json(doneStep), false, Outcome::ok(), false},
        {"504 with errcode", ScriptedAnswer::json(R"({"errcode":"M_UNKNOWN"})", 504), false,
         Outcome::chat(ChatError::whatsappUnavailable, u"whatsapp: HTTP 504 M_UNKNOWN"_s), false},
        {"502 without errcode", ScriptedAnswer::json("", 502), false,
         Outcome::chat(ChatError::whatsappUnavailable, u"whatsapp: HTTP 502 "_s), false},
        {"404", ScriptedAnswer::json("", 404), false,
         Outcome::chat(ChatError::whatsappLoginExpired, u"whatsapp: HTTP 404 "_s), false},
        // Only display_and_wait waits.
        {"phone 504", ScriptedAnswer::json("", 504), true,
         Outcome::chat(ChatError::whatsappUnavailable, u"whatsapp: HTTP 504 "_s), false},
        {"phone time-out", slow, true, Outcome::chat(ChatError::whatsappUnavailable, u"whatsapp: timeout"_s), false},
    };
    for (const auto& c : cases) {
        // Each case gets its own client with the short timeout, so the slow answer always outlasts
        // it.
        const auto wa = client(400ms);
        // Sending the same answers to submitPhone shows that only waiting for the code treats them
        // as "still waiting": here a 504 is unavailable and a time-out fails with "whatsapp:
        // timeout".
        if (c.submitPhone) {
            server.on("POST", base + u"/login/step/L/S/user_input"_s, c.answer);
            EXPECT_EQ(outcomeOf(wa.submitPhone(step(), u"+1"_s)), c.outcome) << c.name;
            continue;
        }
        server.on("POST", base + u"/login/step/L/S/display_and_wait"_s, c.answer);
        // The outer optional is set when the call succeeds; an empty inner one means the bridge is
        // still waiting, and a filled one carries the next step.
        std::optional<std::optional<WhatsAppStep>> got;
        EXPECT_EQ(outcomeOf(wa.waitForCode(step(WhatsAppStepKind::code)), &got), c.outcome) << c.name;
        if (c.outcome == Outcome::ok()) {
            ASSERT_TRUE(got) << c.name;
            EXPECT_EQ(!got->has_value(), c.none) << c.name;
        }
    }
}

TEST_F(WhatsAppClientTest, WhoamiKnowsUnknownUsersAndMapsOtherRefusals) {
    struct Case {
        ScriptedAnswer answer;
        Outcome outcome;
        std::optional<BridgeStatus> status;
    };
    // The expected status for the login answer below: connected, with the login's
    // "wa-phone-offline" error read as phoneOffline.
    BridgeStatus known;
    known.connected = true;
    known.primary = BridgeLogin{u"a"_s, u"Anna"_s, {}, {}, {}, BridgeLoginState::phoneOffline};
    // whoami treats a 404, or a 403 with M_FORBIDDEN, as a user the bridge does not know and
    // reports notConnected instead of failing; any other 403, and a 401, go through the usual
    // refusal table.
    const Case cases[] = {
        {ScriptedAnswer::json("", 404), Outcome::ok(), BridgeStatus::notConnected()},
        {ScriptedAnswer::json(R"({"errcode":"M_FORBIDDEN"})", 403), Outcome::ok(), BridgeStatus::notConnected()},
        {ScriptedAnswer::json(R"({"errcode":"M_OTHER"})", 403),
         Outcome::chat(ChatError::whatsappNotAllowed, u"whatsapp: HTTP 403 M_OTHER"_s),
         {}},
        {ScriptedAnswer::json("", 401), Outcome::chat(ChatError::signInRejected, u"whatsapp: HTTP 401 "_s), {}},
        {ScriptedAnswer::json(
             R"({"ravlen_double_puppet":"yes","logins":[{"id":"a","name":"Anna","state":{"error":"wa-phone-offline"}}]})"),
         Outcome::ok(), known},
        {ScriptedAnswer::json("[]"), Outcome::chat(ChatError::unknown, u"whatsapp: not an object"_s), {}},
    };
    for (const auto& c : cases) {
        server.on("GET", base + u"/whoami"_s, c.answer);
        std::optional<BridgeStatus> got;
        EXPECT_EQ(outcomeOf(client().whoami(), &got), c.outcome) << c.answer.body.toStdString();
        EXPECT_EQ(got, c.status) << c.answer.body.toStdString();
    }
    // whoami is a GET but still sends user_id as its only query item.
    EXPECT_EQ(server.requests().last().query.toString(QUrl::FullyDecoded), u"user_id=@anna:ravlen.test"_s);
}

TEST_F(WhatsAppClientTest, AClosedClientSendsNothing) {
    auto wa = client();
    // After close, logout fails with the network kind and the server records no request.
    wa.close();
    EXPECT_EQ(outcomeOf(wa.logout(u"LL"_s)).kind, ChatError::network);
    EXPECT_TRUE(server.requests().isEmpty());
}
