/*
 * Tests sending, receiving and managing media through the chat service against a live homeserver,
 * with a scripted loopback HTTP server answering the chunked upload API. MediaRoom puts two
 * signed-in service accounts into one room, keeps a raw Caller for each, and installs a
 * PartUploader on the sender's Core that talks to the loopback server. Tests drive the sender's
 * service, then check its Core state (preparing echoes, uploads, localOriginals, sentFiles)
 * alongside the events the server holds. That is how they verify echoes, cleanup of send copies
 * and reuse of earlier uploads.
 */
#include "service_account.h"

#include "data/stores/sent_files.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/media.h"
#include "platform/matrix/send_queue.h"
#include "platform/matrix/timeline.h"
#include "tests/support/loopback_http_server.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

using namespace servicetest;
using testsupport::LoopbackHttpServer;
using testsupport::RecordedRequest;
using testsupport::runTask;
using testsupport::ScriptedAnswer;
using testsupport::spinUntil;

namespace {

// An ASSERT inside a void helper returns from the helper only, so the calling test goes on after a
// failed open.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// resize sets the length without writing data from memory, so files of tens of MiB cost little to
// create; their bytes read as zeros.
void sparseFile(const QString& path, qint64 length) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(length));
}

// fillRange fills size/4 whole words, so size should be a multiple of four, as every call here
// uses. An equal seed gives equal bytes.
QByteArray randomBytes(int size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// A noisy picture, so that a JPEG copy of it is smaller than its PNG.
QByteArray noisyPng(int width, int height) {
    // Every pixel is random and the alpha bits are forced to opaque. The fixed seed 7 makes each
    // call for a given size produce the same image.
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The room's messages as the server gives them, oldest first.
QList<bj::object> messages(const Caller& caller, const QString& roomId) {
    QList<bj::object> out;
    // Counts only m.room.message events. A redacted message keeps its type, so it still counts but
    // has no content.
    const auto answer = caller.call("GET", u"/rooms/%1/messages?dir=f&limit=100"_s.arg(roomId));
    if (const auto* chunk = json::readArray(answer, "chunk"))
        for (const auto& e : *chunk)
            if (json::readString(e.as_object(), "type").value == u"m.room.message"_s) out.append(e.as_object());
    return out;
}

// Dereferences without a check, so the event has to have a content object.
const bj::object& contentOf(const bj::object& event) {
    return *json::readObject(event, "content");
}

// Two users of the service in one room; the sender's chunked uploader talks to a loopback fixture.
struct MediaRoom {
    const testsupport::Homeserver& server;
    std::unique_ptr<ServiceAccount> sender;
    std::unique_ptr<ServiceAccount> receiver;
    Caller own;
    Caller other;
    QString roomId;
    LoopbackHttpServer uploads;

    // Both accounts sign in before the room exists. The receiver joins and both services wait for
    // the join, so each knows the room before a test sends. The config route answers 404 unless a
    // test scripts it again.
    explicit MediaRoom(const testsupport::Homeserver& s) : server(s) {
        useTestServer(server);
        sender = signedInService(server, u"sender"_s);
        receiver = signedInService(server, u"receiver"_s);
        own = Caller{server.url(), sender->client->accessToken(), {}};
        other = Caller{server.url(), receiver->client->accessToken(), {}};
        roomId =
            own.createRoom(bj::object{{"name", "Files"}, {"invite", bj::array{json::toValue(receiver->user.userId)}}});
        other.join(roomId);
        sender->waitForRoom(roomId, matrix::Membership::join);
        receiver->waitForRoom(roomId, matrix::Membership::join);
        uploads.on("GET", u"/api/upload/v1/config"_s, ScriptedAnswer::json(R"({"errcode":"M_NOT_FOUND"})", 404));
        usePartUploader({});
    }
    // Replaces core.partUploader, so calling this again after scripting routes installs the
    // uploader with new timing; tokenRead hands it the sender's token.
    void usePartUploader(PartUploader::Timing timing) {
        PartUploader::Options options;
        options.base = uploads.url(u"/api/upload/v1"_s);
        options.timing = timing;
        Core& core = sender->service->core();
        core.partUploader = std::make_unique<PartUploader>(core.tokenRead(), options);
    }
    Core& core() const { return sender->service->core(); }
    MatrixChatService& service() const { return *sender->service; }
    // ownFile lies under Documents and sendCopy under cache/picked. The tests expect picked copies
    // to disappear after a refusal or delete, while Documents files stay where they are.
    QString ownFile(const QString& name) const { return sender->dir.filePath(u"Documents/"_s + name); }
    QString sendCopy(const QString& name) const { return sender->dir.filePath(u"cache/picked/"_s + name); }

    // The newest message on the server once there are `count`.
    bj::object waitForMessage(int count) const {
        // EXPECT rather than ASSERT: on timeout the newest message found so far is still returned,
        // or an empty object when there is none.
        EXPECT_TRUE(spinUntil([&] { return messages(own, roomId).size() >= count; }, 30s));
        const auto all = messages(own, roomId);
        return all.isEmpty() ? bj::object{} : all.last();
    }
};

// Returns the ChatError thrown by run and records a failure when nothing is thrown; exceptions of
// any other type pass through.
ChatError errorOf(std::function<void()> run) {
    try {
        run();
    } catch (const ChatException& e) {
        return e.error();
    }
    ADD_FAILURE() << "no ChatException";
    return ChatError::unknown;
}

}  // namespace

TEST(ServiceMedia, FilesPhotosAndVideoStillsMakeTheRoundTripThroughTheHomeserver) {
    REQUIRE_HOMESERVER(server);
    MediaRoom room(server);

    // A document from the user's own folder: downloaded by the other side byte for byte.
    const QByteArray bytes = randomBytes(300 * 1024, 1);
    writeFile(room.ownFile(u"report.bin"_s), bytes);
    OutgoingFile doc;
    doc.path = room.ownFile(u"report.bin"_s);
    doc.name = u"report.bin"_s;
    doc.caption = u"the report"_s;
    // The caption becomes the body, while filename keeps the file's name, as checked below.
    runTask(room.service().sendFile(room.roomId, doc, std::nullopt), 30s);
    const auto sentDoc = room.waitForMessage(1);
    const auto& docContent = contentOf(sentDoc);
    EXPECT_EQ(json::readString(docContent, "msgtype").value, u"m.file"_s);
    EXPECT_EQ(json::readString(docContent, "filename").value, u"report.bin"_s);
    EXPECT_EQ(json::readString(docContent, "body").value, u"the report"_s);
    EXPECT_EQ(json::readInt(*json::readObject(docContent, "info"), "size").value, bytes.size());
    const QString docId = json::readString(sentDoc, "event_id").valueOr({});
    // downloadAttachment returns a local path. cachedAttachment then gives the same path without
    // downloading again.
    const QString downloaded = runTask(room.receiver->service->downloadAttachment(room.roomId, docId, {}), 30s);
    QFile file(downloaded);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_EQ(runTask(room.receiver->service->cachedAttachment(room.roomId, docId)), downloaded);
    // The sender is shown its own file, where it lies; it is never moved.
    EXPECT_EQ(runTask(room.service().cachedAttachment(room.roomId, docId)), room.ownFile(u"report.bin"_s));
    EXPECT_TRUE(QFileInfo::exists(room.ownFile(u"report.bin"_s)));

    // A photo goes as a lighter JPEG; the other side gets a server thumbnail as its preview.
    writeFile(room.sendCopy(u"scaled_wide.png"_s), noisyPng(2000, 1000));
    OutgoingFile photo;
    photo.path = room.sendCopy(u"scaled_wide.png"_s);
    photo.name = u"wide.png"_s;
    runTask(room.service().sendImage(room.roomId, photo, std::nullopt), 60s);
    const auto sentPhoto = room.waitForMessage(2);
    const auto& photoInfo = *json::readObject(contentOf(sentPhoto), "info");
    EXPECT_EQ(json::readString(contentOf(sentPhoto), "msgtype").value, u"m.image"_s);
    EXPECT_EQ(json::readString(photoInfo, "mimetype").value, u"image/jpeg"_s);
    EXPECT_EQ(json::readInt(photoInfo, "w").value, 1280);
    const QString photoId = json::readString(sentPhoto, "event_id").valueOr({});
    // Default options give the receiver a server thumbnail at most 640 wide, while the options in
    // the next call return the full 1280-wide image.
    const auto preview = runTask(room.receiver->service->loadImage(room.roomId, photoId, {}), 30s);
    ASSERT_TRUE(preview);
    const QImage previewImage = QImage::fromData(*preview);
    EXPECT_FALSE(previewImage.isNull());
    EXPECT_LE(previewImage.width(), 640);
    const auto full =
        runTask(room.receiver->service->loadImage(room.roomId, photoId, LoadImageOptions{true, false}), 30s);
    ASSERT_TRUE(full);
    EXPECT_EQ(QImage::fromData(*full).width(), 1280);
    // The sender's copy became the message's cached file.
    const auto shown = runTask(room.service().cachedAttachment(room.roomId, photoId));
    ASSERT_TRUE(shown);
    // The sender's cached file now lies under cache/media rather than in the picked folder.
    EXPECT_TRUE(shown->startsWith(room.sender->dir.filePath(u"cache/media/"_s)));

    // A video with a still carries the still as its thumbnail.
    writeFile(room.ownFile(u"clip.mp4"_s), randomBytes(64 * 1024, 2));
    QImage still(32, 18, QImage::Format_RGB32);
    still.fill(Qt::blue);
    QByteArray stillBytes;
    QBuffer buffer(&stillBytes);
    buffer.open(QIODevice::WriteOnly);
    still.save(&buffer, "JPEG");
    OutgoingFile video;
    video.path = room.ownFile(u"clip.mp4"_s);
    video.name = u"clip.mp4"_s;
    video.width = 320;
    video.height = 180;
    video.duration = 1500ms;
    // The receiver later gets exactly these bytes back, so the still is uploaded unchanged as the
    // thumbnail.
    video.still = stillBytes;
    video.stillWidth = 32;
    video.stillHeight = 18;
    runTask(room.service().sendFile(room.roomId, video, std::nullopt), 30s);
    const auto sentVideo = room.waitForMessage(3);
    const auto& videoInfo = *json::readObject(contentOf(sentVideo), "info");
    EXPECT_EQ(json::readString(contentOf(sentVideo), "msgtype").value, u"m.video"_s);
    // A duration of 1500ms appears in info as 1500, so info durations are in milliseconds.
    EXPECT_EQ(json::readInt(videoInfo, "duration").value, 1500);
    EXPECT_TRUE(json::readString(videoInfo, "thumbnail_url").valueOr({}).startsWith(u"mxc://"_s));
    EXPECT_EQ(json::readInt(*json::readObject(videoInfo, "thumbnail_info"), "w").value, 32);
    const QString videoId = json::readString(sentVideo, "event_id").valueOr({});
    EXPECT_EQ(runTask(room.receiver->service->loadImage(room.roomId, videoId, LoadImageOptions{true, false}), 30s),
              stillBytes);
}

TEST(ServiceMedia, TheServersUploadLimitRefusesALargerFileBeforeItIsRead) {
    REQUIRE_HOMESERVER(server);
    MediaRoom room(server);
    // The test server keeps its default limit of 50 MiB.
    sparseFile(room.sendCopy(u"huge.bin"_s), 60LL * 1024 * 1024);
    OutgoingFile file;
    file.path = room.sendCopy(u"huge.bin"_s);
    file.name = u"huge.bin"_s;
    file.asFile = true;
    EXPECT_EQ(errorOf([&] { runTask(room.service().sendFile(room.roomId, file, std::nullopt), 30s); }),
              ChatError::fileTooLarge);
    EXPECT_FALSE(QFileInfo::exists(room.sendCopy(u"huge.bin"_s)));
    EXPECT_TRUE(room.core().preparing.isEmpty());
    EXPECT_TRUE(messages(room.own, room.roomId).isEmpty());
}

TEST(ServiceMedia, DeletingAFileWhileItUploadsStopsItQuietlyAndSendsNothing) {
    REQUIRE_HOMESERVER(server);
    MediaRoom room(server);
    // 30 MiB, so the upload is still running when the delete comes.
    sparseFile(room.sendCopy(u"movie.bin"_s), 30LL * 1024 * 1024);
    OutgoingFile file;
    file.path = room.sendCopy(u"movie.bin"_s);
    file.name = u"movie.bin"_s;
    file.asFile = true;
    auto sending = room.service().sendFile(room.roomId, file, std::nullopt);
    Core& core = room.core();
    // Its own echo shows while it uploads.
    ASSERT_TRUE(spinUntil([&] { return !core.preparing.value(room.roomId).isEmpty(); }, 20s));
    // The echo's txid names the message before any event exists, and deleteMessage accepts it.
    const QString txid = core.preparing.value(room.roomId).first()->txid;
    runTask(room.service().deleteMessage(room.roomId, txid));
    EXPECT_TRUE(core.preparing.isEmpty());
    runTask(std::move(sending), 30s);  // ends without a failure
    EXPECT_FALSE(QFileInfo::exists(room.sendCopy(u"movie.bin"_s)));
    EXPECT_FALSE(core.localOriginals.contains(txid));
    EXPECT_TRUE(core.uploads.isEmpty());
    // Something later in the room still goes, and nothing of the file came before it.
    room.other.send(room.roomId, u"m.room.message"_s, bj::object{{"msgtype", "m.text"}, {"body", "after"}});
    const auto last = room.waitForMessage(1);
    EXPECT_EQ(messages(room.own, room.roomId).size(), 1);
    EXPECT_EQ(json::readString(contentOf(last), "body").value, u"after"_s);
}

TEST(ServiceMedia, AFailedChunkedUploadWaitsAsAnErrorAndIsSentAgainUnderItsTransactionId) {
    REQUIRE_HOMESERVER(server);
    MediaRoom room(server);
    auto& api = room.uploads;
    const qint64 partSize = 8 * 1024 * 1024;
    // 20 MiB plus one byte; with 8 MiB parts, parts = (20971521 + 8388607) / 8388608 = 3.
    const qint64 length = 20971521;  // one byte above the ordinary road
    const int parts = int((length + partSize - 1) / partSize);
    api.on("GET", u"/api/upload/v1/config"_s, ScriptedAnswer::json(R"({"max_size": 209715200})"));
    QSet<int> got;
    bool finished = false;
    bool available = false;
    // Builds the scripted upload status. While receiving, each absent part is listed as the range
    // [n, n]; once finished with every part, the state is done and carries content_uri.
    const auto describe = [&] {
        bj::object o{{"id", "up1"}, {"part_size", partSize}, {"parts", parts}, {"received", got.size()}};
        if (finished) {
            o["state"] = "done";
            o["content_uri"] = "mxc://ravlen.test/assembled";
        } else {
            o["state"] = "receiving";
            bj::array missing;
            for (int n = 0; n < parts; ++n)
                if (!got.contains(n)) missing.push_back(bj::array{n, n});
            o["missing"] = std::move(missing);
        }
        return json::writeBytes(o);
    };
    int creates = 0;
    // Counts upload creations, so the retry below can show it resumed upload up1 instead of
    // starting another.
    api.on("POST", u"/api/upload/v1/uploads"_s, [&](const RecordedRequest&) {
        ++creates;
        return ScriptedAnswer::json(describe(), 201);
    });
    api.on("GET", u"/api/upload/v1/uploads/up1"_s,
           [&](const RecordedRequest&) { return ScriptedAnswer::json(describe()); });
    api.on("POST", u"/api/upload/v1/uploads/up1/finish"_s, [&](const RecordedRequest&) {
        // Finish counts only when all three parts have arrived; otherwise the status stays
        // receiving.
        finished = got.size() == parts;
        return ScriptedAnswer::json("{}", 202);
    });
    for (int n = 0; n < parts; ++n)
        api.on("PUT", u"/api/upload/v1/uploads/up1/parts/"_s + QString::number(n), [&, n](const RecordedRequest&) {
            // The first part goes through, then the service is away until the test lets it back.
            if (!available && n > 0) return ScriptedAnswer::json(R"({"error":"away"})", 503);
            got.insert(n);
            return ScriptedAnswer::json("{}");
        });
    // Short delays, so the uploader gives up on the 503 answers well inside the 30s the task is
    // given.
    room.usePartUploader(PartUploader::Timing{2, 20ms, 400ms, 20ms, 20000ms, 20000ms});

    sparseFile(room.ownFile(u"big.bin"_s), length);
    OutgoingFile file;
    file.path = room.ownFile(u"big.bin"_s);
    file.name = u"big.bin"_s;
    file.asFile = true;
    // Part 0 succeeds while parts 1 and 2 get 503, so sendFile ends with ChatError::network.
    EXPECT_EQ(errorOf([&] { runTask(room.service().sendFile(room.roomId, file, std::nullopt), 30s); }),
              ChatError::network);
    Core& core = room.core();
    // The failed echo stays, marked failed, with the full size and the original path in
    // localOriginals, ready for a retry.
    ASSERT_EQ(core.preparing.value(room.roomId).size(), 1);
    const auto record = core.preparing.value(room.roomId).first();
    EXPECT_TRUE(record->failed);
    EXPECT_EQ(record->size, length);
    EXPECT_EQ(core.localOriginals.value(record->txid), file.path);
    EXPECT_TRUE(messages(room.own, room.roomId).isEmpty());

    available = true;
    // With the parts accepted again, the retry sends the missing parts and finishes, while creates
    // stays 1.
    runTask(room.service().retrySend(room.roomId, record->txid), 30s);
    EXPECT_EQ(creates, 1);  // the server's upload was resumed under the same key
    EXPECT_TRUE(core.preparing.isEmpty());
    const auto sent = room.waitForMessage(1);
    EXPECT_EQ(json::readString(contentOf(sent), "url").value, u"mxc://ravlen.test/assembled"_s);
    EXPECT_EQ(json::readInt(*json::readObject(contentOf(sent), "info"), "size").value, length);
    // The event carries the echo's txid as its transaction id, so the sent message takes the
    // failed echo's place.
    EXPECT_EQ(json::readString(*json::readObject(sent, "unsigned"), "transaction_id").value, record->txid);

    // A failed one that is deleted takes its echo and its copy with it.
    available = false;
    got.clear();
    finished = false;
    sparseFile(room.sendCopy(u"other.bin"_s), length);
    OutgoingFile copy = file;
    copy.path = room.sendCopy(u"other.bin"_s);
    copy.name = u"other.bin"_s;
    EXPECT_EQ(errorOf([&] { runTask(room.service().sendFile(room.roomId, copy, std::nullopt), 30s); }),
              ChatError::network);
    ASSERT_EQ(core.preparing.value(room.roomId).size(), 1);
    // Deleting the failed echo removes its record and the picked copy together.
    runTask(room.service().deleteMessage(room.roomId, core.preparing.value(room.roomId).first()->txid));
    EXPECT_TRUE(core.preparing.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(copy.path));
}

TEST(ServiceMedia, AFileSentBeforeReusesItsUploadWhileTheServerHasIt) {
    REQUIRE_HOMESERVER(server);
    MediaRoom room(server);
    writeFile(room.ownFile(u"pic.png"_s), noisyPng(300, 200));
    OutgoingFile photo;
    photo.path = room.ownFile(u"pic.png"_s);
    photo.name = u"pic.png"_s;
    // Answers an empty string when content has no url, as in a redacted event.
    const auto urlOf = [](const bj::object& event) { return json::readString(contentOf(event), "url").valueOr({}); };

    runTask(room.service().sendImage(room.roomId, photo, std::nullopt), 30s);
    const auto first = room.waitForMessage(1);
    // Sending the same path again as an image reuses the remembered upload: url, info and msgtype
    // all match.
    runTask(room.service().sendImage(room.roomId, photo, std::nullopt), 30s);
    const auto second = room.waitForMessage(2);
    EXPECT_EQ(urlOf(second), urlOf(first));
    EXPECT_EQ(contentOf(second).at("info"), contentOf(first).at("info"));
    EXPECT_EQ(contentOf(second).at("msgtype"), contentOf(first).at("msgtype"));

    // As a file it has a key of its own and is uploaded again.
    runTask(room.service().sendFile(room.roomId, photo, std::nullopt), 30s);
    const auto asFile = room.waitForMessage(3);
    EXPECT_NE(urlOf(asFile), urlOf(first));

    // Deleting a sent photo forgets its upload: the next send uploads anew.
    runTask(room.service().deleteMessage(room.roomId, json::readString(second, "event_id").valueOr({})), 20s);
    runTask(room.service().sendImage(room.roomId, photo, std::nullopt), 30s);
    const auto fresh = room.waitForMessage(4);  // the redacted one stays as an event without content
    EXPECT_NE(urlOf(fresh), urlOf(first));
    EXPECT_FALSE(urlOf(fresh).isEmpty());

    // A remembered upload the server no longer has is forgotten and the file uploaded again.
    const QString key = runTask(sent_files::sentFileKey(photo.path, u"file"_s));
    runTask(room.core().sentFiles()->remember(
        key, SentMedia{u"m.file"_s, u"mxc://%1/gone"_s.arg(server.serverName()), {}, 1}));
    // The send finds the remembered upload gone, uploads anew, and remembers the new url under the
    // same key.
    runTask(room.service().sendFile(room.roomId, photo, std::nullopt), 30s);
    EXPECT_TRUE(spinUntil([&] { return messages(room.own, room.roomId).size() >= 5; }, 30s));
    const QString uploaded = urlOf(messages(room.own, room.roomId).last());
    EXPECT_FALSE(uploaded.endsWith(u"/gone"_s));
    const auto remembered = runTask(room.core().sentFiles()->lookup(key));
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->url, uploaded);
}

