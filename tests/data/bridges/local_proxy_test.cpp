/*
 * Tests LocalTunnelProxy, a local HTTP CONNECT proxy guarded by Basic credentials made at start. A
 * Browser socket sends a CONNECT request. The proxy either answers a short error and hangs up,
 * dials the destination through Options::directConnect, or opens a link through an
 * InstagramTunnelClient served by FakeTunnel. FakeTunnel plays the server side, collecting every
 * sent body, echoing them back on recv and counting DELETEs, and EchoServer is the direct
 * destination. The cases cover refusals, the header limit, early payload, relaying in both
 * directions, bad gateways, pausing reads under a slow tunnel, the chunk size and closing.
 */
#include "data/bridges/local_proxy.h"
#include "platform/json/json.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::LoopbackHttpServer;
using testsupport::RecordedRequest;
using testsupport::runTask;
using testsupport::ScriptedAnswer;
using testsupport::spinFor;
using testsupport::spinUntil;

namespace {

const QString base = u"/api/instagram/tunnel/v1"_s;
const QString linkPath = base + u"/0123456789abcdef0123456789abcdef"_s;
// The exact reply after an accepted CONNECT; tests expect the destination's bytes to follow it
// directly.
const QByteArray established = "HTTP/1.1 200 Connection Established\r\n\r\n";

// headDelayMs holds back the answer head, which slows the proxy's sends or polls.
ScriptedAnswer status(int code, QByteArray body = {}, int delayMs = 0) {
    ScriptedAnswer a;
    a.status = code;
    a.body = std::move(body);
    a.headDelayMs = delayMs;
    return a;
}

// The maker's tunnel for one link: what is sent upstream comes back downstream when echo is on.
struct FakeTunnel {
    LoopbackHttpServer server;
    // Every send body joined in arrival order, which is also what recv echoes back.
    QByteArray upstream;
    // Each send body kept separately, so the chunk size per request can be checked.
    QList<QByteArray> slices;
    // Delay before each send is acknowledged; nonzero values make the tunnel slower than the
    // browser.
    int sendDelayMs = 0;
    // When false, recv never returns data, so only upstream traffic flows.
    bool echo = true;
    // Any value other than 200 makes open answer a JSON "refused" error with that status.
    int openStatus = 200;
    int deletes = 0;

    FakeTunnel() {
        server.on("POST", base + u"/open"_s, [this](const RecordedRequest&) {
            if (openStatus != 200) return ScriptedAnswer::json(R"({"error":"refused"})", openStatus);
            return ScriptedAnswer::json(R"({"id":"0123456789abcdef0123456789abcdef"})");
        });
        server.on("POST", linkPath + u"/send"_s, [this](const RecordedRequest& r) {
            upstream += r.body;
            slices.append(r.body);
            return status(204, {}, sendDelayMs);
        });
        server.on("GET", linkPath + u"/recv"_s, [this](const RecordedRequest& r) {
            // Returns everything past the requested offset, e.g. upstream "helloworld" at offset 5
            // gives "world"; otherwise a 204 after 20 ms, so an idle poll loop does not spin.
            const qsizetype offset = r.query.queryItemValue(u"offset"_s).toLongLong();
            if (echo && upstream.size() > offset) return status(200, upstream.mid(offset));
            return status(204, {}, 20);
        });
        server.on("DELETE", linkPath, [this](const RecordedRequest&) {
            deletes += 1;
            return status(200);
        });
    }

    InstagramTunnelClient client() {
        InstagramTunnelClient::Setup setup;
        setup.webApiBase = server.url(u"/"_s);
        setup.retryStep = 5ms;
        return InstagramTunnelClient([] { return std::optional(u"tok"_s); },
                                     [] { return std::optional(u"@anna:ravlen.test"_s); }, setup);
    }
};

// A destination that echoes, or that sends a greeting and hangs up.
struct EchoServer {
    QTcpServer server;
    QByteArray received;
    // When set, each new connection gets these bytes and is closed, with no echo.
    QByteArray greeting;

    EchoServer() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // Drains every pending connection, since one newConnection signal may stand for
            // several.
            while (auto* socket = server.nextPendingConnection()) {
                if (!greeting.isEmpty()) {
                    socket->write(greeting);
                    socket->disconnectFromHost();
                    continue;
                }
                // Echo mode: each read is recorded and written straight back.
                QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] {
                    const QByteArray data = socket->readAll();
                    received += data;
                    socket->write(data);
                });
            }
        });
    }
};

// Connects to the local echo port whatever host the proxy asked for; if nothing listens it throws,
// which the proxy must turn into 502.
QCoro::Task<std::unique_ptr<QTcpSocket>> connectLocal(quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(2000)) throw std::runtime_error("destination refused");
    co_return socket;
}

struct Browser {
    QTcpSocket socket;
    QByteArray got;

