/*
 * Exercises http::Client against LoopbackHttpServer, whose routes answer with a fixed
 * ScriptedAnswer or with a lambda over the RecordedRequest. The scripted answer controls status,
 * headers, body, chunking, delays, cuts and dropped connections. The server keeps every request it
 * saw and counts the connections it accepted, so tests check both what came back and what was
 * sent. Calls run through runTask. The cases cover whole bodies (send), pieces delivered to a
 * callback (stream) and writing to a file (download). A failing call is checked through the
 * HttpError it throws: its kind, which limit fired, and its detail text.
 */
#include "platform/http/http_client.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using http::FailureKind;
using http::HttpError;
using http::Limit;
using testsupport::LoopbackHttpServer;
using testsupport::runTask;
using testsupport::ScriptedAnswer;

namespace {

// Fills in only the URL; every other field keeps its Request default.
http::Request get(const QUrl& url) {
    http::Request r;
    r.url = url;
    return r;
}

// The failure of a call that must fail.
HttpError failureOf(QCoro::Task<http::Response> task) {
    // A 15 s bound makes a hung call fail the test instead of blocking it.
    try {
        runTask(std::move(task), 15s);
    } catch (const HttpError& e) {
        return e;
    }
    // ADD_FAILURE does not abort, so some error must still be returned for the caller's checks to
    // run against.
    ADD_FAILURE() << "the call did not fail";
    return HttpError(FailureKind::badResponse, u"no failure"_s);
}

// A windowBits of 16 + MAX_WBITS makes zlib write a gzip wrapper instead of a zlib one. The buffer
// is deflateBound plus slack, so a single Z_FINISH call completes, and out is then cut to
// total_out.
QByteArray gzip(const QByteArray& data) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Reports no size, so the client cannot know the body length in advance.
class MemorySource : public http::BodySource {
public:
    explicit MemorySource(QByteArray data) : data_(std::move(data)) {}
    std::optional<qint64> size() const override { return std::nullopt; }
    qint64 read(char* into, qint64 max) override {
        // Gives at most 1000 bytes per call, so 200000 bytes take 200 reads. At pos_ 199500 the
        // read returns 500, and after that it returns 0 to mark the end.
        const qint64 n = std::min<qint64>(max, std::min<qint64>(1000, data_.size() - pos_));
        memcpy(into, data_.constData() + pos_, size_t(n));
        pos_ += n;
        return n;
    }

private:
    QByteArray data_;
    qint64 pos_ = 0;
};

}  // namespace

TEST(HttpClient, SendsAndReceivesWholeBodies) {
    LoopbackHttpServer server;
    server.on("POST", u"/api/v1/thing"_s, [](const testsupport::RecordedRequest& r) {
        return ScriptedAnswer::json("{\"echo\":" + r.body + "}", 201);
    });
    http::Request request;
    request.method = "POST";
    // The query value is percent-encoded here, and the server's fully decoded view must give the
    // original text back.
    request.url = server.url(u"/api/v1/thing?user_id=%40anna%3Aravlen.test"_s);
    request.headers = {{"Authorization", "Bearer secret"}, {"Content-Type", "application/json"}};
    request.body = R"({"a":1})";
    const auto response = runTask(http::Client().send(request));
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, R"({"echo":{"a":1}})");
    // Header lookups ignore case: Content-Type is found as content-type.
    EXPECT_EQ(response.header("content-type"), QByteArray("application/json"));
    ASSERT_EQ(server.requests().size(), 1);
    const auto& seen = server.requests().first();
    EXPECT_EQ(seen.query.queryItemValue(u"user_id"_s, QUrl::FullyDecoded), u"@anna:ravlen.test"_s);
    EXPECT_EQ(seen.header("authorization"), QByteArray("Bearer secret"));
    // No Expect header may be sent along with this small body.
    EXPECT_FALSE(seen.header("expect").has_value());
}

TEST(HttpClient, StatusIsAnAnswerNotAFailure) {
    LoopbackHttpServer server;
    // The path has no route, so the server answers 404, and that arrives as a Response, not an
    // HttpError.
    const auto response = runTask(http::Client().send(get(server.url(u"/missing"_s))));
    EXPECT_EQ(response.status, 404);
}