TEST(ServiceMedia, QuickHidesKeepEveryIdAndTheListKeepsTheNewest2000) {
    REQUIRE_HOMESERVER(server);
    MediaRoom room(server);
    const QString path =
        u"/user/%1/rooms/%2/account_data/com.ravlen.hidden_messages"_s.arg(room.sender->user.userId, room.roomId);
    // Both hides start before either is awaited, yet both ids end up stored in call order, so
    // concurrent writes do not lose one another.
    auto first = room.service().hideMessage(room.roomId, u"$a"_s);
    auto second = room.service().hideMessage(room.roomId, u"$b"_s);
    runTask(std::move(first), 20s);
    runTask(std::move(second), 20s);
    EXPECT_EQ(json::readStringList(room.own.call("GET", path), "ids").value, (QStringList{u"$a"_s, u"$b"_s}));
    // Hiding an id again moves it to the end instead of adding a duplicate.
    runTask(room.service().hideMessage(room.roomId, u"$a"_s), 20s);  // moved to the end, not repeated
    EXPECT_EQ(json::readStringList(room.own.call("GET", path), "ids").value, (QStringList{u"$b"_s, u"$a"_s}));

    bj::array full;
    for (int i = 0; i < 2000; ++i) full.push_back(json::toValue(u"$h"_s + QString::number(i)));
    // 2000 ids written straight to the server. The wait lets sync deliver them, so the service's
    // next hide builds on the full list.
    room.own.call("PUT", path, bj::object{{"ids", full}});
    const bool arrived = spinUntil(
        [&] {
            const auto r = room.sender->client->room(room.roomId);
            const auto data = r ? r->accountData.value(u"com.ravlen.hidden_messages"_s) : nullptr;
            return data && json::readArray(data->content, "ids") &&
                   json::readArray(data->content, "ids")->size() == 2000;
        },
        20s);
    {
        const auto r = room.sender->client->room(room.roomId);
        const auto data = r ? r->accountData.value(u"com.ravlen.hidden_messages"_s) : nullptr;
        ASSERT_TRUE(arrived) << (data ? json::write(data->content).substr(0, 200) : std::string("none"))
                             << " get: " << json::write(room.own.call("GET", path)).substr(0, 100);
    }
    // A 2001st id drops the oldest, $h0: 2000 remain, $h1 comes first and $new last.
    runTask(room.service().hideMessage(room.roomId, u"$new"_s), 20s);
    const QStringList ids = json::readStringList(room.own.call("GET", path), "ids").value.value_or(QStringList{});
    ASSERT_EQ(ids.size(), 2000);
    EXPECT_EQ(ids.first(), u"$h1"_s);
    EXPECT_EQ(ids.last(), u"$new"_s);
}

