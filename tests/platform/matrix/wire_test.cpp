// What reaches the server and what comes back from it: paths, content addresses, error waits,
// bodies that are large or carry odd strings. Against the loopback HTTP server.

#include "platform/json/json.h"
#include "platform/matrix/api/media.h"
#include "platform/matrix/api/rooms.h"
#include "platform/matrix/api/transport.h"
#include "platform/matrix/client.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/media.h"
#include "platform/matrix/store.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace matrix;
using testsupport::LoopbackHttpServer;
using testsupport::runTask;
using testsupport::ScriptedAnswer;

namespace {

// A "deflate" body (a zlib stream) that grows to `data` once decoded.
ScriptedAnswer deflated(const QByteArray& data) {
    ScriptedAnswer answer;
    answer.headers = {{"Content-Type", "application/json"}, {"Content-Encoding", "deflate"}};
    // qCompress puts a 4-byte length in front of a zlib stream. Dropping those 4 bytes leaves the
    // bare zlib stream that an HTTP "deflate" body carries, so the client has to inflate it to
    // reach `data`.
    answer.body = qCompress(data).mid(4);  // without Qt's length prefix
    return answer;
}

// Each call gives a fresh Transport aimed at this server's URL, carrying a fixed access token.
// Tests that go through it therefore talk only to their own loopback server.
api::Transport transportTo(const LoopbackHttpServer& server) {
    api::Transport t(server.url(), nullptr);
    t.setAccessToken(u"token"_s);
    return t;
}

}  // namespace

// A state key of dots is a key, not a step up the path: a segment of only dots goes encoded,
// so that no proxy on the way collapses it.
TEST(MatrixWire, DotSegmentsReachTheServerAsNames) {
    LoopbackHttpServer server;
    const auto t = transportTo(server);
    // Each pair is a state key and the raw bytes expected after "/m.room.topic/" in the request
    // target. Only a segment of one or two dots is percent-encoded: "..." and "a." go as written,
    // and the empty key leaves a trailing slash.
    const std::pair<QString, QString> cases[] = {
        {u"."_s, u"%2E"_s}, {u".."_s, u"%2E%2E"_s}, {u"..."_s, u"..."_s}, {u"a."_s, u"a."_s}, {u""_s, u""_s}};
    for (const auto& [key, onWire] : cases) {
        // No route is registered, so every request is answered 404 and the call throws. The test
        // looks only at the request the server recorded.
        EXPECT_THROW(runTask(api::getState(t, u"!r:x"_s, u"m.room.topic"_s, key)), MatrixError);  // 404
        ASSERT_FALSE(server.requests().isEmpty());
        // `path` is the decoded form, so it shows the key itself. The raw `target` checked next
        // shows how the key was sent.
        EXPECT_EQ(server.requests().last().path, u"/_matrix/client/v3/rooms/!r:x/state/m.room.topic/"_s + key);
        EXPECT_TRUE(server.requests().last().target.endsWith(QByteArray(QByteArray("/m.room.topic/") + onWire.toLatin1())))
            << server.requests().last().target.toStdString();
    }
}