TEST(HttpClient, DecodesGzipAndReusesTheConnection) {
    LoopbackHttpServer server;
    const QByteArray text(5000, 'z');
    ScriptedAnswer answer;
    answer.headers = {{"Content-Encoding", "gzip"}};
    answer.body = gzip(text);
    server.on("GET", u"/gz"_s, answer);
    http::Client client;
    // Gzip is decoded transparently. Two sends on one Client over a single accepted connection
    // show that the connection is reused.
    EXPECT_EQ(runTask(client.send(get(server.url(u"/gz"_s)))).body, text);
    EXPECT_EQ(runTask(client.send(get(server.url(u"/gz"_s)))).body, text);
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

TEST(HttpClient, StreamsTheBodyInPieces) {
    LoopbackHttpServer server;
    ScriptedAnswer answer;
    // The 18-byte body goes out as three 6-byte chunks 30 ms apart, so at least two separate
    // pieces reach the callback. Streamed bytes never land in response.body.
    answer.chunked = true;
    answer.chunkSize = 6;
    answer.chunkDelayMs = 30;
    answer.body = "data: 1\n\ndata: 2\n\n";
    server.on("GET", u"/events"_s, answer);
    QList<QByteArray> pieces;
    const auto response = runTask(http::Client().stream(get(server.url(u"/events"_s)),
                                                        [&](QByteArrayView p) { pieces.append(p.toByteArray()); }));
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_GE(pieces.size(), 2);
    EXPECT_EQ(pieces.join(), answer.body);
}

TEST(HttpClient, TellsTheHeadBeforeTheBodyAndACancelThereReadsNoBody) {
    LoopbackHttpServer server;
    ScriptedAnswer slow{404, {{"Content-Type", "application/json"}}, QByteArray(64 * 1024, 'x')};
    slow.bodyDelayMs = 3000;  // a body that would take long
    server.on("GET", u"/head"_s, slow);
    auto request = get(server.url(u"/head"_s));
    int status = 0;
    QByteArray type;
    http::CancelToken cancel;
    request.cancel = cancel;
    // onHead sees the status and headers before any body. Cancelling there ends the call as
    // cancelled well before the 3000 ms body delay, hence the check under 2000 ms.
    request.onHead = [&](int code, const http::Headers& headers) {
        status = code;
        for (const auto& [name, value] : headers)
            if (name.compare("content-type", Qt::CaseInsensitive) == 0) type = value;
        cancel.cancel();
    };
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failureOf(http::Client().send(request)).kind(), FailureKind::cancelled);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(status, 404);
    EXPECT_EQ(type, QByteArray("application/json"));
}

TEST(HttpClient, StreamsTheRequestBodyWithProgress) {
    LoopbackHttpServer server;
    server.on("PUT", u"/upload"_s, ScriptedAnswer::json("{}"));
    const QByteArray data(200000, 'u');
    http::Request request;
    request.method = "PUT";
    request.url = server.url(u"/upload"_s);
    request.bodySource = std::make_shared<MemorySource>(data);
    qint64 lastSent = 0;
    // The last report must equal the full 200000 bytes, even though the source never gave a size.
    request.onUploadProgress = [&](qint64 sent, qint64) { lastSent = sent; };
    EXPECT_EQ(runTask(http::Client().send(request)).status, 200);
    EXPECT_EQ(server.requests().value(0).body, data);
    EXPECT_EQ(lastSent, data.size());
}

TEST(HttpClient, EachLimitIsToldApart) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        http::Limits limits;
        Limit expected;
    };
    ScriptedAnswer slowHead;
    slowHead.headDelayMs = 800;
    ScriptedAnswer stalled;
    stalled.chunked = true;
    stalled.chunkSize = 2;
    stalled.chunkDelayMs = 600;
    stalled.body = "abcdef";
    ScriptedAnswer slowSteady = stalled;
    slowSteady.chunkDelayMs = 150;
    slowSteady.body = QByteArray(20, 'x');
    // Each case sets one limit tight and leaves the others loose, so the error must name exactly
    // that limit. slowSteady sends 10 two-byte chunks 150 ms apart, about 1.5 s in all, which
    // never exceeds the 400 ms stall limit but passes 500 ms overall.
    const Case cases[] = {
        {"head", slowHead, {.head = 200ms}, Limit::head},
        {"stall", stalled, {.stall = 200ms}, Limit::stall},
        {"total", slowSteady, {.stall = 400ms, .total = 500ms}, Limit::total},  // never stalls, still too long
        {"body", slowSteady, {.stall = 400ms, .body = 500ms}, Limit::body},
    };
    for (const auto& c : cases) {
        // Each case gets its own server and routes.
        LoopbackHttpServer server;
        server.on("GET", u"/slow"_s, c.answer);
        auto request = get(server.url(u"/slow"_s));
        request.limits = c.limits;
        const auto error = failureOf(http::Client().send(request));
        EXPECT_EQ(error.kind(), FailureKind::timedOut) << c.name;
        EXPECT_EQ(error.limit(), c.expected) << c.name;
    }
}