TEST(ServiceMedia, ReactionsToggleAndTheOldestKeyGivesWayToAFourth) {
    REQUIRE_HOMESERVER(server);
    MediaRoom room(server);
    room.other.send(room.roomId, u"m.room.message"_s, bj::object{{"msgtype", "m.text"}, {"body", "react to me"}});
    const QString target = json::readString(room.waitForMessage(1), "event_id").valueOr({});
    // Opened as a chat view opens it, so the service sees the reactions it shows.
    auto watching = room.service().watchMessages(room.roomId).listen([](const QList<ChatMessage>&) {});
    ASSERT_TRUE(spinUntil([&] { return room.core().openTimelineOf(room.roomId) != nullptr; }, 20s));
    const auto timeline = room.core().openTimelineOf(room.roomId);
    const QString me = room.sender->user.userId;
    // The user's standing reactions on the message as the open timeline has them.
    const auto keys = [&] {
        QStringList out;
        for (const auto& r : timeline->relations(target, u"m.annotation"_s))
            if (r->sender == me && !r->redacted && r->sendStatus != matrix::SendStatus::sending)
                out.append(r->relation->key);
        return out;
    };
    const auto toggle = [&](const QString& key, const QStringList& after) {
        runTask(room.service().toggleReaction(room.roomId, target, key), 20s);
        EXPECT_TRUE(spinUntil([&] { return keys() == after; }, 20s))
            << key.toStdString() << " gave " << keys().join(u',').toStdString();
    };
    // Waits for the target message to be loaded into the open timeline before toggling any
    // reaction on it.
    ASSERT_TRUE(spinUntil([&] { return timeline->loadedEvent(target) != nullptr; }, 20s));
    // The same key twice removes the reaction, and a third time adds it back.
    toggle(u"👍"_s, {u"👍"_s});
    toggle(u"👍"_s, {});
    toggle(u"👍"_s, {u"👍"_s});
    toggle(u"❤"_s, {u"👍"_s, u"❤"_s});
    toggle(u"🔥"_s, {u"👍"_s, u"❤"_s, u"🔥"_s});
    // A fourth distinct key removes the oldest, 👍, leaving three keys.
    toggle(u"😂"_s, {u"❤"_s, u"🔥"_s, u"😂"_s});
}

