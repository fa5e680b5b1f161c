/*
 * Exercises Media over a real Client whose homeserver is a LoopbackHttpServer with scripted
 * answers. It covers cache file names, shared and cached downloads, thumbnail fallbacks, streamed
 * attachments with cancelling and silence limits, cache size and clearing, probes for earlier
 * uploads, moving send copies into the cache, and the choices made when sending files. The fixture
 * saves a session pointing at the loopback URL, opens the client on that store, builds Core over
 * temporary folders with a direct flag the tests can flip, and joins one room through local syncs.
 * Request counts on the server show which paths reached the network.
 */
#include "data/matrix/media.h"

#include "data/stores/media_names.h"
#include "data/stores/sent_files.h"
#include "platform/json/json.h"
#include "platform/matrix/client.h"
#include "platform/matrix/store.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::LoopbackHttpServer;
using testsupport::runTask;
using testsupport::ScriptedAnswer;
using testsupport::spinUntil;
namespace bj = boost::json;

namespace {

const QString roomId = u"!r:ravlen.test"_s;
// Path prefixes of the media endpoints on the loopback server; tests append a media id to them.
const QString downloads = u"/_matrix/client/v1/media/download/ravlen.test/"_s;
const QString thumbnails = u"/_matrix/client/v1/media/thumbnail/ravlen.test/"_s;

void writeFile(const QString& path, const QByteArray& bytes) {
    // Creates the parent folders first, so tests can write straight to paths such as
    // cache/media/avatars/a that don't exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file of this length without writing its bytes.
void sparseFile(const QString& path, qint64 length) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Lets size-threshold tests use files of up to 150 MiB without writing that much data.
    ASSERT_TRUE(file.resize(length));
}

// The media topic over a client whose homeserver is a loopback fixture, with one joined room.
struct MediaFixture : ::testing::Test {
    QTemporaryDir dir;
    LoopbackHttpServer server;
    std::shared_ptr<Core> core;
    std::shared_ptr<Media> media;
    // Returned by the callback handed to Core::Setup; CachedAttachmentNeverDownloads sets it to
    // false.
    bool direct = true;

    QString cache() const { return dir.filePath(u"cache"_s); }
    QString mediaFolder() const { return dir.filePath(u"cache/media"_s); }

    void SetUp() override {
        // The store is opened and the session saved inside an inner block, so this handle leaves
        // scope before Client::open opens the same file.
        const QString path = dir.filePath(u"matrix.sqlite"_s);
        {
            auto store = runTask(matrix::Store::open(path));
            runTask(store->saveSession(
                matrix::Session{u"@me:ravlen.test"_s, u"DEV"_s, u"token"_s, server.url(), std::nullopt}));
        }
        matrix::ClientSettings settings;
        settings.storePath = path;
        settings.outboxFolder = dir.filePath(u"cache/outbox"_s);
        settings.homeserver = server.url();
        auto client = runTask(matrix::Client::open(settings));
        core = Core::create(
            Core::Setup{client, cache(), ClientInfo::current(), mediaFolder(), nullptr, [this] { return direct; }});
        // The part uploader's base is on the same loopback server, so its config requests show up
        // in requestsTo.
        PartUploader::Options options;
        options.base = server.url(u"/api/upload/v1"_s);
        core->partUploader = std::make_unique<PartUploader>(core->tokenRead(), options);
        media = std::make_shared<Media>(core);
        // The media config answers an upload size of 104857600 bytes (100 MiB).
        server.on("GET", u"/_matrix/client/v1/media/config"_s, ScriptedAnswer::json(R"({"m.upload.size": 104857600})"));
        joinRoom({});
    }
    // Disposes the client after each test.
    void TearDown() override { runTask(core->client->dispose()); }

    // Adds an m.room.create event to the given state and applies the room as a local sync. SetUp
    // calls it with no events; tests call it again to add messages or state.
    void joinRoom(bj::array timeline, bj::array state = {}) {
        state.push_back(bj::object{{"type", "m.room.create"},
                                   {"state_key", ""},
                                   {"sender", "@me:ravlen.test"},
                                   {"event_id", "$create"},
                                   {"content", bj::object{}}});
        bj::object room{{"state", bj::object{{"events", std::move(state)}}},
                        {"timeline", bj::object{{"events", std::move(timeline)}}}};
        bj::object join;
        join[json::fromQString(roomId)] = std::move(room);
        runTask(core->client->applyLocalSync(bj::object{{"rooms", bj::object{{"join", std::move(join)}}}}));
    }