TEST(HttpClient, FailuresAreTyped) {
    quint16 closedPort;
    {
        // Listening on port 0 takes a free port; the probe closes at the end of the scope, so
        // connecting to that port is expected to be refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    EXPECT_EQ(failureOf(http::Client().send(get(QUrl(u"http://127.0.0.1:%1/"_s.arg(closedPort))))).kind(),
              FailureKind::couldNotConnect);

    LoopbackHttpServer server;
    ScriptedAnswer cut;
    cut.body = QByteArray(1000, 'c');
    // A body cut off after 100 of its 1000 bytes is classed badResponse. A dropped connection is
    // classed connectionLost.
    cut.cutAfter = 100;
    server.on("GET", u"/cut"_s, cut);
    ScriptedAnswer dropped;
    dropped.dropConnection = true;
    server.on("GET", u"/drop"_s, dropped);
    EXPECT_EQ(failureOf(http::Client().send(get(server.url(u"/cut"_s)))).kind(), FailureKind::badResponse);
    EXPECT_EQ(failureOf(http::Client().send(get(server.url(u"/drop"_s)))).kind(), FailureKind::connectionLost);
}

TEST(HttpClient, CancelsAtAnyPoint) {
    LoopbackHttpServer server;
    ScriptedAnswer slow;
    slow.chunked = true;
    slow.chunkSize = 1;
    slow.chunkDelayMs = 50;
    slow.body = "0123456789";
    server.on("GET", u"/slow"_s, slow);

    auto before = get(server.url(u"/slow"_s));
    // A token cancelled before sending fails the call without any request reaching the server.
    before.cancel.cancel();
    EXPECT_EQ(failureOf(http::Client().send(before)).kind(), FailureKind::cancelled);
    EXPECT_TRUE(server.requests().isEmpty());

    auto midway = get(server.url(u"/slow"_s));
    // The copy shares state with midway.cancel, so cancelling it stops that request.
    const http::CancelToken token = midway.cancel;
    int pieces = 0;
    const auto error = failureOf(http::Client().stream(midway, [&](QByteArrayView) {
        if (++pieces == 2) token.cancel();  // from inside the body callback
    }));
    EXPECT_EQ(error.kind(), FailureKind::cancelled);
    // Cancelling inside the callback stops delivery at once: no third piece arrives.
    EXPECT_EQ(pieces, 2);
}

TEST(HttpClient, DownloadsResumeWithRange) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"update.bin"_s);
    const QByteArray whole = "0123456789ABCDEF";
    LoopbackHttpServer server;
    server.on("GET", u"/ranged"_s, [whole](const testsupport::RecordedRequest& r) {
        ScriptedAnswer a;
        const QByteArray range = r.header("range").value_or("");
        if (range.startsWith("bytes=")) {
            // For "bytes=5-", mid(6) gives "5-", and the part before the dash is 5, so the answer
            // is whole.mid(5) with status 206.
            const qsizetype from = range.mid(6).split('-').value(0).toLongLong();
            a.status = 206;
            a.body = whole.mid(from);
        } else {
            a.body = whole;
        }
        return a;
    });
    server.on("GET", u"/plain"_s, [whole](const testsupport::RecordedRequest&) {
        ScriptedAnswer a;
        a.body = whole;
        return a;
    });
    const auto readFile = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("01234xxxxx");  // five good bytes, then a torn tail
    }
    // The offset of 5 keeps the five good bytes and sends Range bytes=5-. The torn tail is
    // replaced by the ranged answer.
    EXPECT_EQ(runTask(http::Client().download(get(server.url(u"/ranged"_s)), path, 5)).status, 206);
    EXPECT_EQ(readFile(), whole);
    EXPECT_EQ(server.requests().last().header("range"), QByteArray("bytes=5-"));

    // A 200 answer to a ranged download restarts the file from the beginning.
    EXPECT_EQ(runTask(http::Client().download(get(server.url(u"/plain"_s)), path, 5)).status, 200);
    EXPECT_EQ(readFile(), whole);  // the server ignored Range: the file is written whole

    // No offset is given here, and a 404 leaves the file empty, not holding the error text.
    EXPECT_EQ(runTask(http::Client().download(get(server.url(u"/nothing"_s)), path)).status, 404);
    EXPECT_EQ(readFile(), QByteArray());  // an error body never goes into the file
}

