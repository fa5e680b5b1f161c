/*
 * Tests the shared web API helpers. It checks that URLs are built so each path segment stays one
 * encoded segment with encoded query items, that a secret is masked in text, and that Retry-After
 * is read as whole positive seconds capped at a year. It also checks that send turns transport
 * failures into errors that start with the caller's name: a timeout takes the caller's chosen
 * kind, other failures are network errors, and HTTP refusals come back as answers. Loopback and
 * closed-port servers supply the slow, dropped, refused and unreachable cases.
 */
#include "data/web/web_api_call.h"
#include "tests/data/web_api_fixture.h"
#include "tests/support/loopback_http_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <boost/json/value.hpp>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

TEST(WebApiAddress, EachSegmentStaysOneSegment) {
    struct Case {
        const char* base;
        QStringList segments;
        web_api::Query query;
        const char* expected;
    };
    // Slashes and question marks inside a segment are percent-encoded; doubled slashes in the base
    // path collapse; the base's own query is dropped; query values have "&" and "=" encoded, and
    // Cyrillic is encoded as UTF-8 bytes.
    const Case cases[] = {
        {"https://api.ravlen.test/api/v1",
         {u"bots"_s, u"a/b?c"_s},
         {},
         "https://api.ravlen.test/api/v1/bots/a%2Fb%3Fc"},
        {"https://api.ravlen.test//api//v1/?x=1",
         {u"t"_s},
         {},
         "https://api.ravlen.test/api/v1/t"},  // base query dropped
        {"https://api.ravlen.test",
         {u"a b"_s},
         {{u"q"_s, u"x&y=z"_s}, {u"page"_s, u"2"_s}},
         "https://api.ravlen.test/a%20b?q=x%26y%3Dz&page=2"},
        {"https://h.test/translate_a/single",
         {},
         {{u"tl"_s, u"ru"_s}, {u"q"_s, u"привет"_s}},
         "https://h.test/translate_a/single?tl=ru&q=%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82"},
    };
    // Fully encoded output is compared, so the expected strings show every percent escape.
    for (const auto& c : cases)
        EXPECT_EQ(web_api::address(QUrl(QString::fromUtf8(c.base)), c.segments, c.query).toString(QUrl::FullyEncoded),
                  QString::fromUtf8(c.expected))
            << c.base;
}

TEST(WebApiAddress, SecretsAndRetryAfter) {
    // Every occurrence of the secret becomes "***", in the path as well as in the trailing text.
    EXPECT_EQ(web_api::withoutSecret(u"GET /api/v1/KEY123/gifs failed: KEY123"_s, u"KEY123"_s),
              u"GET /api/v1/***/gifs failed: ***"_s);
    // An empty secret leaves the text as it is.
    EXPECT_EQ(web_api::withoutSecret(u"text"_s, QString()), u"text"_s);

    struct Case {
        const char* header;
        std::optional<std::chrono::milliseconds> wait;
    };
    // 24 × 365 hours is 8760 hours, which is 31,536,000 seconds, the same figure as the first
    // capped case.
    const auto year = std::chrono::hours(24 * 365);
    // Only a positive whole number of seconds gives a wait; zero, negatives, words, fractions and
    // a missing header all give none.
    const Case cases[] = {{"30", std::chrono::seconds(30)},
                          {"0", {}},
                          {"-5", {}},
                          {"soon", {}},
                          {"1.5", {}},
                          {nullptr, {}},
                          // Beyond a year the wait is a year, not a product that overflows.
                          {"31536000", year},
                          {"31536001", year},
                          {"9300000000000000", year},
                          {"9223372036854775807", year}};
    for (const auto& c : cases) {
        http::Response response;
        if (c.header) response.headers.append({QByteArray("Retry-After"), QByteArray(c.header)});
        EXPECT_EQ(web_api::retryAfterHeader(response), c.wait) << (c.header ? c.header : "none");
    }
}

TEST(WebApiSend, TransportFailuresNameTheCallerAndAnswersComeBack) {
    testsupport::LoopbackHttpServer server;
    const auto client = std::make_shared<const http::Client>();
    auto slow = testsupport::ScriptedAnswer::json("{}");
    slow.headDelayMs = 1500;
    testsupport::ScriptedAnswer dropped;
    dropped.dropConnection = true;
    server.on("GET", u"/slow"_s, slow);
    server.on("GET", u"/dropped"_s, dropped);
    server.on("GET", u"/refused"_s, testsupport::ScriptedAnswer::json(R"({"error":"no"})", 403));

    struct Case {
        const char* path;
        ChatError timedOut;
        std::optional<ChatError> kind;  // none: the answer comes back
        const char* message;            // the whole text, or its start for a broken connection
    };
    // The second field is the kind used only on timeout. A dropped connection stays a network
    // error even when the caller asked for another kind.
    const Case cases[] = {
        {"/slow", ChatError::network, ChatError::network, "bots: timeout"},
        {"/slow", ChatError::projectBotsUnavailable, ChatError::projectBotsUnavailable, "bots: timeout"},
        {"/dropped", ChatError::projectBotsUnavailable, ChatError::network,
         "bots: "},                                          // only a timeout is the caller's kind
        {"/refused", ChatError::network, std::nullopt, ""},  // a refusal is the client's to read
    };
    for (const auto& c : cases) {
        // The 300 ms request timeout is shorter than the slow answer's 1500 ms header delay.
        auto request =
            web_api::jsonRequest("GET", server.url(QString::fromUtf8(c.path)), u"tok-9"_s, std::nullopt, 300ms);
        auto sending = web_api::send(client, std::move(request), {u"bots"_s, c.timedOut}, u"tok-9"_s);
        if (!c.kind) {
            EXPECT_EQ(testsupport::runTask(std::move(sending)).status, 403) << c.path;
            // A refusal still comes back as a response, and the token was sent as a bearer header.
            EXPECT_EQ(server.requests().last().header("authorization"), QByteArray("Bearer tok-9"));
            continue;
        }
        const auto e = webapitest::failureOf(std::move(sending));
        EXPECT_EQ(e.error(), *c.kind) << c.path;
        const QString message = e.message().value_or(QString());
        if (std::string_view(c.path) == "/dropped") {
            EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message))) << webapitest::text(e.message());
            // "bots: " is 6 characters, so a longer message means the transport's detail was
            // appended.
            EXPECT_GT(message.size(), 6) << "the transport's detail follows the name";
        } else {
            EXPECT_EQ(message, QString::fromUtf8(c.message));
        }
    }
}

TEST(WebApiSend, TheTokenNeverReachesTheFailureText) {
    // The transport names the port it could not reach; a token that happens to read the
    // same stands for any secret a transport's text may carry.
    QTcpServer probe;
    // Listening and then closing leaves a local port that refuses connections.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    const QString token = QString::number(port);
    const QUrl closed(u"http://127.0.0.1:"_s + token + u"/x"_s);

    const auto client = std::make_shared<const http::Client>();
    auto request = web_api::jsonRequest("GET", closed, token, std::nullopt, 2s);
    // No kind is given with the name here; the failure comes out as a network error.
    const auto e = webapitest::failureOf(web_api::send(client, std::move(request), {u"bots"_s}, token));
    const QString message = e.message().value_or(QString());
    EXPECT_EQ(e.error(), ChatError::network);
    EXPECT_TRUE(message.startsWith(u"bots: "_s)) << message.toStdString();
    // The "***" shows the port number in the transport text was masked as the secret, not just
    // left out.
    EXPECT_TRUE(message.contains(u"***"_s)) << message.toStdString();
    EXPECT_FALSE(message.contains(token)) << message.toStdString();
}
