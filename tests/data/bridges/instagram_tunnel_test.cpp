/*
 * Tests InstagramTunnelClient against a scripted loopback HTTP server. The cases cover which hosts
 * are routed through the tunnel and how dial opens a link with a bearer token, a user id and a
 * JSON host/port body. They also cover how a link's send numbers chunks by seq and retries passing
 * failures, how receive long-polls with offset and wait, and how closing a link or the whole
 * client stops further traffic. The fixture's token and user are read through lambdas on every
 * use, so a test can change them between dials. refusal and closedFailure turn the expected
 * exceptions into values the checks can compare.
 */
#include "data/bridges/instagram_tunnel.h"
#include "platform/json/json.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::LoopbackHttpServer;
using testsupport::RecordedRequest;
using testsupport::runTask;
using testsupport::ScriptedAnswer;

namespace {

// The 32 lower-case hex characters the fake open answer returns, so every per-link path below is
// built from it.
const QString linkId = u"0123456789abcdef0123456789abcdef"_s;
const QString base = u"/api/instagram/tunnel/v1"_s;

// Plain answer with only a status and an optional body, for 204 acknowledgements, passing failures
// such as 503, or data-bearing 200s.
ScriptedAnswer status(int code, QByteArray body = {}) {
    ScriptedAnswer a;
    a.status = code;
    a.body = std::move(body);
    return a;
}

struct InstagramTunnelTest : ::testing::Test {
    LoopbackHttpServer server;
    // Read by the token lambda in client() on each call, so SignedOutDialSendsNothing can clear it
    // before dialing without rebuilding the fixture.
    std::optional<QString> token = u"tok"_s;
    std::optional<QString> user = u"@anna:ravlen.test"_s;

    // The 5 ms default keeps retry waits short; only the timing test passes the real step.
    InstagramTunnelClient client(std::chrono::milliseconds step = 5ms) {
        InstagramTunnelClient::Setup setup;
        setup.webApiBase = server.url(u"/"_s);
        setup.retryStep = step;
        return InstagramTunnelClient([this] { return token; }, [this] { return user; }, setup);
    }

    // Later registrations for the same method and path take effect, as the loops in
    // RefusedOpenings rely on, so this can follow other open answers.
    std::shared_ptr<TunnelLink> openLink(const InstagramTunnelClient& tunnel) {
        server.on("POST", base + u"/open"_s, ScriptedAnswer::json(R"({"id":"0123456789abcdef0123456789abcdef"})"));
        return runTask(tunnel.dial(u"www.instagram.com"_s, 443));
    }

    // For example, path(u"/send"_s) gives base/0123456789abcdef0123456789abcdef/send, and path({})
    // is the link itself, the target of DELETE.
    QString path(const QString& tail) const { return base + u'/' + linkId + tail; }

    // Returns the TunnelRefused the dial throws; if the dial succeeds it records a failure and
    // returns status -1 so the caller's checks fail as well.
    static TunnelRefused refusal(QCoro::Task<std::shared_ptr<TunnelLink>> task) {
        try {
            runTask(std::move(task));
        } catch (const TunnelRefused& e) {
            return e;
        }
        ADD_FAILURE() << "no TunnelRefused";
        return TunnelRefused(-1, {});
    }

    // True only when the task throws TunnelClosed; a normal finish gives false, and any other
    // exception escapes to the test.
    static bool closedFailure(QCoro::Task<void> task) {
        try {
            runTask(std::move(task));
        } catch (const TunnelClosed&) {
            return true;
        }
        return false;
    }
};

}  // namespace

