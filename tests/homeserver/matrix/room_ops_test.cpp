/*
 * Integration tests, against a live homeserver, of room membership, account data, tags, direct
 * rooms, read markers, receipts, typing, redaction and media transfer, using accounts from the
 * shared signIn helper. Each test calls room_ops or media functions and checks the result
 * directly, or waits with spinUntil until sync shows it in the client's state. The rest check
 * refusals: a client that is not signed in, an upload over the server's size limit, and malformed
 * mxc addresses.
 */
#include "platform/json/json.h"
#include "platform/matrix/client.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/media.h"
#include "platform/matrix/room_ops.h"
#include "tests/homeserver/matrix/signed_in_account.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

namespace api = matrix::api;
namespace ops = matrix::room_ops;
namespace bj = boost::json;

using Account = testsupport::SignedInAccount;
using testsupport::signIn;

// Runs the task and returns the Matrix errcode if it throws a MatrixError, or nullopt if it
// succeeds. Other exceptions pass through. EXPECT_TRUE on the result means "refused by the
// server".
template <typename T>
std::optional<QString> errcodeOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task), 20s);
    } catch (const matrix::MatrixError& e) {
        return e.errcode();
    }
    return std::nullopt;
}

// A solid-colour image of the given size, encoded as PNG into memory.
QByteArray pngOf(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

TEST(MatrixRoomOps, MembershipFromCreateToForget) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"anna"_s);
    auto boris = signIn(server, u"boris"_s);

    api::CreateRoomRequest request;
    request.preset = u"private_chat"_s;
    request.name = u"Plans"_s;
    const QString roomId = runTask(ops::createRoom(anna->client, request));
    runTask(ops::invite(anna->client, roomId, boris->user.userId));
    EXPECT_EQ(runTask(ops::join(boris->client, roomId)), roomId);
    EXPECT_TRUE(runTask(ops::joinedRooms(boris->client)).contains(roomId));

    // Boris is kicked, then banned while he is outside the room.
    runTask(ops::kick(anna->client, roomId, boris->user.userId, u"tidy up"_s));
    EXPECT_FALSE(runTask(ops::joinedRooms(boris->client)).contains(roomId));
    runTask(ops::ban(anna->client, roomId, boris->user.userId));
    EXPECT_TRUE(errcodeOf(ops::invite(anna->client, roomId, boris->user.userId)));  // banned users cannot be invited
    EXPECT_TRUE(errcodeOf(ops::join(boris->client, roomId)));                       // nor join
    runTask(ops::unban(anna->client, roomId, boris->user.userId));
    runTask(ops::invite(anna->client, roomId, boris->user.userId));
    EXPECT_EQ(runTask(ops::join(boris->client, roomId)), roomId);

    // Sync must show the room in boris's client before leaving, so the test can see that forget
    // removes it.
    boris->client->startSync();
    ASSERT_TRUE(spinUntil([&] { return boris->client->room(roomId) != nullptr; }, 20s));
    runTask(ops::leave(boris->client, roomId));
    runTask(ops::forget(boris->client, roomId));
    // Checked with no wait, so forget must drop the room from the client straight away.
    EXPECT_EQ(boris->client->room(roomId), nullptr);
    boris->client->stopSync();
}

TEST(MatrixRoomOps, AccountDataTagsAndDirectRooms) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"anna"_s);
    api::CreateRoomRequest request;
    request.preset = u"trusted_private_chat"_s;
    request.isDirect = true;
    const QString roomId = runTask(ops::createRoom(anna->client, request));
    // Only an id is built; the direct map is account data, so the partner need not be a member.
    const QString partner = server.userId(u"someone"_s);

    runTask(ops::setAccountData(anna->client, u"org.example.settings"_s, bj::object{{"theme", "dark"}}));
    runTask(ops::setRoomAccountData(anna->client, roomId, u"org.example.note"_s, bj::object{{"text", "hi"}}));
    runTask(ops::setTag(anna->client, roomId, u"m.favourite"_s, bj::object{{"order", 0.5}}));
    anna->client->startSync();
    // Account data reaches the client only through sync, hence the wait.
    ASSERT_TRUE(spinUntil([&] { return anna->client->accountData(u"org.example.settings"_s) != nullptr; }, 20s));
    EXPECT_EQ(anna->client->accountData(u"org.example.settings"_s)->content, (bj::object{{"theme", "dark"}}));

    runTask(ops::setDirect(anna->client, partner, roomId, true));
    ASSERT_TRUE(spinUntil([&] { return ops::directRooms(*anna->client).value(partner) == QStringList{roomId}; }, 20s));
    runTask(ops::setDirect(anna->client, partner, roomId, false));
    // Once its only room is removed, the partner's entry must go from the map as a whole, not stay
    // as an empty list.
    ASSERT_TRUE(spinUntil([&] { return !ops::directRooms(*anna->client).contains(partner); }, 20s));

    runTask(ops::removeTag(anna->client, roomId, u"m.favourite"_s));
    anna->client->stopSync();
}