    // The system completes a loopback handshake by itself, so waiting here needs no event loop.
    explicit Browser(quint16 port) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(2000);
    }
    void send(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }
    // Appends each read to got, so got holds all received bytes across calls, not only the latest.
    bool waitFor(const QByteArray& text, std::chrono::milliseconds limit = 5s) {
        return spinUntil(
            [&] {
                got += socket.readAll();
                return got.contains(text);
            },
            limit);
    }
    bool waitForSize(qsizetype n, std::chrono::milliseconds limit = 5s) {
        return spinUntil(
            [&] {
                got += socket.readAll();
                return got.size() >= n;
            },
            limit);
    }
    // Keeps reading while the socket is open, so bytes sent just before the hang-up still reach
    // got.
    bool waitClosed(std::chrono::milliseconds limit = 3s) {
        return spinUntil(
            [&] {
                if (socket.isOpen()) got += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            limit);
    }
};

struct LocalProxyTest : ::testing::Test {
    FakeTunnel tunnel;
    EchoServer destination;
    quint16 directPort = 0;
    // Host and port the proxy passed to directConnect, one entry per direct dial.
    QList<QPair<QString, quint16>> dialed;
    // Each onReadingPaused call in order: true when reading from the browser stops, false when it
    // resumes.
    QList<bool> pauses;
    std::unique_ptr<LocalTunnelProxy> proxy;

    void SetUp() override {
        directPort = destination.server.serverPort();
        LocalTunnelProxy::Options options;
        // Records the requested destination, then always reaches the echo server.
        options.directConnect = [this](QString host, quint16 port) {
            dialed.append({host, port});
            return connectLocal(directPort);
        };
        options.onReadingPaused = [this](bool paused) { pauses.append(paused); };
        proxy = LocalTunnelProxy::start(tunnel.client(), options);
    }
    void TearDown() override {
        // Closes any proxy a test left open, with a 5 s bound so a hung close fails the test
        // instead of blocking it.
        if (proxy) runTask(proxy->close(), 5s);
    }

    // A well-formed CONNECT with matching Host and valid credentials; early bytes go after the
    // blank line as payload.
    QByteArray connectRequest(const QByteArray& target, const QByteArray& early = {}) const {
        return "CONNECT " + target + " HTTP/1.1\r\nHost: " + target +
               "\r\nProxy-Authorization: " + proxy->credentials().authorization() + "\r\n\r\n" + early;
    }
};

}  // namespace