TEST(MatrixWire, ContentAddressesAreCheckedBeforeARequestIsBuilt) {
    struct Case {
        QString mxc;
        const char* path;  // nullptr: refused
    };
    // An accepted address names a host, which may carry a port or a bracketed IPv6 literal, and an
    // id of letters, digits, '_' and '-'. These become two path segments under /media/download/.
    // Every other case, from dot ids to userinfo, query, fragment, bad ports and non-ASCII, is
    // expected to be refused.
    const Case cases[] = {
        {u"mxc://example.org/AbC_12-z"_s, "/_matrix/client/v1/media/download/example.org/AbC_12-z"},
        {u"mxc://example.org:8448/id"_s, "/_matrix/client/v1/media/download/example.org:8448/id"},
        {u"mxc://192.168.0.1/id"_s, "/_matrix/client/v1/media/download/192.168.0.1/id"},
        {u"mxc://[::1]:8008/id"_s, "/_matrix/client/v1/media/download/[::1]:8008/id"},
        {u"mxc://example.org/.."_s, nullptr},
        {u"mxc://example.org/."_s, nullptr},
        {u"mxc://../config"_s, nullptr},
        {u"mxc://./id"_s, nullptr},
        {u"mxc://example.org/a.b"_s, nullptr},
        {u"mxc://example.org/a%2F"_s, nullptr},
        {u"mxc://example.org/a/b"_s, nullptr},
        {u"mxc://example.org/id?x=1"_s, nullptr},
        {u"mxc://example.org/id#x"_s, nullptr},
        {u"mxc://example.org/"_s, nullptr},
        {u"mxc:///id"_s, nullptr},
        {u"mxc://user@example.org/id"_s, nullptr},
        {u"mxc://example.org:http/id"_s, nullptr},
        {u"mxc://example.org:123456/id"_s, nullptr},
        {u"mxc://[not-ipv6]/id"_s, nullptr},
        {u"mxc://exa mple.org/id"_s, nullptr},
        {u"mxc://example.org/\u00e9"_s, nullptr},
        {u"https://example.org/id"_s, nullptr},
    };
    // Both builders run here without a task, and only the URL they return is read. Port 1 just
    // gives them a well-formed base.
    const api::Transport t(QUrl(u"http://127.0.0.1:1"_s), nullptr);
    for (const auto& c : cases) {
        const std::string name = c.mxc.toStdString();
        // A refused address must throw ClientError from both the download builder and the
        // thumbnail builder.
        if (!c.path) {
            EXPECT_THROW(api::downloadRequest(t, c.mxc), ClientError) << name;
            EXPECT_THROW(api::thumbnailRequest(t, c.mxc, 32, 32), ClientError) << name;
            continue;
        }
        // The catch turns an unexpected refusal into a failure named after the address, and the
        // loop goes on to the other cases.
        try {
            EXPECT_EQ(api::downloadRequest(t, c.mxc).url.path().toStdString(), c.path) << name;
        } catch (const ClientError&) {
            ADD_FAILURE() << name << " was refused";
        }
    }

    // Nothing reaches the server for a refused address.
    LoopbackHttpServer server;
    // The same refusal seen through Media: download must fail before the server records any
    // request.
    Media media(transportTo(server), nullptr);
    EXPECT_THROW(runTask(media.download(u"mxc://x/.."_s)), ClientError);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(MatrixWire, ErrorWaitsAreBounded) {
    // 86,400,000 ms is one day, so this is 365 days, which is 31,536,000 s. It is the cap every
    // oversized wait must come out as.
    const auto year = std::chrono::milliseconds(86'400'000LL * 365);
    struct Case {
        const char* header;  // nullptr: none
        const char* body;
        std::optional<std::chrono::milliseconds> wait;
    };
    // Retry-After is read in seconds: "12" gives 12 s, and a negative or non-numeric value gives
    // no wait. 31536001 s is one second over the cap and comes back as the cap. 9300000000000000 s
    // times 1000 is about 9.3e18 ms, above the 64-bit limit of about 9.22e18, yet the expected
    // result is the cap and not a wrapped value. A retry_after_ms in the body wins, unless it is
    // far above the cap, as 99999999999999999 ms is; then the header's 7 s is used.
    const Case cases[] = {
        {"12", "{}", 12s},
        {"0", "{}", 0s},
        {"-1", "{}", std::nullopt},
        {"soon", "{}", std::nullopt},
        {"31536000", "{}", year},
        {"31536001", "{}", year},
        {"9300000000000000", "{}", year},  // a thousand times this overflows 64 bits
        {"9223372036854775807", "{}", year},
        {"9300000000000000", R"({"retry_after_ms": 1500})", 1500ms},  // the body's figure first
        {"7", R"({"retry_after_ms": 99999999999999999})", 7s},        // beyond its range: the header's
        {nullptr, R"({"retry_after_ms": 250})", 250ms},
    };
    for (const auto& c : cases) {
        // The response is built by hand, with no server involved. Status 429 is what makes
        // throwIfError raise.
        http::Response response;
        response.status = 429;
        response.body = c.body;
        if (c.header) response.headers.append({QByteArray("Retry-After"), QByteArray(c.header)});
        try {
            // If throwIfError returns without throwing, the case fails. When it throws, the wait
            // it carries is compared.
            api::throwIfError(response);
            ADD_FAILURE() << "no error";
        } catch (const MatrixError& e) {
            EXPECT_EQ(e.retryAfter(), c.wait) << (c.header ? c.header : "none") << " " << c.body;
        }
    }
}

TEST(MatrixWire, MediaReadIntoMemoryIsBoundedAndFilesStream) {
    LoopbackHttpServer server;
    // `big` is one byte over the in-memory bound and `fits` is exactly at it, so the two sit on
    // either side of the limit. A body equal to the bound must still be accepted.
    const QByteArray big(Media::maxInMemoryBytes + 1, 'm');
    const QByteArray fits(Media::maxInMemoryBytes, 'm');
    // Both bodies are sent deflated and are tiny on the wire. The bound therefore has to be
    // applied to the decoded size, not to the bytes received.
    server.on("GET", u"/_matrix/client/v1/media/download/x/big"_s, deflated(big));
    server.on("GET", u"/_matrix/client/v1/media/download/x/fits"_s, deflated(fits));
    server.on("GET", u"/_matrix/client/v1/media/thumbnail/x/big"_s, deflated(big));
    Media media(transportTo(server), nullptr);

    // Reading `big` into memory must fail with the tooLarge kind, not with a timeout or some other
    // HttpError. The 30 s limit leaves room for inflating the body.
    try {
        runTask(media.download(u"mxc://x/big"_s), 30s);
        ADD_FAILURE() << "a body above the bound was read";
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.kind(), http::FailureKind::tooLarge);
    }
    try {
        runTask(media.thumbnail(u"mxc://x/big"_s, 64, 64), 30s);
        ADD_FAILURE() << "a thumbnail above the bound was read";
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.kind(), http::FailureKind::tooLarge);
    }
    // A body exactly at the bound comes back whole.
    EXPECT_EQ(runTask(media.download(u"mxc://x/fits"_s), 30s).size(), fits.size());

    QTemporaryDir dir;
    const QString path = dir.filePath(u"big.bin"_s);
    // The same over-bound body goes to a file without error, and every byte lands. Streaming to
    // disk is not held to the in-memory bound.
    runTask(media.downloadToFile(u"mxc://x/big"_s, path), 30s);
    EXPECT_EQ(QFileInfo(path).size(), big.size());
}