TEST(ServiceMedia, AMessageDeletedBeforeItLandsIsRedactedWhenItDoes) {
    REQUIRE_HOMESERVER(server);
    MediaRoom room(server);
    Core& core = room.core();
    const auto queue = room.sender->client->sendQueue(room.roomId);
    const QString txid = matrix::SendQueue::newTransactionId();
    // Sends under a fixed txid. core.send registers the send under it, so deleteMessage can find
    // the message before the server has answered.
    Core::SendOperation operation = [queue, txid] {
        return queue->send(u"m.room.message"_s, bj::object{{"msgtype", "m.text"}, {"body", "oops"}}, txid);
    };
    auto sending = core.send(core.client->room(room.roomId), txid, std::move(operation));
    // The delete comes before the send task is awaited, while the message has not yet landed.
    runTask(room.service().deleteMessage(room.roomId, txid), 20s);
    runTask(std::move(sending), 20s);
    // The later message marks a point: once it is visible, the earlier send has landed, and its
    // body has to be gone.
    room.own.send(room.roomId, u"m.room.message"_s, bj::object{{"msgtype", "m.text"}, {"body", "later"}});
    ASSERT_TRUE(spinUntil([&] { return room.own.messageBodies(room.roomId).contains(u"later"_s); }, 20s));
    EXPECT_FALSE(room.own.messageBodies(room.roomId).contains(u"oops"_s));

    // An id that nobody knows cannot be deleted.
    EXPECT_EQ(errorOf([&] { runTask(room.service().deleteMessage(room.roomId, u"$nothing-like-it"_s), 20s); }),
              ChatError::unknown);
}