    // A message from another user at a fixed timestamp; its content decides whether it is a file,
    // a video or a text.
    static bj::object fileEvent(const char* eventId, bj::object content) {
        return bj::object{{"type", "m.room.message"},
                          {"sender", "@other:ravlen.test"},
                          {"event_id", eventId},
                          {"origin_server_ts", 1700000000000},
                          {"content", std::move(content)}};
    }

    int requestsTo(const QString& path) const { return server.requestsTo(path).size(); }
};

// ---- cache names ------------------------------------------------------------------------

TEST_F(MediaFixture, AddressFilesAreDigestsOfTheWholeAddressAndOnlyForContentAddresses) {
    // Addresses that a character-for-character key would fold onto one file stay apart.
    const auto dotted = media->addressFile(u"avatars"_s, u"mxc://ravlen.test/a.b"_s);
    const auto underscored = media->addressFile(u"avatars"_s, u"mxc://ravlen.test/a_b"_s);
    const auto otherServer = media->addressFile(u"avatars"_s, u"mxc://ravlen_test/a_b"_s);
    ASSERT_TRUE(dotted && underscored && otherServer);
    EXPECT_NE(*dotted, *underscored);
    EXPECT_NE(*underscored, *otherServer);
    // Avatar files land in the avatars folder under the media folder.
    EXPECT_TRUE(media_names::isInside(mediaFolder() + u"/avatars"_s, *dotted));

    // None of these is a full content address: empty, a web URL, no media id, an empty id, and an
    // empty server.
    for (const char* bad : {"", "https://ravlen.test/id", "mxc://ravlen.test", "mxc://ravlen.test/", "mxc:///id"})
        EXPECT_FALSE(media->addressFile(u"pictures"_s, QString::fromUtf8(bad))) << bad;
}

TEST_F(MediaFixture, AttachmentFilesStayInsideTheMediaFolderUnderTheirEventsFolder) {
    struct Case {
        const char* eventId;
        const char* name;
        const char* fileName;
    };
    const Case cases[] = {
        {"$one", "report.pdf", "report.pdf"},
        {"$one", "docs/na:me.txt", "na_me.txt"},  // the folder part goes, the colon is made safe
        {"$one", "../../../../etc/passwd", "passwd"},
        {"$one", "..", "file"},
        {"$../..", "x.txt", "x.txt"},  // an odd event id is only hashed
    };
    // Whatever the name, the path must stay under the media folder and end in the cleaned last
    // part of the name.
    for (const auto& c : cases) {
        const auto path = media->cacheFile(QString::fromUtf8(c.eventId), QString::fromUtf8(c.name));
        ASSERT_TRUE(path) << c.name;
        EXPECT_TRUE(media_names::isInside(mediaFolder(), *path)) << c.name;
        EXPECT_EQ(QFileInfo(*path).fileName(), QString::fromUtf8(c.fileName)) << c.name;
    }
    // Same name, two messages: two folders.
    EXPECT_NE(*media->cacheFile(u"$one"_s, u"a.jpg"_s), *media->cacheFile(u"$two"_s, u"a.jpg"_s));
}

// ---- downloads ---------------------------------------------------------------------------

TEST_F(MediaFixture, TenViewsAskingForOneAvatarCauseOneRequestAndTheNextIsADiskRead) {
    // The 100 ms head delay keeps the first request in flight while the other nine loads start, so
    // all ten share it.
    ScriptedAnswer thumb{200, {{"Content-Type", "image/png"}}, "AVATAR"};
    thumb.headDelayMs = 100;
    server.on("GET", thumbnails + u"av1"_s, thumb);
    std::vector<QCoro::Task<std::optional<QByteArray>>> loads;
    for (int i = 0; i < 10; ++i) loads.push_back(media->loadAvatar(u"mxc://ravlen.test/av1"_s));
    for (auto& load : loads) EXPECT_EQ(runTask(std::move(load)), QByteArray("AVATAR"));
    EXPECT_EQ(requestsTo(thumbnails + u"av1"_s), 1);
    const auto request = server.requestsTo(thumbnails + u"av1"_s).first();
    // Avatars are asked for as 640×480 thumbnails.
    EXPECT_EQ(request.query.queryItemValue(u"width"_s), u"640"_s);
    EXPECT_EQ(request.query.queryItemValue(u"height"_s), u"480"_s);
    // An eleventh load after the first ten have finished is read from disk. The request count
    // stays 1, and no entry is left in core->downloads.
    EXPECT_EQ(runTask(media->loadAvatar(u"mxc://ravlen.test/av1"_s)), QByteArray("AVATAR"));
    EXPECT_EQ(requestsTo(thumbnails + u"av1"_s), 1);
    EXPECT_TRUE(core->downloads.isEmpty());
}

// A 404 thumbnail falls back to the full download. If both answer 404, the result is nullopt and
// no file is written. A 429 throws without trying the full download.
TEST_F(MediaFixture, AvatarThumbnailRefusalsFallBackToTheFullContentExceptTheRateLimit) {
    const QByteArray notFound = R"({"errcode":"M_NOT_FOUND","error":"no"})";
    server.on("GET", thumbnails + u"full"_s, ScriptedAnswer::json(notFound, 404));
    server.on("GET", downloads + u"full"_s, ScriptedAnswer{200, {}, "FULL"});
    EXPECT_EQ(runTask(media->loadAvatar(u"mxc://ravlen.test/full"_s)), QByteArray("FULL"));

    server.on("GET", thumbnails + u"gone"_s, ScriptedAnswer::json(notFound, 404));
    server.on("GET", downloads + u"gone"_s, ScriptedAnswer::json(notFound, 404));
    EXPECT_EQ(runTask(media->loadAvatar(u"mxc://ravlen.test/gone"_s)), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(*media->addressFile(u"avatars"_s, u"mxc://ravlen.test/gone"_s)));

    server.on("GET", thumbnails + u"busy"_s,
              ScriptedAnswer::json(R"({"errcode":"M_LIMIT_EXCEEDED","error":"slow","retry_after_ms":100})", 429));
    EXPECT_ANY_THROW(runTask(media->loadAvatar(u"mxc://ravlen.test/busy"_s)));
    EXPECT_EQ(requestsTo(downloads + u"busy"_s), 0);
    // A failed download leaves nothing behind, so the next request tries again.
    EXPECT_TRUE(core->downloads.isEmpty());

    // Neither a web address nor an mxc address without a media id asks the server anything.
    EXPECT_EQ(runTask(media->loadPicture(u"https://elsewhere.test/x.png"_s)), std::nullopt);
    EXPECT_EQ(runTask(media->loadMedia(u"mxc://ravlen.test"_s)), std::nullopt);
    // The five requests are the thumbnail and download for "full", the same two for "gone", and
    // the thumbnail for "busy".
    EXPECT_EQ(server.requests().size(), 5);  // the two odd addresses asked nothing
}

TEST_F(MediaFixture, ACacheHitOlderThanADayIsMarkedUsedOnceADay) {
    const auto file = *media->addressFile(u"pictures"_s, u"mxc://ravlen.test/pic"_s);
    writeFile(file, "PIC");
    // The file is dated three days back, older than the one-day limit.
    const QDateTime threeDays = QDateTime::currentDateTimeUtc().addDays(-3);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(threeDays, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(runTask(media->loadPicture(u"mxc://ravlen.test/pic"_s)), QByteArray("PIC"));
    // The cache hit must push the modification time past one day ago; the load made no request.
    EXPECT_TRUE(spinUntil([&] { return QFileInfo(file).lastModified().toUTC() > threeDays.addDays(2); }, 5s));
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(MediaFixture, StreamedAttachmentsCanBeStoppedAndASilentBodyFailsWithoutLeavingAPart) {
    // 204800 bytes sent in 16 KiB chunks 100 ms apart: 13 chunks over about 1.3 s, which leaves
    // time to cancel after the first progress report.
    const QByteArray bytes(200 * 1024, 'x');
    joinRoom({fileEvent("$big", bj::object{{"msgtype", "m.file"},
                                           {"body", "big.bin"},
                                           {"filename", "big.bin"},
                                           {"url", "mxc://ravlen.test/big"},
                                           {"info", {{"size", bytes.size()}}}})});
    ScriptedAnswer slow{200, {{"Content-Type", "application/octet-stream"}}, bytes};
    slow.chunked = true;
    slow.chunkSize = 16 * 1024;
    slow.chunkDelayMs = 100;
    server.on("GET", downloads + u"big"_s, slow);
    const QString target = *media->cacheFile(u"$big"_s, u"big.bin"_s);

    QList<double> progress;
    // The progress callback gets fractions of the size given in the event's info; its first call
    // shows that the download is running.
    auto running = media->downloadAttachment(roomId, u"$big"_s, [&](double f) { progress.append(f); });
    ASSERT_TRUE(spinUntil([&] { return !progress.isEmpty(); }, 5s));
    media->cancelDownload(u"$none"_s);  // another key stops nothing
    media->cancelDownload(u"$big"_s);
    try {
        runTask(std::move(running));
        ADD_FAILURE() << "the stopped download finished";
    } catch (const ChatException& e) {
        // A stopped download throws ChatException with cancelled. Neither the .part file nor the
        // target is left behind, and core->downloadStops is empty again.
        EXPECT_EQ(e.error(), ChatError::cancelled);
    }
    EXPECT_FALSE(QFileInfo::exists(target + u".part"_s));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(core->downloadStops.isEmpty());
    for (double f : progress) EXPECT_TRUE(f >= 0.0 && f <= 1.0);

    // A body that pauses longer than the silence limit fails; the next request starts afresh.
    media->streamSilence = 300ms;
    // With streamSilence at 300 ms, an 800 ms pause between chunks fails the download. The queue
    // gives the pausing answer to the first request and the whole body at once to the second.
    ScriptedAnswer pausing = slow;
    pausing.chunkDelayMs = 800;
    server.queue("GET", downloads + u"big"_s, {pausing, ScriptedAnswer{200, {}, bytes}});
    EXPECT_ANY_THROW(runTask(media->downloadAttachment(roomId, u"$big"_s, {})));
    EXPECT_FALSE(QFileInfo::exists(target + u".part"_s));
    EXPECT_EQ(runTask(media->downloadAttachment(roomId, u"$big"_s, {})), target);
    QFile done(target);
    ASSERT_TRUE(done.open(QIODevice::ReadOnly));
    EXPECT_EQ(done.readAll(), bytes);
    // Cached now: a second ask is a disk hit.
    const int before = requestsTo(downloads + u"big"_s);
    EXPECT_EQ(runTask(media->downloadAttachment(roomId, u"$big"_s, {})), target);
    EXPECT_EQ(requestsTo(downloads + u"big"_s), before);
}

// cachedAttachment only looks at the disk. It returns nullopt before the file exists and the path
// once it is written. It returns nullopt for a text message, and nullopt for the cached file when
// direct is false. No request is made at any point.
TEST_F(MediaFixture, CachedAttachmentNeverDownloadsAndAnswersNothingThroughARelay) {
    joinRoom(
        {fileEvent("$doc", bj::object{{"msgtype", "m.file"}, {"body", "doc.txt"}, {"url", "mxc://ravlen.test/doc"}}),
         fileEvent("$text", bj::object{{"msgtype", "m.text"}, {"body", "hi"}})});
    EXPECT_EQ(runTask(media->cachedAttachment(roomId, u"$doc"_s)), std::nullopt);
    const QString target = *media->cacheFile(u"$doc"_s, u"doc.txt"_s);
    writeFile(target, "DOC");
    EXPECT_EQ(runTask(media->cachedAttachment(roomId, u"$doc"_s)), target);
    EXPECT_EQ(runTask(media->cachedAttachment(roomId, u"$text"_s)), std::nullopt);
    direct = false;
    EXPECT_EQ(runTask(media->cachedAttachment(roomId, u"$doc"_s)), std::nullopt);
    EXPECT_EQ(server.requests().size(), 0);
    // A text has no file to download.
    EXPECT_THROW(runTask(media->downloadAttachment(roomId, u"$text"_s, {})), ChatException);
}

TEST_F(MediaFixture, LoadImageOfAVideoAlwaysTakesItsThumbnail) {
    joinRoom({fileEvent("$vid", bj::object{{"msgtype", "m.video"},
                                           {"body", "v.mp4"},
                                           {"url", "mxc://ravlen.test/vid"},
                                           {"info", {{"thumbnail_url", "mxc://ravlen.test/still"}}}})});
    server.on("GET", downloads + u"still"_s, ScriptedAnswer{200, {}, "STILL"});
    // With both options set, the first call gets nothing and fetches nothing.
    EXPECT_EQ(runTask(media->loadImage(roomId, u"$vid"_s, LoadImageOptions{true, true})), std::nullopt);
    // With the second option unset, the thumbnail_url is downloaded. The video's own address is
    // never requested, and afterwards the first form of the call returns the still as well.
    EXPECT_EQ(runTask(media->loadImage(roomId, u"$vid"_s, LoadImageOptions{true, false})), QByteArray("STILL"));
    EXPECT_EQ(requestsTo(downloads + u"vid"_s), 0);
    EXPECT_EQ(runTask(media->loadImage(roomId, u"$vid"_s, LoadImageOptions{true, true})), QByteArray("STILL"));
}

TEST_F(MediaFixture, CacheSizeCountsEveryFileAndClearingEmptiesTheFolder) {
    EXPECT_EQ(runTask(media->mediaCacheSize()), 0);  // no folder yet
    writeFile(mediaFolder() + u"/avatars/a"_s, QByteArray(10, 'a'));
    writeFile(mediaFolder() + u"/e/b.txt"_s, QByteArray(32, 'b'));
    writeFile(mediaFolder() + u"/sent_files.json"_s, "{}");
    // 10 + 32 + 2 = 44 bytes: files in subfolders and sent_files.json at the top are all counted.
    EXPECT_EQ(runTask(media->mediaCacheSize()), 44);
    runTask(media->clearMediaCache());
    EXPECT_EQ(runTask(media->mediaCacheSize()), 0);
    EXPECT_TRUE(QDir(mediaFolder()).isEmpty());
}

TEST_F(MediaFixture, AnEarlierUploadIsThereOnlyWhenTheServerSaysSoInTime) {
    // The probe allows 300 ms for the server's answer head. A 404 means false, a 200 means true,
    // and an error or a late head means unknown (nullopt).
    media->mediaThereLimit = 300ms;
    ScriptedAnswer late{200, {}, "BYTES"};
    late.headDelayMs = 1500;
    ScriptedAnswer big{200, {}, QByteArray(8 * 1024 * 1024, 'b')};
    big.bodyDelayMs = 3000;  // a body that would take long is never waited for
    // The 8 MiB body is delayed 3 s, yet "here" is answered true within the time limit, since only
    // the head is awaited.
    server.on("GET", downloads + u"here"_s, big);
    server.on("GET", downloads + u"gone"_s, ScriptedAnswer::json(R"({"errcode":"M_NOT_FOUND"})", 404));
    server.on("GET", downloads + u"broken"_s, ScriptedAnswer::json(R"({"errcode":"M_UNKNOWN"})", 500));
    server.on("GET", downloads + u"late"_s, late);
    struct Case {
        const char* address;
        std::optional<bool> there;
    };
    const Case cases[] = {
        {"mxc://ravlen.test/here", true},
        {"mxc://ravlen.test/gone", false},
        {"mxc://ravlen.test/broken", std::nullopt},
        {"mxc://ravlen.test/late", std::nullopt},
        {"mxc://ravlen.test/two/parts", std::nullopt},
        {"https://ravlen.test/here", std::nullopt},
    };
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(runTask(media->mediaThere(QString::fromUtf8(c.address))), c.there) << c.address;
        // Every probe must end within 1200 ms, whether it was answered or dropped at the limit.
        EXPECT_LT(clock.elapsed(), 1200) << c.address;
    }
    // Only the four single-id mxc addresses reach the server; the two-part address and the web
    // address ask nothing.
    EXPECT_EQ(server.requests().size(), 4);
}

// ---- local copies --------------------------------------------------------------------------

TEST_F(MediaFixture, ADeliveredPickerCopyMovesIntoTheCacheAndTakesItsFullSizeCopyAlong) {
    // A folder in the cache with a UUID-shaped name holds the full-size copy; the scaled send copy
    // lies directly in the cache.
    const QString uuid = cache() + u"/0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"_s;
    const QString scaled = cache() + u"/scaled_pic.jpg"_s;
    writeFile(scaled, "SCALED");
    writeFile(uuid + u"/pic.jpg"_s, "FULL");
    core->localOriginals.insert(u"t1"_s, scaled);
    // Delivery moves the scaled copy into event $e1's cache file and removes the UUID folder with
    // the full-size copy. localOriginals for t1 is repointed at the moved file, and the cache
    // folder itself stays.
    media->delivered(u"t1"_s, u"$e1"_s, u"scaled_pic.jpg"_s);
    const QString moved = *media->cacheFile(u"$e1"_s, u"scaled_pic.jpg"_s);
    EXPECT_TRUE(QFileInfo::exists(moved));
    EXPECT_FALSE(QFileInfo::exists(scaled));
    EXPECT_FALSE(QFileInfo::exists(uuid));
    EXPECT_EQ(core->localOriginals.value(u"t1"_s), moved);
    EXPECT_TRUE(QFileInfo(cache()).isDir());
}

TEST_F(MediaFixture, AFullSizeCopyAnotherMessageStillSendsFromStays) {
    const QString uuid = cache() + u"/0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"_s;
    writeFile(cache() + u"/scaled_pic.jpg"_s, "SCALED");
    writeFile(uuid + u"/pic.jpg"_s, "FULL");
    core->localOriginals.insert(u"t1"_s, cache() + u"/scaled_pic.jpg"_s);
    core->localOriginals.insert(u"t2"_s, uuid + u"/pic.jpg"_s);
    // t2 still names the full-size copy as its original, so that copy is kept.
    media->delivered(u"t1"_s, u"$e1"_s, u"scaled_pic.jpg"_s);
    EXPECT_TRUE(QFileInfo::exists(uuid + u"/pic.jpg"_s));
}

TEST_F(MediaFixture, TheUsersOwnFilesAndTheCacheFolderAreNeverTouched) {
    const QString own = dir.filePath(u"Documents/report.pdf"_s);
    writeFile(own, "OWN");
    core->localOriginals.insert(u"t1"_s, own);
    // A file outside the cache folder is neither moved nor deleted, and its localOriginals entry
    // is unchanged.
    media->delivered(u"t1"_s, u"$e1"_s, u"report.pdf"_s);
    EXPECT_TRUE(QFileInfo::exists(own));
    EXPECT_EQ(core->localOriginals.value(u"t1"_s), own);
    media->dropCopies(u"t1"_s, own);
    EXPECT_TRUE(QFileInfo::exists(own));

    struct Case {
        QString path;
        bool copy;
    };
    // Paths inside the cache folder are send copies. The media folder, anything in it, the user's
    // own file and a path that climbs out of the cache are not.
    const Case cases[] = {
        {cache() + u"/photo_t/a.jpg"_s, true},
        {cache() + u"/scaled_a.jpg"_s, true},
        {mediaFolder() + u"/x/a.jpg"_s, false},
        {mediaFolder(), false},
        {own, false},
        {cache() + u"/../escape.jpg"_s, false},
    };
    for (const auto& c : cases) EXPECT_EQ(media->isSendCopy(c.path), c.copy) << c.path.toStdString();

    // The last file directly in the cache folder goes; the folder stays.
    const QString last = cache() + u"/only.jpg"_s;
    // Removing the cache folder and writing one file leaves that file as the folder's only
    // content.
    QDir(cache()).removeRecursively();
    writeFile(last, "X");
    media->dropCopies(u"t9"_s, last);
    EXPECT_FALSE(QFileInfo::exists(last));
    EXPECT_TRUE(QFileInfo(cache()).isDir());
}

// ---- sending ------------------------------------------------------------------------------------

TEST(MediaSending, FilesAreDescribedByTheirMediaType) {
    // Each case gives a file name, an optional picked MIME type and the as-file flag, with the
    // msgtype and MIME type expected to be sent.
    struct Case {
        const char* name;
        std::optional<QString> mime;
        bool asFile;
        const char* msgtype;
        std::optional<QString> sentMime;
    };
    const Case cases[] = {
        {"song.m4a", u"audio/x-m4a"_s, false, "m.audio", u"audio/mp4"_s},
        {"song.mp3", u"audio/mp3"_s, false, "m.audio", u"audio/mpeg"_s},
        {"talk.ogg", u"audio/ogg"_s, false, "m.file", u"audio/ogg"_s},  // no music type: a plain file
        {"clip.mp4", std::nullopt, false, "m.video", u"video/mp4"_s},   // the type from the name
        {"photo.png", u"image/png"_s, false, "m.image", u"image/png"_s},
        {"photo.png", u"image/png"_s, true, "m.file", u"image/png"_s},  // as a document
        {"data.bin", std::nullopt, true, "m.file", std::nullopt},
    };
    for (const auto& c : cases) {
        OutgoingFile file;
        file.name = QString::fromUtf8(c.name);
        file.mimeType = c.mime;
        file.asFile = c.asFile;
        file.width = 640;
        file.height = 360;
        file.duration = 2500ms;
        // Every file has the same 640×360 size and 2.5 s duration. The checks below expect width
        // only on images and videos, and duration only on videos and audio.
        const auto d = Media::describe(file);
        EXPECT_EQ(d.msgtype, QString::fromUtf8(c.msgtype)) << c.name;
        EXPECT_EQ(d.mimeType, c.sentMime) << c.name;
        const bool sized = d.msgtype == u"m.video"_s || d.msgtype == u"m.image"_s;
        EXPECT_EQ(d.info.contains("w"), sized) << c.name;
        EXPECT_EQ(d.info.contains("duration"), d.msgtype == u"m.video"_s || d.msgtype == u"m.audio"_s) << c.name;
    }
}

TEST(MediaSending, CaptionContentCarriesTextFormattingAndTheAlbumMark) {
    OutgoingFile blank;
    blank.caption = u"   "_s;
    // A caption of only spaces gives no caption content at all.
    EXPECT_EQ(Media::captionContent(blank), std::nullopt);

    OutgoingFile plain;
    plain.caption = u"  holiday  "_s;
    // The caption is trimmed, and plain text carries only a body.
    EXPECT_EQ(Media::captionContent(plain), (bj::object{{"body", "holiday"}}));

    OutgoingFile bold;
    bold.caption = u"**sun**"_s;
    const auto formatted = *Media::captionContent(bold);
    EXPECT_EQ(json::readString(formatted, "format").value, u"org.matrix.custom.html"_s);
    EXPECT_TRUE(json::readString(formatted, "formatted_body").valueOr({}).contains(u"<strong>sun</strong>"_s) ||
                json::readString(formatted, "formatted_body").valueOr({}).contains(u"<b>sun</b>"_s));

    // An album mark with a blank caption still yields content: it has no body, but carries the
    // album id, index and count.
    OutgoingFile album = blank;
    album.album = AlbumMark{u"al1"_s, 1, 3};
    const auto marked = *Media::captionContent(album);
    EXPECT_FALSE(marked.contains("body"));
    EXPECT_EQ(marked.at("com.ravlen.album"), (bj::value{{"id", "al1"}, {"index", 1}, {"count", 3}}));
}

TEST(MediaSending, ChunkedUploadFailuresMapToChatErrors) {
    struct Case {
        PartUploadProblem problem;
        std::optional<QString> detail;
        ChatError error;
    };
    // A refusal maps to fileTooLarge only when its detail is M_TOO_LARGE; any other detail gives
    // unknown.
    const Case cases[] = {
        {PartUploadProblem::tooLarge, std::nullopt, ChatError::fileTooLarge},
        {PartUploadProblem::refused, u"M_TOO_LARGE"_s, ChatError::fileTooLarge},
        {PartUploadProblem::refused, u"part 400"_s, ChatError::unknown},
        {PartUploadProblem::busy, std::nullopt, ChatError::rateLimited},
        {PartUploadProblem::noRoom, std::nullopt, ChatError::serverFull},
        {PartUploadProblem::unavailable, std::nullopt, ChatError::network},
        {PartUploadProblem::stopped, std::nullopt, ChatError::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(media_cache::partUploadError(c.problem, c.detail), c.error)
            << part_uploader::problemName(c.problem).toStdString();
}

TEST_F(MediaFixture, TheChunkedRoadStartsAboveTwentyMebibytesWithinTheUploadersLimit) {
    const QString path = dir.filePath(u"big.bin"_s);
    // Without the uploader's limit the ordinary road applies.
    sparseFile(path, 20971521);
    // No config answer is registered yet, so the uploader has no limit and even a file one byte
    // above 20 MiB takes the ordinary road.
    EXPECT_FALSE(runTask(media->goesInParts(path)));
    // The limit is kept for ten minutes, a missing one asked for every file.
    EXPECT_EQ(requestsTo(u"/api/upload/v1/config"_s), 1);
    // Once the config answers 100 MiB, files above 20971520 bytes (20 MiB) up to that limit go in
    // parts.
    server.on("GET", u"/api/upload/v1/config"_s, ScriptedAnswer::json(R"({"max_size": 104857600})"));
    struct Case {
        qint64 length;
        bool inParts;
    };
    for (const Case c : {Case{20971520, false}, Case{20971521, true}, Case{104857600, true}}) {
        sparseFile(path, c.length);
        EXPECT_EQ(runTask(media->goesInParts(path)), c.inParts) << c.length;
    }
    // Only one more config request for the three files: once found, the limit is reused.
    EXPECT_EQ(requestsTo(u"/api/upload/v1/config"_s), 2);
    // 157286400 bytes (150 MiB) is above the 104857600-byte limit, so goesInParts throws
    // fileTooLarge.
    sparseFile(path, 157286400);
    try {
        runTask(media->goesInParts(path));
        ADD_FAILURE() << "150 MiB went above a 100 MiB limit";
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::fileTooLarge);
    }
}

TEST_F(MediaFixture, AFileAboveTheUploadCapFailsBeforeAnyByteAndItsSendCopyGoes) {
    // The cap here is 1 MiB, and the send copy under cache/picked is 2 MiB.
    server.on("GET", u"/_matrix/client/v1/media/config"_s, ScriptedAnswer::json(R"({"m.upload.size": 1048576})"));
    const QString copy = cache() + u"/picked/big.bin"_s;
    sparseFile(copy, 2 * 1048576);
    OutgoingFile file;
    file.path = copy;
    file.name = u"big.bin"_s;
    file.asFile = true;
    try {
        runTask(media->sendFile(roomId, file, std::nullopt));
        ADD_FAILURE() << "sent above the cap";
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::fileTooLarge);
    }
    // The failed send removes the send copy and its folder, makes no upload request, and leaves no
    // entry in preparing or uploads.
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(cache() + u"/picked"_s));
    EXPECT_EQ(requestsTo(u"/_matrix/media/v3/upload"_s), 0);
    EXPECT_TRUE(core->preparing.isEmpty());
    EXPECT_TRUE(core->uploads.isEmpty());
}

TEST_F(MediaFixture, NoPlainUploadGoesIntoAnEncryptedChat) {
    joinRoom({}, bj::array{bj::object{{"type", "m.room.encryption"},
                                      {"state_key", ""},
                                      {"sender", "@me:ravlen.test"},
                                      {"event_id", "$enc"},
                                      {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
    const QString path = dir.filePath(u"note.txt"_s);
    writeFile(path, "NOTE");
    OutgoingFile file;
    file.path = path;
    file.name = u"note.txt"_s;
    // Even a remembered upload is not reused there.
    const QString key = runTask(sent_files::sentFileKey(path, u"file"_s));
    // A remembered upload for this file's key is the kind a plain send could reuse.
    runTask(core->sentFiles()->remember(key, SentMedia{u"m.file"_s, u"mxc://ravlen.test/old"_s, {}, 1}));
    try {
        runTask(media->sendFile(roomId, file, std::nullopt));
        ADD_FAILURE() << "a file went into an encrypted chat";
    } catch (const ChatException& e) {
        // The refusal is an unknown error whose message mentions encryption. Nothing is uploaded,
        // the remembered media is never checked, and the user's file stays.
        EXPECT_EQ(e.error(), ChatError::unknown);
        EXPECT_TRUE(e.message().value_or(QString()).contains(u"encrypted"_s));
    }
    EXPECT_EQ(requestsTo(u"/_matrix/media/v3/upload"_s), 0);
    EXPECT_EQ(requestsTo(downloads + u"old"_s), 0);
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(MediaFixture, APhotoIsSentAsALighterCopyOnlyWhenThatComesOutSmaller) {
    // A noisy picture: its JPEG copy at 1,280 pixels is smaller than the PNG.
    QImage noisy(2000, 1000, QImage::Format_RGB32);
    // The fixed seed 17 makes the noise the same on every run. OR-ing with 0xff000000 sets each
    // pixel's alpha byte to opaque.
    QRandomGenerator random(17);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x) noisy.setPixel(x, y, random.generate() | 0xff000000u);
    const QString picked = cache() + u"/scaled_noisy.png"_s;
    QDir().mkpath(cache());
    ASSERT_TRUE(noisy.save(picked, "PNG"));
    OutgoingFile file;
    file.path = picked;
    file.name = u"noisy.png"_s;
    file.caption = u"look"_s;
    // The 2000×1000 picture scaled to 1280 wide keeps its 2:1 shape, so the height is 640. The
    // name's extension becomes jpg and the caption is carried over.
    const auto light = runTask(media->lighter(u"tx1"_s, file), 30s);
    EXPECT_EQ(light.name, u"noisy.jpg"_s);
    EXPECT_EQ(light.mimeType, u"image/jpeg"_s);
    EXPECT_EQ(light.width, 1280);
    EXPECT_EQ(light.height, 640);
    EXPECT_EQ(light.caption, u"look"_s);
    EXPECT_EQ(QImage(light.path).width(), 1280);
    EXPECT_FALSE(QFileInfo::exists(picked));  // the picked send copy gave way to the lighter one

    // A tiny flat picture gains nothing: it goes as it is, and the copy and its folder are gone.
    QImage flat(8, 8, QImage::Format_RGB32);
    flat.fill(Qt::red);
    const QString small = dir.filePath(u"flat.png"_s);
    ASSERT_TRUE(flat.save(small, "PNG"));
    OutgoingFile tiny;
    tiny.path = small;
    tiny.name = u"flat.png"_s;
    // The lighter copy is not smaller, so the original path is kept, and no photo_tx2 folder is
    // left in the cache.
    const auto same = runTask(media->lighter(u"tx2"_s, tiny), 30s);
    EXPECT_EQ(same.path, small);
    EXPECT_FALSE(QFileInfo::exists(cache() + u"/photo_tx2"_s));
}

}  // namespace