namespace {

// A signed-in client of the loopback server whose syncs come from `syncs` in order.
struct SyncingClient {
    // `dir` is declared first, so it is destroyed last. The store and outbox files it holds are
    // removed only after the client and the server are gone.
    QTemporaryDir dir;
    LoopbackHttpServer server;
    std::shared_ptr<Client> client;
    // Latest status pushed by the client's syncStatus stream; it stays empty until the first push.
    std::optional<SyncStatus> status;
    // Keeps the listener registered. Its lambda writes into `status` through `this`.
    async::Subscription statusWatch;

    // Routes are set up before the client opens. Login and filter get fixed answers, and the sync
    // answers are queued so that each sync request takes the next one.
    SyncingClient(QList<ScriptedAnswer> syncs, SyncSettings sync = {}) {
        server.on("POST", u"/_matrix/client/v3/login"_s,
                  ScriptedAnswer::json(R"({"user_id": "@me:x", "access_token": "tok", "device_id": "D"})"));
        server.on("POST", u"/_matrix/client/v3/user/@me:x/filter"_s, ScriptedAnswer::json(R"({"filter_id": "f"})"));
        server.queue("GET", u"/_matrix/client/v3/sync"_s, std::move(syncs));
        ClientSettings settings;
        settings.storePath = dir.filePath(u"matrix.sqlite"_s);
        settings.outboxFolder = dir.filePath(u"outbox"_s);
        settings.homeserver = server.url();
        // These two overwrite whatever the caller put in `sync`, so that repeat and retry syncs
        // come within the tests' wait limits.
        sync.minInterval = 100ms;
        sync.maxBackoff = 200ms;
        settings.sync = sync;
        client = runTask(Client::open(settings));
        runTask(client->loginWithPassword(u"me"_s, u"secret"_s, u"test"_s));
        // The listener is attached before startSync, so no status pushed by the first sync is
        // missed.
        statusWatch = client->syncStatus().listen([this](const SyncStatus& s) { status = s; });
        client->startSync();
    }
    ~SyncingClient() {
        // Sync is stopped and the client disposed in the destructor body, which runs while the
        // server and the folder still exist.
        client->stopSync();
        runTask(client->dispose());
    }
    // The `since` of each recorded sync request, in order. The first request has no `since` and
    // shows up as an empty string.
    QStringList sinces() const {
        QStringList out;
        for (const auto& r : server.requestsTo(u"/_matrix/client/v3/sync"_s))
            out.append(r.query.queryItemValue(u"since"_s));
        return out;
    }
};

}  // namespace