TEST(ServiceMedia, AnUploadReportsEverySliceAndAStopEndsItWithTheStopReply) {
    REQUIRE_HOMESERVER(server);
    MediaRoom room(server);
    Core& core = room.core();
    const QByteArray bytes = randomBytes(200000, 11);
    writeFile(room.ownFile(u"notes.bin"_s), bytes);
    // Registers an Upload under txid whose progress callback records each sent count and sets stop
    // from stopAfter. uploadWhole reads stop through the last lambda, with a size limit of 1 <<
    // 30.
    const auto upload = [&](const QString& txid, std::function<bool(qint64)> stopAfter, QList<qint64>& progress) {
        bool stop = false;
        core.uploads.insert(txid, matrix_chat_service::Upload{room.roomId,
                                                              [&](qint64 sent, qint64 total) {
                                                                  EXPECT_EQ(total, bytes.size());
                                                                  progress.append(sent);
                                                                  stop = stopAfter(sent);
                                                              },
                                                              0, bytes.size()});
        auto task =
            room.service().media().uploadWhole(txid, room.ownFile(u"notes.bin"_s), u"application/octet-stream"_s,
                                               u"notes.bin"_s, 1 << 30, [&] { return stop; });
        return runTask(std::move(task), 30s);
    };

    QList<qint64> progress;
    const QString address = upload(
        u"whole"_s, [](qint64) { return false; }, progress);
    // 200000 bytes go out in 65536-byte slices: 65536, 131072, 196608, then the last 3392 bytes
    // bring it to 200000.
    EXPECT_EQ(progress, (QList<qint64>{65536, 131072, 196608, 200000}));
    EXPECT_EQ(runTask(room.sender->client->media().download(address), 20s), bytes);

    progress.clear();
    try {
        // Stopping after the first slice makes uploadWhole throw a MatrixError with status 499,
        // errcode M_UNKNOWN and a fixed message, after one progress report.
        upload(
            u"stopped"_s, [](qint64 sent) { return sent >= 65536; }, progress);
        ADD_FAILURE() << "the stopped upload answered an address";
    } catch (const matrix::MatrixError& e) {
        EXPECT_EQ(e.status(), 499);
        EXPECT_EQ(e.errcode(), u"M_UNKNOWN"_s);
        EXPECT_EQ(e.message(), u"The upload was stopped on the phone"_s);
    }
    EXPECT_EQ(progress, QList<qint64>{65536});
}