TEST(HttpClient, DotSegmentsReachTheServerAsGiven) {
    LoopbackHttpServer server;
    const QString paths[] = {u"/a/./b"_s, u"/a/../b"_s, u"/a/.."_s, u"/a/."_s, u"/a/.../b"_s, u"/a//b"_s};
    http::Client client;
    for (const auto& path : paths) {
        // server.url() gives the base, and setPath puts the raw path on afterwards. The client
        // must not collapse dot segments or double slashes.
        http::Request request = get(server.url());
        request.url.setPath(path);
        runTask(client.send(request));
        EXPECT_EQ(server.requests().last().path.toStdString(), path.toStdString());
    }
}

// Only what is kept in memory is bounded: a compressed answer is counted once decoded.
TEST(HttpClient, BodiesKeptInMemoryAreBounded) {
    LoopbackHttpServer server;
    const QByteArray text(64 * 1024, 'z');
    ScriptedAnswer plain;
    plain.body = text;
    server.on("GET", u"/plain"_s, plain);
    ScriptedAnswer compressed;
    compressed.headers = {{"Content-Encoding", "gzip"}};
    compressed.body = gzip(text);  // a few hundred bytes on the wire
    server.on("GET", u"/gz"_s, compressed);
    ScriptedAnswer refused = plain;
    refused.status = 500;
    server.on("GET", u"/refused"_s, refused);
    ScriptedAnswer chunked = plain;
    chunked.chunked = true;
    chunked.chunkSize = 8 * 1024;
    server.on("GET", u"/chunked"_s, chunked);

    enum class Call { send, download, stream };
    struct Case {
        const char* name;
        Call call;
        const char* path;
        std::optional<qint64> bound;
        bool fails;
    };
    // The text is 65536 bytes, so a bound of 65535 is one byte short. For the gz route, a bound of
    // four times the compressed size is still far below the decoded 65536. Download into a file
    // and stream pieces are not held in memory, so 1024 does not stop them; the error body of a
    // download is held, so it does.
    const Case cases[] = {
        {"no bound", Call::send, "/gz", std::nullopt, false},
        {"exactly the bound", Call::send, "/plain", text.size(), false},
        {"one byte over", Call::send, "/plain", text.size() - 1, true},
        {"decoded size counts", Call::send, "/gz", compressed.body.size() * 4, true},
        {"chunked body", Call::send, "/chunked", 10 * 1024, true},
        {"download into a file", Call::download, "/gz", 1024, false},
        {"error body of a download", Call::download, "/refused", 1024, true},
        {"pieces of a stream", Call::stream, "/gz", 1024, false},
    };
    QTemporaryDir dir;
    http::Client client;
    for (const auto& c : cases) {
        auto request = get(server.url(QString::fromLatin1(c.path)));
        request.maxBodyBytes = c.bound;
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        // Builds a fresh task on each call. The return after the switch only satisfies the
        // compiler for an enum with no default.
        const auto call = [&]() -> QCoro::Task<http::Response> {
            switch (c.call) {
            case Call::send: return client.send(request);
            case Call::download: return client.download(request, file);
            case Call::stream: return client.stream(request, [](QByteArrayView) {});
            }
            return client.send(request);
        };
        if (c.fails) {
            const auto error = failureOf(call());
            EXPECT_EQ(error.kind(), FailureKind::tooLarge) << c.name;
            // The detail must name the bound, for example "65535".
            EXPECT_TRUE(error.detail().contains(QString::number(*c.bound)))
                << c.name << " " << error.detail().toStdString();
        } else {
            EXPECT_NO_THROW(runTask(call(), 15s)) << c.name;
        }
    }
    // The file from the download case holds all 65536 decoded bytes despite its 1024 bound.
    QFile downloaded(dir.filePath(u"download into a file"_s));
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), text);
}