// Each case must get its status line, "Content-Length: 0", "Connection: close" and a hang-up. Only
// 407 adds a Proxy-Authenticate challenge. Refused requests must neither dial directly nor contact
// the tunnel.
TEST_F(LocalProxyTest, RefusesAndCloses) {
    const QByteArray auth = "Proxy-Authorization: " + proxy->credentials().authorization() + "\r\n";
    const QByteArray secret = proxy->credentials().secret.toUtf8();
    struct Case {
        QByteArray request;
        QByteArray answer;
    };
    const Case cases[] = {
        {"GET http://example.com/ HTTP/1.1\r\n" + auth + "\r\n", "HTTP/1.1 405 Method Not Allowed\r\n"},
        {"CONNECT  example.com:443 HTTP/1.1\r\n" + auth + "\r\n", "HTTP/1.1 400 Bad Request\r\n"},  // two blanks
        {"CONNECT example.com:443 FTP/1.0\r\n" + auth + "\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        {"CONNECT example.com HTTP/1.1\r\n" + auth + "\r\n", "HTTP/1.1 400 Bad Request\r\n"},  // no port
        {"CONNECT :443 HTTP/1.1\r\n" + auth + "\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        {"CONNECT example.com:0 HTTP/1.1\r\n" + auth + "\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        {"CONNECT example.com:70000 HTTP/1.1\r\n" + auth + "\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        {"CONNECT example.com:+443 HTTP/1.1\r\n" + auth + "\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        // Only web ports: the proxy is no relay to anything else on the machine or beyond.
        {"CONNECT www.instagram.com:8443 HTTP/1.1\r\n" + auth + "\r\n", "HTTP/1.1 403 Forbidden\r\n"},
        {"CONNECT 127.0.0.1:22 HTTP/1.1\r\n" + auth + "\r\n", "HTTP/1.1 403 Forbidden\r\n"},
        // Only the one client that holds this start's credentials.
        {"CONNECT example.com:443 HTTP/1.1\r\n\r\n", "HTTP/1.1 407 Proxy Authentication Required\r\n"},
        {"CONNECT example.com:443 HTTP/1.1\r\nProxy-Authorization: Basic " +
             QByteArray("ravlen:" + secret + "x").toBase64() + "\r\n\r\n",
         "HTTP/1.1 407 Proxy Authentication Required\r\n"},
        {"CONNECT example.com:443 HTTP/1.1\r\nProxy-Authorization: Basic " + QByteArray("other:" + secret).toBase64() +
             "\r\n\r\n",
         "HTTP/1.1 407 Proxy Authentication Required\r\n"},
        {"CONNECT example.com:443 HTTP/1.1\r\nProxy-Authorization: Bearer " + secret + "\r\n\r\n",
         "HTTP/1.1 407 Proxy Authentication Required\r\n"},
        {"CONNECT example.com:443 HTTP/1.1\r\nAuthorization: " + proxy->credentials().authorization() + "\r\n\r\n",
         "HTTP/1.1 407 Proxy Authentication Required\r\n"},
    };
    for (const auto& c : cases) {
        Browser browser(proxy->port());
        browser.send(c.request);
        EXPECT_TRUE(browser.waitClosed()) << c.request.toStdString();
        EXPECT_TRUE(browser.got.startsWith(c.answer)) << c.request.toStdString() << " -> " << browser.got.toStdString();
        EXPECT_TRUE(browser.got.endsWith("Content-Length: 0\r\nConnection: close\r\n\r\n"))
            << browser.got.toStdString();
        EXPECT_EQ(browser.got.contains("Proxy-Authenticate: Basic realm="), c.answer.contains("407"));
    }
    EXPECT_TRUE(dialed.isEmpty());
    EXPECT_TRUE(tunnel.server.requests().isEmpty());
}

// A header of exactly headerLimit bytes without its ending is still waited on silently; one byte
// more exceeds the limit and earns 400.
TEST_F(LocalProxyTest, HeaderLimit) {
    Browser browser(proxy->port());
    browser.send(QByteArray(LocalTunnelProxy::headerLimit, 'a'));
    spinFor(100ms);
    EXPECT_EQ(browser.socket.state(), QAbstractSocket::ConnectedState)
        << "8192 bytes may still be an incomplete header";
    EXPECT_TRUE(browser.got.isEmpty());
    browser.send("a");
    EXPECT_TRUE(browser.waitClosed());
    EXPECT_TRUE(browser.got.startsWith("HTTP/1.1 400 Bad Request\r\n"));
}

// A tunnelled domain on port 80 goes direct; header names and the "basic" scheme match in any
// case, and bytes after the header reach the destination before later writes.
TEST_F(LocalProxyTest, RelaysDirectlyWithEarlyPayloadFirst) {
    Browser browser(proxy->port());
    // A tunnelled domain, but not on port 443; the header names and scheme in any case.
    const QByteArray request = "CONNECT www.instagram.com:80 HTTP/1.1\r\nproxy-authorization: basic " +
                               proxy->credentials().authorization().mid(6) + "\r\n\r\nearly";
    browser.send(request);
    ASSERT_TRUE(browser.waitFor(established + "early"));
    browser.send("later");
    ASSERT_TRUE(browser.waitFor("later"));
    EXPECT_EQ(browser.got, established + "earlylater");
    EXPECT_EQ(destination.received, QByteArray("earlylater"));
    EXPECT_EQ(dialed, (QList<QPair<QString, quint16>>{{u"www.instagram.com"_s, 80}}));
    EXPECT_TRUE(tunnel.server.requests().isEmpty());
}

// The brackets are stripped, so the IPv6 literal is dialed as "::1", directly and not through the
// tunnel.
TEST_F(LocalProxyTest, BracketedAddressConnectsDirectly) {
    Browser browser(proxy->port());
    browser.send(connectRequest("[::1]:443"));
    ASSERT_TRUE(browser.waitFor(established));
    EXPECT_EQ(dialed, (QList<QPair<QString, quint16>>{{u"::1"_s, 443}}));
    EXPECT_TRUE(tunnel.server.requests().isEmpty());
}

// Both a refused tunnel open and a failed direct dial answer 502 and close.
TEST_F(LocalProxyTest, FailedDestinationsGetBadGateway) {
    tunnel.openStatus = 403;
    Browser viaTunnel(proxy->port());
    viaTunnel.send(connectRequest("www.instagram.com:443"));
    EXPECT_TRUE(viaTunnel.waitClosed());
    EXPECT_TRUE(viaTunnel.got.startsWith("HTTP/1.1 502 Bad Gateway\r\n")) << viaTunnel.got.toStdString();

    destination.server.close();  // nothing listens there any more
    Browser direct(proxy->port());
    direct.send(connectRequest("example.com:443"));
    EXPECT_TRUE(direct.waitClosed());
    EXPECT_TRUE(direct.got.startsWith("HTTP/1.1 502 Bad Gateway\r\n")) << direct.got.toStdString();
}

// A tunnelled domain on 443 opens one link with the host and port, sends early payload first and
// gets the echo back through recv.
TEST_F(LocalProxyTest, RelaysThroughTheTunnel) {
    Browser browser(proxy->port());
    browser.send(connectRequest("static.cdninstagram.com:443", "hello"));
    ASSERT_TRUE(browser.waitFor(established + "hello"));
    browser.send("world");
    ASSERT_TRUE(browser.waitFor("helloworld"));
    EXPECT_EQ(browser.got, established + "helloworld");
    EXPECT_EQ(tunnel.upstream, QByteArray("helloworld"));
    const auto opens = tunnel.server.requestsTo(base + u"/open"_s);
    ASSERT_EQ(opens.size(), 1);
    EXPECT_EQ(json::parse(opens[0].body), (boost::json::value{{"host", "static.cdninstagram.com"}, {"port", 443}}));
    EXPECT_TRUE(dialed.isEmpty());

    // Disconnecting the browser must make the proxy close the link, seen as exactly one DELETE.
    browser.socket.disconnectFromHost();
    EXPECT_TRUE(spinUntil([&] { return tunnel.deletes == 1; }, 3s)) << "the server learns of the end";
}

// The destination writes 1 MiB and hangs up at once; every byte must still reach the browser
// before its socket closes, so the total is the reply line plus the whole greeting.
TEST_F(LocalProxyTest, DestinationsLastBytesReachTheBrowser) {
    destination.greeting = QByteArray(1 << 20, 'g');
    Browser browser(proxy->port());
    browser.send(connectRequest("example.com:443"));
    ASSERT_TRUE(browser.waitClosed(5s));
    EXPECT_EQ(browser.got.size(), established.size() + destination.greeting.size());
    EXPECT_TRUE(browser.got.endsWith(destination.greeting.right(64)));
}

// Acks are delayed by 4 ms and never echoed, so a 1 MiB upload outpaces the tunnel; reading must
// pause and resume alternately, starting paused and ending resumed, and no send body may exceed
// chunkLimit.
TEST_F(LocalProxyTest, SlowTunnelPausesReadingFromTheBrowser) {
    tunnel.sendDelayMs = 4;
    tunnel.echo = false;
    Browser browser(proxy->port());
    browser.send(connectRequest("www.instagram.com:443"));
    ASSERT_TRUE(browser.waitFor(established));
    QByteArray payload(1 << 20, Qt::Uninitialized);
    // The byte pattern changes with position and every 4096-byte block, so a duplicated, lost or
    // reordered slice changes the comparison.
    for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = char(i * 7 + i / 4096);
    browser.send(payload);
    ASSERT_TRUE(spinUntil([&] { return tunnel.upstream.size() >= payload.size(); }, 20s));
    EXPECT_EQ(tunnel.upstream, payload) << "every byte once, in order";
    ASSERT_FALSE(pauses.isEmpty());
    for (qsizetype i = 0; i < pauses.size(); ++i) EXPECT_EQ(pauses[i], i % 2 == 0) << "pause, resume, pause, ...";
    EXPECT_FALSE(pauses.last()) << "reading resumed at the end";
    for (const auto& slice : tunnel.slices) EXPECT_LE(slice.size(), LocalTunnelProxy::chunkLimit);
}

TEST_F(LocalProxyTest, CloseEndsEverythingOnce) {
    Browser direct(proxy->port());
    direct.send(connectRequest("example.com:443"));
    Browser tunnelled(proxy->port());
    tunnelled.send(connectRequest("www.instagram.com:443"));
    ASSERT_TRUE(direct.waitFor(established));
    ASSERT_TRUE(tunnelled.waitFor(established));
    // Saved before closing, so a late connection can be tried on the same port afterwards.
    const quint16 port = proxy->port();

    // The second close must return promptly and do nothing more; the one DELETE shows the first
    // close waited for the tunnelled link's close request.
    runTask(proxy->close(), 5s);
    runTask(proxy->close(), 1s);
    EXPECT_TRUE(direct.waitClosed());
    EXPECT_TRUE(tunnelled.waitClosed());
    EXPECT_EQ(tunnel.deletes, 1) << "the tunnel's close waited for the link's close request";

    // After close nothing answers on the old port: the connection ends without a single byte.
    Browser late(port);
    EXPECT_TRUE(late.waitClosed());
    EXPECT_TRUE(late.got.isEmpty());
}

// Two starts from one tunnel get different ports and different secrets of at least 32 characters,
// so credentials from one start never unlock another.
TEST(LocalProxy, EveryStartHasItsOwnSecret) {
    FakeTunnel tunnel;
    const auto first = LocalTunnelProxy::start(tunnel.client());
    const auto second = LocalTunnelProxy::start(tunnel.client());
    EXPECT_NE(first->credentials().secret, second->credentials().secret);
    EXPECT_GE(first->credentials().secret.size(), 32);
    EXPECT_NE(first->port(), second->port());
    runTask(first->close(), 5s);
    runTask(second->close(), 5s);
}