TEST(ServiceMedia, AFileStoppedWhileItsSlicesGoOutSendsNothing) {
    REQUIRE_HOMESERVER(server);
    MediaRoom room(server);
    Core& core = room.core();
    // 8 MiB under cache/picked, so it is uploaded in several slices.
    writeFile(room.sendCopy(u"clip.bin"_s), randomBytes(8 * 1024 * 1024, 5));
    OutgoingFile file;
    file.path = room.sendCopy(u"clip.bin"_s);
    file.name = u"clip.bin"_s;
    file.asFile = true;
    auto sending = room.service().sendFile(room.roomId, file, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return !core.preparing.value(room.roomId).isEmpty(); }, 20s));
    const QString txid = core.preparing.value(room.roomId).first()->txid;
    // Stopped from inside the progress of its first slice, as the user's stop lands between slices.
    core.uploads[txid].progress = [&, txid](qint64, qint64) {
        if (const auto record = core.preparingOf(room.roomId, txid)) record->cancelled = true;
    };
    runTask(std::move(sending), 30s);  // ends without a failure
    EXPECT_TRUE(core.uploads.isEmpty());
    room.other.send(room.roomId, u"m.room.message"_s, bj::object{{"msgtype", "m.text"}, {"body", "after"}});
    const auto last = room.waitForMessage(1);
    EXPECT_EQ(messages(room.own, room.roomId).size(), 1);
    EXPECT_EQ(json::readString(contentOf(last), "body").value, u"after"_s);
}