// Matching ignores case and needs the listed domain itself or a dot before it, so
// "notinstagram.com" and "instagram.com.evil.test" stay direct, as does the empty host.
TEST(InstagramTunnelRoute, TunnelsOnlyTheInstagramDomains) {
    struct Case {
        const char* host;
        bool tunnelled;
    };
    const Case cases[] = {
        {"instagram.com", true},
        {"www.Instagram.COM", true},
        {"scontent.cdninstagram.com", true},
        {"static.xx.fbcdn.net", true},
        {"www.facebook.com", true},
        {"connect.facebook.net", true},
        {"meta.com", true},
        {"fbsbx.com", true},
        {"notinstagram.com", false},  // ends with the letters, but without the dot
        {"instagram.com.evil.test", false},
        {"example.com", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(instagram_tunnel::viaInstagramTunnel(QString::fromUtf8(c.host)), c.tunnelled) << c.host;
}

// No token, an empty token and no user must each be refused locally with 401 "signed_out", and the
// server log stays empty across all three dials.
TEST_F(InstagramTunnelTest, SignedOutDialSendsNothing) {
    struct Case {
        std::optional<QString> token;
        std::optional<QString> user;
    };
    const Case cases[] = {
        {std::nullopt, u"@anna:ravlen.test"_s}, {u""_s, u"@anna:ravlen.test"_s}, {u"tok"_s, std::nullopt}};
    for (const auto& c : cases) {
        token = c.token;
        user = c.user;
        const auto e = refusal(client().dial(u"www.instagram.com"_s, 443));
        EXPECT_EQ(e.status(), 401);
        EXPECT_EQ(e.error(), u"signed_out"_s);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(InstagramTunnelTest, OpensSendsAndClosesALink) {
    const auto tunnel = client();
    const auto link = openLink(tunnel);
    // The open request carries the user id in the query, the token as a bearer header and a JSON
    // body of host and port.
    const auto& open = server.requests().last();
    EXPECT_EQ(open.query.queryItemValue(u"user_id"_s, QUrl::FullyDecoded), u"@anna:ravlen.test"_s);
    EXPECT_EQ(open.header("authorization"), QByteArray("Bearer tok"));
    EXPECT_EQ(open.header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(json::parse(open.body), (boost::json::value{{"host", "www.instagram.com"}, {"port", 443}}));

    // A send counts only when acknowledged with 204; seq starts at 0 on each link and rises by one
    // per finished send.
    server.on("POST", path(u"/send"_s), status(204));
    runTask(link->send("hello"));
    runTask(link->send("world"));
    const auto sends = server.requestsTo(path(u"/send"_s));
    ASSERT_EQ(sends.size(), 2);
    EXPECT_EQ(sends[0].query.queryItemValue(u"seq"_s), u"0"_s);
    EXPECT_EQ(sends[1].query.queryItemValue(u"seq"_s), u"1"_s);
    EXPECT_EQ(sends[1].body, QByteArray("world"));
    EXPECT_EQ(sends[1].header("content-type"), QByteArray("application/octet-stream"));

    // Two closes give a single DELETE; afterwards send throws TunnelClosed and receive returns
    // nullopt, both without reaching the server.
    server.on("DELETE", path({}), status(200));
    runTask(link->close());
    runTask(link->close());
    EXPECT_EQ(server.requestsTo(path({})).size(), 1) << "closed once";
    const auto before = server.requests().size();
    EXPECT_TRUE(closedFailure(link->send("late")));
    EXPECT_EQ(runTask(link->receive()), std::nullopt);
    EXPECT_EQ(server.requests().size(), before) << "nothing goes out on a closed link";
}

// The 200 cases are all malformed: the id must be a string of exactly 32 lower-case hex characters
// inside a JSON object, and a string "error" field is passed on; a non-string error becomes empty,
// and a failing status is kept.
TEST_F(InstagramTunnelTest, RefusedOpenings) {
    struct Case {
        ScriptedAnswer answer;
        int status;
        QString error;
    };
    const Case cases[] = {
        {ScriptedAnswer::json(R"({"id":"0123456789ABCDEF0123456789abcdef"})"), 200, {}},  // upper-case digits
        {ScriptedAnswer::json(R"({"id":"0123456789abcdef0123456789abcde","error":"odd"})"), 200, u"odd"_s},  // 31
        {ScriptedAnswer::json(R"({"id":7})"), 200, {}},
        {status(200, "not json"), 200, {}},
        {ScriptedAnswer::json(R"(["0123456789abcdef0123456789abcdef"])"), 200, {}},
        {ScriptedAnswer::json(R"({"error":"host_not_allowed"})", 403), 403, u"host_not_allowed"_s},
        {ScriptedAnswer::json(R"({"error":5})", 502), 502, {}},
    };
    for (const auto& c : cases) {
        server.on("POST", base + u"/open"_s, c.answer);
        const auto e = refusal(client().dial(u"www.instagram.com"_s, 443));
        EXPECT_EQ(e.status(), c.status) << c.answer.body.toStdString();
        EXPECT_EQ(e.error(), c.error) << c.answer.body.toStdString();
    }
    // A connection cut before any answer has no HTTP status, so the refusal reports 0 and carries
    // the transport's own message instead.
    ScriptedAnswer dropped;
    dropped.dropConnection = true;
    server.on("POST", base + u"/open"_s, dropped);
    const auto e = refusal(client().dial(u"www.instagram.com"_s, 443));
    EXPECT_EQ(e.status(), 0);
    EXPECT_FALSE(e.error().isEmpty()) << "the HTTP client's own message";
}

TEST_F(InstagramTunnelTest, SendRetriesPassingFailuresWithTheSameSequence) {
    // The real 300 ms step: waits of 300, 600 and 900 ms between the four attempts.
    const auto tunnel = client(instagram_tunnel::retryStep);
    const auto link = openLink(tunnel);
    // Each attempt is stamped on arrival; the handler answers 503 three times and 204 on the
    // fourth.
    QElapsedTimer clock;
    clock.start();
    QList<qint64> times;
    server.on("POST", path(u"/send"_s), [&](const RecordedRequest&) {
        times.append(clock.elapsed());
        return status(times.size() < 4 ? 503 : 204);
    });
    // Five seconds covers the 1.8 s of waits with room for scheduling.
    runTask(link->send("chunk"), 5s);
    ASSERT_EQ(times.size(), 4);
    const qint64 waits[] = {300, 600, 900};
    for (int i = 0; i < 3; ++i) {
        // The lower bound allows 5 ms of timer slack, the upper one 250 ms for slow event-loop
        // turns.
        EXPECT_GE(times[i + 1] - times[i], waits[i] - 5) << i;
        EXPECT_LT(times[i + 1] - times[i], waits[i] + 250) << i;
    }
    // Retries resend the same seq, 0 here; seq moves on only after a 204, so the next send goes
    // out as 1.
    for (const auto& sent : server.requestsTo(path(u"/send"_s))) EXPECT_EQ(sent.query.queryItemValue(u"seq"_s), u"0"_s);
    server.on("POST", path(u"/send"_s), status(204));
    runTask(link->send("next"));
    EXPECT_EQ(server.requestsTo(path(u"/send"_s)).last().query.queryItemValue(u"seq"_s), u"1"_s);
}

// A fresh server and client per case keep queued answers and request counts apart; 200 and 404 end
// at once, 429, 500, 502 and 503 are retried up to four attempts, and 400 after one 503 ends at
// two.
TEST_F(InstagramTunnelTest, SendGivesUp) {
    struct Case {
        QList<ScriptedAnswer> answers;
        int attempts;
    };
    const Case cases[] = {
        {{status(200)}, 1},  // only 204 counts
        {{status(404)}, 1},
        {{status(429), status(500), status(503), status(502)}, 4},  // the 4th passing failure ends it
        {{status(503), status(400)}, 2},
    };
    for (const auto& c : cases) {
        LoopbackHttpServer fresh;
        InstagramTunnelClient::Setup setup;
        setup.webApiBase = fresh.url(u"/"_s);
        setup.retryStep = 2ms;
        const InstagramTunnelClient tunnel([] { return std::optional(u"tok"_s); },
                                           [] { return std::optional(u"@a:b"_s); }, setup);
        fresh.on("POST", base + u"/open"_s, ScriptedAnswer::json(R"({"id":"0123456789abcdef0123456789abcdef"})"));
        const auto link = runTask(tunnel.dial(u"instagram.com"_s, 443));
        // The queue hands the answers out in order, one per request.
        fresh.queue("POST", path(u"/send"_s), c.answers);
        EXPECT_TRUE(closedFailure(link->send("x"))) << c.attempts;
        EXPECT_EQ(fresh.requestsTo(path(u"/send"_s)).size(), c.attempts);
    }
}

// A 204 poll means no bytes yet, so receive polls again; ten empty polls then "abcde" make eleven
// requests, the first at offset 0 with a wait of 20.
TEST_F(InstagramTunnelTest, ReceivePollsUntilBytesCome) {
    const auto tunnel = client();
    const auto link = openLink(tunnel);
    QList<ScriptedAnswer> answers;
    for (int i = 0; i < 10; ++i) answers.append(status(204));
    answers.append(status(200, "abcde"));
    server.queue("GET", path(u"/recv"_s), answers);
    EXPECT_EQ(runTask(link->receive()), QByteArray("abcde"));
    auto polls = server.requestsTo(path(u"/recv"_s));
    ASSERT_EQ(polls.size(), 11);
    EXPECT_EQ(polls.first().query.queryItemValue(u"offset"_s), u"0"_s);
    EXPECT_EQ(polls.first().query.queryItemValue(u"wait"_s), u"20"_s);

    // Three passing failures, an empty answer that starts the count again, three more.
    server.queue(
        "GET", path(u"/recv"_s),
        {status(502), status(502), status(502), status(200), status(503), status(429), status(500), status(200, "fg")});
    EXPECT_EQ(runTask(link->receive()), QByteArray("fg"));
    polls = server.requestsTo(path(u"/recv"_s));
    // The offset advanced by the five bytes already read and stays at 5 on every poll of the
    // second receive, since failures and an empty 200 deliver nothing.
    EXPECT_EQ(polls[11].query.queryItemValue(u"offset"_s), u"5"_s);
    EXPECT_EQ(polls.last().query.queryItemValue(u"offset"_s), u"5"_s);
}

// receive ends with nullopt at once on 404 or 403, but 502 is a passing failure and takes four
// polls, the same attempt limit as send.
TEST_F(InstagramTunnelTest, ReceiveEnds) {
    struct Case {
        QList<ScriptedAnswer> answers;
        int polls;
    };
    const Case cases[] = {
        {{status(404)}, 1},
        {{status(502)}, 4},
        {{status(403)}, 1},
    };
    for (const auto& c : cases) {
        LoopbackHttpServer fresh;
        InstagramTunnelClient::Setup setup;
        setup.webApiBase = fresh.url(u"/"_s);
        setup.retryStep = 2ms;
        const InstagramTunnelClient tunnel([] { return std::optional(u"tok"_s); },
                                           [] { return std::optional(u"@a:b"_s); }, setup);
        fresh.on("POST", base + u"/open"_s, ScriptedAnswer::json(R"({"id":"0123456789abcdef0123456789abcdef"})"));
        const auto link = runTask(tunnel.dial(u"instagram.com"_s, 443));
        fresh.queue("GET", path(u"/recv"_s), c.answers);
        EXPECT_EQ(runTask(link->receive()), std::nullopt);
        EXPECT_EQ(fresh.requestsTo(path(u"/recv"_s)).size(), c.polls);
    }
}

// The server holds this poll for 8 s; closing the client must cut it off in under 2 s, end receive
// with nullopt, and make later dials fail with status 0.
TEST_F(InstagramTunnelTest, ClosingTheClientEndsARunningPoll) {
    const auto tunnel = client();
    const auto link = openLink(tunnel);
    auto held = status(204);
    held.headDelayMs = 8000;  // a long poll the server holds
    server.on("GET", path(u"/recv"_s), held);
    auto poll = link->receive();
    // Waits until the poll has really reached the server, so the close below interrupts a request
    // in flight rather than one not yet sent.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !server.requestsTo(path(u"/recv"_s)).isEmpty(); }, 3s));
    QElapsedTimer clock;
    clock.start();
    runTask(tunnel.close(), 2s);
    EXPECT_EQ(runTask(std::move(poll), 2s), std::nullopt);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(refusal(tunnel.dial(u"instagram.com"_s, 443)).status(), 0);
}