// One event with half a surrogate pair escaped must not make the whole answer unreadable, or
// the loop asks for the same position for ever.
TEST(MatrixWire, ALoneSurrogateEscapeNeitherStopsTheSyncNorLosesTheOtherEvents) {
    // Lone surrogate escapes appear in account data, in a state event's content, in one message
    // body, and in the sender of `$2`. `$2`'s body also holds a valid escaped pair. Only the
    // broken halves should turn into replacement characters.
    const QByteArray first = R"({"next_batch": "s1",
      "account_data": {"events": [{"type": "org.example.note", "content": {"text": "\ud800"}}]},
      "rooms": {"join": {"!a:x": {
        "state": {"events": [
          {"type": "m.room.topic", "state_key": "", "sender": "@b:x", "event_id": "$t", "content": {"topic": "t\udc00"}}]},
        "timeline": {"events": [
          {"type": "m.room.message", "sender": "@b:x", "event_id": "$1", "content": {"body": "before"}},
          {"type": "m.room.message", "sender": "@b:x", "event_id": "$bad", "content": {"body": "x\udfffy"}},
          {"type": "m.room.message", "sender": "@b\ud83d:x", "event_id": "$2", "content": {"body": "after \ud83d\ude00"}}]}}}}})";
    // Two answers: the one with bad escapes moves the position to s1, and an empty one then moves
    // it to s2.
    SyncingClient s({ScriptedAnswer::json(first), ScriptedAnswer::json(R"({"next_batch": "s2"})")});
    // A request with since=s2 can only come after the s1 answer was read and stored.
    ASSERT_TRUE(testsupport::spinUntil([&] { return s.sinces().contains(u"s2"_s); }, 10s))
        << s.sinces().join(u',').toStdString();
    // Exactly one request per position: first with none, then s1, then s2. The s1 position is not
    // asked for twice.
    EXPECT_EQ(s.sinces().mid(0, 3), (QStringList{QString(), u"s1"_s, u"s2"_s}));

    const QString bad(QChar::ReplacementCharacter);
    // "(missing)" means the event was not stored at all. "?" means it was stored but has no string
    // body. The two failures can be told apart.
    const auto body = [&](const char* id) {
        const auto e = s.client->store()->event(u"!a:x"_s, QString::fromLatin1(id));
        return e ? json::readString(e->event->content(), "body").valueOr(u"?"_s) : u"(missing)"_s;
    };
    EXPECT_EQ(body("$1"), u"before"_s);
    // The lone half is replaced by exactly one character, and the letters around it are kept.
    EXPECT_EQ(body("$bad"), u"x"_s + bad + u"y"_s);
    // `$2` is stored even though its sender has a broken escape, and its valid pair decodes
    // unchanged.
    EXPECT_EQ(body("$2"), u"after "_s + QString::fromUtf8("\xF0\x9F\x98\x80"));
    const auto room = s.client->room(u"!a:x"_s);
    ASSERT_TRUE(room);
    // The topic's empty state key is looked up as a null QString.
    const auto topic = room->state.value(StateKey{u"m.room.topic"_s, QString()});
    ASSERT_TRUE(topic);
    EXPECT_EQ(json::readString(topic->content(), "topic").value, u"t"_s + bad);
    const auto note = s.client->accountData(u"org.example.note"_s);
    ASSERT_TRUE(note);
    // Account data whose whole text was one lone escape becomes a single replacement character.
    EXPECT_EQ(json::readString(note->content, "text").value, bad);
}

TEST(MatrixWire, ASyncAnswerAboveTheBoundFailsWithItsReason) {
    SyncSettings sync;
    // A bound of 65,536 bytes, which the error text below is expected to quote.
    sync.maxBodyBytes = 64 * 1024;
    // Valid JSON that is small on the wire and four times the bound once decoded.
    const QByteArray padded = R"({"next_batch": "s1", "padding": ")" + QByteArray(4 * 64 * 1024, 'p') + R"("})";
    SyncingClient s({deflated(padded)}, sync);
    // Waits for the first counted failure, up to 10 s.
    ASSERT_TRUE(testsupport::spinUntil([&] { return s.status && s.status->failures >= 1; }, 10s));
    // The reason given names the bound in decimal.
    EXPECT_TRUE(s.status->lastError.contains(u"65536"_s)) << s.status->lastError.toStdString();
    // The oversized answer's position s1 is never adopted: the client has not synced, and no
    // request has asked since s1.
    EXPECT_FALSE(s.client->hasSyncedBefore());
    EXPECT_FALSE(s.sinces().contains(u"s1"_s));
}