TEST(ServiceMedia, StickersGifsAndVoiceMessagesArriveAsTheirContent) {
    REQUIRE_HOMESERVER(server);
    MediaRoom room(server);
    Sticker sticker;
    sticker.id = u"s1"_s;
    sticker.mxc = u"mxc://x/s1"_s;
    sticker.pack = u"pack_a"_s;
    sticker.w = 512;
    sticker.h = 256;
    // The sticker's body is the fixed text Sticker, not its id or pack.
    runTask(room.service().sendSticker(room.roomId, sticker, std::nullopt), 20s);
    ASSERT_TRUE(spinUntil([&] { return room.own.messageBodies(room.roomId, u"m.sticker"_s).size() == 1; }, 20s));
    EXPECT_EQ(room.own.messageBodies(room.roomId, u"m.sticker"_s), QStringList{u"Sticker"_s});

    WebGif gif;
    gif.id = u"g"_s;
    gif.mp4.url = QUrl(u"https://media.example/g.mp4"_s);
    runTask(room.service().sendGif(room.roomId, gif, std::nullopt), 20s);
    // A URL that is not http is refused with ChatError::unknown, and the message count below shows
    // nothing was sent.
    gif.mp4.url = QUrl(u"javascript:alert(1)"_s);
    EXPECT_EQ(errorOf([&] { runTask(room.service().sendGif(room.roomId, gif, std::nullopt), 20s); }),
              ChatError::unknown);

    writeFile(room.sendCopy(u"voice.m4a"_s), randomBytes(4000, 3));
    OutgoingFile voice;
    voice.path = room.sendCopy(u"voice.m4a"_s);
    voice.name = u"voice.m4a"_s;
    // The waveform {-5, 10, 2000} is expected as [0, 10, 1024]: values are clamped into 0..1024.
    // The 2500ms duration appears as 2500.
    runTask(room.service().sendVoice(room.roomId, voice, 2500ms, std::nullopt, {-5, 10, 2000}), 30s);

    const auto last = room.waitForMessage(2);
    const auto all = messages(room.own, room.roomId);
    ASSERT_EQ(all.size(), 2);  // the refused GIF sent nothing
    EXPECT_EQ(json::readString(contentOf(all[0]), "body").value, u"https://media.example/g.mp4"_s);
    EXPECT_FALSE(contentOf(all[0]).contains("formatted_body"));  // an own room needs no link
    const auto& content = contentOf(last);
    EXPECT_EQ(json::readString(content, "msgtype").value, u"m.audio"_s);
    EXPECT_EQ(json::readString(*json::readObject(content, "info"), "mimetype").value, u"audio/mp4"_s);
    EXPECT_TRUE(content.contains("org.matrix.msc3245.voice"));
    // Compares serialized text, so the key order of duration before waveform is part of the check.
    EXPECT_EQ(bj::serialize(content.at("org.matrix.msc1767.audio")), R"({"duration":2500,"waveform":[0,10,1024]})");
}