TEST(MatrixRoomOps, MarkersReceiptsTypingAndState) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"anna"_s);
    api::CreateRoomRequest request;
    request.preset = u"private_chat"_s;
    const QString roomId = runTask(ops::createRoom(anna->client, request));
    const QString topicEvent =
        runTask(ops::putState(anna->client, roomId, u"m.room.topic"_s, QString(), bj::object{{"topic", "Weekend"}}));
    EXPECT_TRUE(topicEvent.startsWith(u'$'));
    // Both markers point at the topic event just created.
    runTask(ops::setReadMarkers(anna->client, roomId, api::ReadMarkers{topicEvent, topicEvent, {}}));
    runTask(ops::sendReceipt(anna->client, roomId, topicEvent, u"m.read.private"_s));
    runTask(ops::setTyping(anna->client, roomId, true));
    runTask(ops::setTyping(anna->client, roomId, false));
    const QString redaction = runTask(ops::redact(anna->client, roomId, topicEvent, u"typo"_s));
    EXPECT_TRUE(redaction.startsWith(u'$'));
}

// The client is opened on a fresh store with no login.
TEST(MatrixRoomOps, WithoutASessionNothingIsSent) {
    REQUIRE_HOMESERVER(server);
    QTemporaryDir dir;
    matrix::ClientSettings settings;
    settings.storePath = dir.filePath(u"matrix.sqlite"_s);
    settings.outboxFolder = dir.filePath(u"outbox"_s);
    settings.homeserver = server.url();
    auto client = runTask(matrix::Client::open(settings));
    try {
        // Must fail with notSignedIn rather than send a request.
        runTask(ops::joinedRooms(client));
        ADD_FAILURE() << "answered without a session";
    } catch (const matrix::ClientError& e) {
        EXPECT_EQ(e.kind(), matrix::ClientError::Kind::notSignedIn);
    }
}

TEST(MatrixMedia, UploadDownloadThumbnailAndConfig) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"anna"_s);
    auto& media = anna->client->media();

    // Nothing is cached before the first fetch.
    EXPECT_FALSE(media.cachedConfig());
    const auto config = runTask(media.config());
    ASSERT_TRUE(config.uploadSize);
    EXPECT_EQ(media.cachedConfig()->uploadSize, config.uploadSize);  // kept for the next three days

    const QByteArray png = pngOf(640, 480);
    auto request = media.uploadRequest(u"image/png"_s, u"shot.png"_s);
    request.body = png;
    qint64 sent = 0;
    // Keeps the latest sent-byte count, which must reach the full PNG size by the end of the
    // upload.
    request.onUploadProgress = [&](qint64 done, qint64) { sent = done; };
    const QString uri = runTask(media.upload(request, u"image/png"_s, u"shot.png"_s));
    EXPECT_TRUE(uri.startsWith(u"mxc://"_s + server.serverName() + u'/'));
    EXPECT_EQ(sent, png.size());

    EXPECT_EQ(runTask(media.download(uri)), png);
    QImage thumb;
    ASSERT_TRUE(thumb.loadFromData(runTask(media.thumbnail(uri, 64, 64))));
    // A thumbnail is never wider than the 640 px source.
    EXPECT_LE(thumb.width(), 640);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"copy.png"_s);
    runTask(media.downloadToFile(uri, path));
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), png);
}

// The body source only reports a size, one byte over the server's limit. It cannot supply bytes,
// so the refusal must come from the size alone.
TEST(MatrixMedia, OversizedUploadIsRefusedBeforeSending) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"anna"_s);
    auto& media = anna->client->media();
    const auto config = runTask(media.config());
    ASSERT_TRUE(config.uploadSize);

    struct Huge : http::BodySource {
        qint64 limit;
        explicit Huge(qint64 l) : limit(l) {}
        std::optional<qint64> size() const override { return limit + 1; }
        // Returns -1 as an error if it is ever read.
        qint64 read(char*, qint64) override { return -1; }  // never asked for
    };
    auto request = media.uploadRequest(u"video/mp4"_s, u"big.mp4"_s);
    request.bodySource = std::make_shared<Huge>(*config.uploadSize);
    try {
        runTask(media.upload(request, u"video/mp4"_s, u"big.mp4"_s));
        ADD_FAILURE() << "a too large upload was sent";
    } catch (const matrix::ClientError& e) {
        EXPECT_EQ(e.kind(), matrix::ClientError::Kind::fileTooLarge);
    }
}

TEST(MatrixMedia, BadContentAddressesAreRefused) {
    REQUIRE_HOMESERVER(server);
    auto anna = signIn(server, u"anna"_s);
    // A wrong scheme, no media id, an empty media id, an empty server name, and an extra path
    // segment. Each must throw badAnswer when the request is built.
    for (const auto* bad : {"https://x/y", "mxc://server", "mxc://server/", "mxc:///id", "mxc://s/a/b"}) {
        try {
            anna->client->media().downloadRequest(QString::fromUtf8(bad));
            ADD_FAILURE() << bad;
        } catch (const matrix::ClientError& e) {
            EXPECT_EQ(e.kind(), matrix::ClientError::Kind::badAnswer) << bad;
        }
    }
}
