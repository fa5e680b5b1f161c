#include "platform/http/http_client.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using http::FailureKind;
using http::HttpError;
using http::Route;
using testsupport::LoopbackHttpServer;
using testsupport::runTask;
using testsupport::ScriptedAnswer;
using testsupport::TestCertificate;

namespace {

// Routes only the given host; every other request goes direct.
class OneHostFactory : public http::ConnectionFactory {
public:
    OneHostFactory(QString host, Route route) : host_(std::move(host)), route_(std::move(route)) {}
    // An empty Route means connect directly. The host is compared as an exact string.
    Route route(const QUrl& url) const override { return url.host() == host_ ? route_ : Route{}; }

private:
    QString host_;
    Route route_;
};

struct RoutedTls : ::testing::Test {
    // Made once for the suite and given to every test's server.
    static inline std::optional<TestCertificate> certificate;
    static void SetUpTestSuite() { certificate = TestCertificate::make({u"relay.test"_s}, {u"127.0.0.1"_s}); }

    // Built with the certificate, so the server speaks TLS.
    LoopbackHttpServer server{certificate};

    void SetUp() override {
        server.on("GET", u"/_matrix/client/versions"_s, ScriptedAnswer::json(R"({"versions":[]})"));
    }

    Route relay(std::optional<QString> name, std::optional<QByteArray> pin) const {
        // Always points at the loopback server. name is the server name to send, and pin is the
        // digest to accept instead of normal validation.
        return Route{u"127.0.0.1"_s, server.port(), std::move(name), std::move(pin)};
    }

    // A request to the real host name; the route decides where it goes.
    QCoro::Task<http::Response> call(const Route& route) const {
        // Only the URL's host is routed; the loopback server is reached through the route, never
        // through the URL.
        http::Client client(std::make_shared<OneHostFactory>(u"chat.ravlen.test"_s, route));
        http::Request request;
        request.url = QUrl(u"https://chat.ravlen.test/_matrix/client/versions"_s);
        // Bounds each routed call at 10 s.
        request.limits.total = 10s;
        return client.send(request);
    }

    FailureKind failureOf(const Route& route) const {
        try {
            runTask(call(route));
        } catch (const HttpError& e) {
            return e.kind();
        }
        // Reached only when the call succeeded. badResponse is returned just so the comparison
        // that follows fails.
        ADD_FAILURE() << "the call succeeded";
        return FailureKind::badResponse;
    }
};

}  // namespace

TEST_F(RoutedTls, SelfSignedIsRefusedByNormalValidation) {
    http::Request request;
    request.url = server.url(u"/_matrix/client/versions"_s);
    try {
        runTask(http::Client().send(request));
        ADD_FAILURE() << "accepted an untrusted certificate";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), FailureKind::tlsRefused);
    }
    // Through a relay without a pin, validation is normal too.
    EXPECT_EQ(failureOf(relay(std::nullopt, std::nullopt)), FailureKind::tlsRefused);
    // A name the certificate was made for still does not make a self-signed certificate acceptable
    // without a pin.
    EXPECT_EQ(failureOf(relay(u"relay.test"_s, std::nullopt)), FailureKind::tlsRefused);
}

TEST_F(RoutedTls, PinnedDigestIsAccepted) {
    // The pin accepts the certificate even though the sent name is not one it was made for.
    const auto response = runTask(call(relay(u"decoy.example"_s, certificate->digest)));
    EXPECT_EQ(response.status, 200);
    const auto& seen = server.requests().last();
    EXPECT_EQ(seen.serverName, u"decoy.example"_s);                  // the decoy name is sent
    EXPECT_EQ(seen.header("host"), QByteArray("chat.ravlen.test"));  // the real host is asked for
}

TEST_F(RoutedTls, AnotherDigestIsRefused) {
    // Any digest other than the certificate's own is refused.
    const QByteArray other(64, 'a');
    EXPECT_EQ(failureOf(relay(u"decoy.example"_s, other)), FailureKind::tlsRefused);
}

TEST_F(RoutedTls, RelayAddressAsTheServerName) {
    // An address is not sent as a server name; the pin still accepts the certificate.
    const auto response = runTask(call(relay(u"127.0.0.1"_s, certificate->digest)));
    EXPECT_EQ(response.status, 200);
    // Sending the relay's address as the name results in no server name at all, shown as an empty
    // QString.
    EXPECT_EQ(server.requests().last().serverName, QString());
}

TEST_F(RoutedTls, OtherHostsAreLeftAlone) {
    // The factory routes chat.ravlen.test only; a request to 127.0.0.1 goes direct and validates normally.
    http::Client client(
        std::make_shared<OneHostFactory>(u"chat.ravlen.test"_s, relay(u"decoy.example"_s, certificate->digest)));
    http::Request request;
    request.url = server.url(u"/_matrix/client/versions"_s);
    try {
        runTask(client.send(request));
        ADD_FAILURE() << "a direct connection took the pin";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), FailureKind::tlsRefused);
    }
}

TEST_F(RoutedTls, ProcessFactoryIsUsedByDefault) {
    // Installed for the whole process, so the default-constructed Client below routes through it.
    http::installProcessConnectionFactory(
        std::make_shared<OneHostFactory>(u"chat.ravlen.test"_s, relay(u"relay.test"_s, certificate->digest)));
    http::Request request;
    request.url = QUrl(u"https://chat.ravlen.test/_matrix/client/versions"_s);
    EXPECT_EQ(runTask(http::Client().send(request)).status, 200);
    // Cleared right away, so later tests in the same process connect directly again.
    http::installProcessConnectionFactory(nullptr);
    EXPECT_EQ(server.requests().last().serverName, u"relay.test"_s);
}
