// Sending files and photos (see media.h). A file is uploaded before its message exists, so
// while it uploads the chat shows the service's own echo of it (a Preparing record); a failed
// upload stays there for a retry. Up to 20 MiB the file is read (on a worker) and uploaded
// whole to the homeserver; larger files go through the chunked uploader part by part. Then
// the message content is sent through the ordered sends under the same transaction id.
//
// Both roads send a plain upload address, so neither is taken into an end-to-end encrypted
// chat: such a send fails clearly until files can be sent encrypted.

#include "data/matrix/media.h"

#include "data/content/message_content.h"
#include "data/matrix/classification.h"
#include "data/matrix/upload_progress.h"
#include "data/stores/sent_files.h"
#include "data/text/message_markup.h"
#include "data/text/text_styles.h"
#include "platform/json/json.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/media.h"
#include "platform/matrix/send_queue.h"
#include "platform/matrix/timeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace {

// Upper bound of any upload, even when the server allows more.
constexpr qint64 hardCap = 104857600;            // 100 MiB
// Images larger than this go into Telegram-bridged rooms as files.
constexpr qint64 telegramImageLimit = 10485760;  // 10 MiB
constexpr int photoSide = 1280;
constexpr int photoQuality = 87;

// Matches by extension only. An empty string means the database fell back to its default type.
QString mimeOfName(const QString& name) {
    const auto type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    return type.isDefault() ? QString() : type.name();
}

// completeBaseName drops only the last suffix: "a.tar.gz" gives "a.tar". A name like ".bashrc" has
// an empty base name and is returned whole.
QString stem(const QString& name) {
    const QFileInfo info(name);
    return info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
}

bool isTelegramRoom(const matrix::RoomSnapshot& room) {
    const auto bridge = matrix_chat_service::bridgeRoom(room);
    return bridge && bridge->network == ChatNetwork::telegram;
}

// The photo compressor: one frame scaled to a longest side of 1,280 pixels, JPEG 87.
struct MadePhoto {
    int width = 0;
    int height = 0;
};

// Refuses multi-frame or animated images. EXIF orientation is applied while reading. Only a longer
// side above 1,280 is scaled, keeping the aspect ratio: 4000×3000 becomes 1280×960. Returns the
// final size, or nullopt on any failure to read, open or write.
std::optional<MadePhoto> compressPhoto(const QString& source, const QString& target) {
    QImageReader reader(source);
    reader.setAutoTransform(true);
    if (reader.imageCount() > 1 || reader.supportsAnimation()) return std::nullopt;
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    if (std::max(image.width(), image.height()) > photoSide)
        image = image.scaled(photoSide, photoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return std::nullopt;
    // The copy is readable and writable by its owner only.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(photoQuality);
    // JPEG has no alpha channel, so the image is converted to opaque RGB first. flush makes a
    // write error show here rather than later.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)) || !file.flush()) return std::nullopt;
    return MadePhoto{image.width(), image.height()};
}

struct ReadFile {
    // Empty on failure.
    QByteArray bytes;
    // Non-empty means the read failed.
    QString error;
};

ChatException partFailure(const PartUploadFailed& e) {
    return ChatException(media_cache::partUploadError(e.problem(), e.detail()), e.toString());
}

void addInto(boost::json::object& content, const boost::json::object& extra) {
    // Keys of extra overwrite those already in content.
    for (const auto& [key, value] : extra) content[key] = value;
}

}  // namespace

namespace media_cache {

ChatError partUploadError(PartUploadProblem problem, const std::optional<QString>& detail) {
    switch (problem) {
    case PartUploadProblem::tooLarge: return ChatError::fileTooLarge;
    // A refusal counts as too large only when its detail is the Matrix error code M_TOO_LARGE.
    case PartUploadProblem::refused: return detail == u"M_TOO_LARGE"_s ? ChatError::fileTooLarge : ChatError::unknown;
    case PartUploadProblem::busy: return ChatError::rateLimited;
    case PartUploadProblem::noRoom: return ChatError::serverFull;
    case PartUploadProblem::unavailable: return ChatError::network;
    case PartUploadProblem::stopped: return ChatError::unknown;
    }
    // Reached only for a value outside the listed enumerators.
    return ChatError::unknown;
}

}  // namespace media_cache

// Captions are trimmed and read as markdown, with styles computed against the untrimmed caption.
// Album data is merged in after. Returns nullopt when there is neither caption nor album, so no
// caption keys are added.
std::optional<boost::json::object> Media::captionContent(const OutgoingFile& file) {
    boost::json::object content;
    const QString trimmed = file.caption.trimmed();
    if (!trimmed.isEmpty()) {
        message_markup::MarkupInput input;
        input.markdown = true;
        input.styles = text_styles::stylesOfTrimmed(file.caption, {});
        const auto markup = message_markup::messageMarkup(trimmed, input);
        // A caption whose markup body comes out empty adds no body key.
        if (!markup.body.isEmpty()) content["body"] = json::toValue(markup.body);
        if (markup.html) {
            content["format"] = json::toValue(message_markup::htmlFormat);
            content["formatted_body"] = json::toValue(*markup.html);
        }
    }
    if (file.album) addInto(content, message_content::albumContent(*file.album));
    if (content.empty()) return std::nullopt;
    return content;
}

// Starts as m.file. With asFile, only a given mime type is kept. Otherwise the type, or one
// guessed from the name, picks m.audio, m.image or m.video. Example: "clip.mp4" with no type gives
// video/mp4, m.video, and w, h and duration when known.
FileDescription Media::describe(const OutgoingFile& file) {
    FileDescription d;
    d.name = file.name;
    d.msgtype = u"m.file"_s;
    const auto putSize = [&](bool withDuration) {
        if (file.width) d.info["w"] = *file.width;
        if (file.height) d.info["h"] = *file.height;
        if (withDuration && file.duration) d.info["duration"] = qint64(file.duration->count());
    };
    if (file.asFile) {
        d.mimeType = file.mimeType;
    } else {
        const QString mime = file.mimeType ? *file.mimeType : mimeOfName(file.name);
        if (!mime.isEmpty()) d.mimeType = mime;
        if (mime.startsWith(u"audio/"_s)) {
            // Audio becomes m.audio only for a type musicTypeOf recognises, and then the mimetype
            // becomes the type it returns. Other audio stays m.file.
            if (const auto music = message_content::musicTypeOf(mime)) {
                d.msgtype = u"m.audio"_s;
                d.mimeType = *music;
                if (file.duration) d.info["duration"] = qint64(file.duration->count());
            }
        } else if (mime.startsWith(u"image/"_s)) {
            d.msgtype = u"m.image"_s;
            putSize(false);
        } else if (mime.startsWith(u"video/"_s)) {
            d.msgtype = u"m.video"_s;
            putSize(true);
        }
    }
    if (d.mimeType) d.info["mimetype"] = json::toValue(*d.mimeType);
    return d;
}

// The server's limit clamped to hardCap: 50 MiB stays 50 MiB, 1 GiB becomes 100 MiB. An error, a
// missing limit or a non-positive one gives hardCap.
QCoro::Task<qint64> Media::uploadCap() {
    auto self = shared_from_this();
    try {
        const auto config = co_await core_->client->media().config();
        if (config.uploadSize && *config.uploadSize > 0) co_return std::min(*config.uploadSize, hardCap);
    } catch (...) {}
    co_return hardCap;
}

void Media::stopUpload(const QString& txid) {
    // Only whole uploads register a cancel token, and only while they run. A stop after the upload
    // ends does nothing.
    if (const auto found = uploadStops_.find(txid); found != uploadStops_.end()) found->cancel();
}

// Compresses on a worker thread into cacheFolder/photo_<txid>/<stem>.jpg. Example: "IMG_1.HEIC"
// becomes "IMG_1.jpg", and an empty stem gives "photo.jpg". On success the original's send copy,
// empty parent folder and picker original are dropped, and a new OutgoingFile is returned that
// carries over only the caption and album.
QCoro::Task<OutgoingFile> Media::lighter(QString txid, OutgoingFile file) {
    auto self = shared_from_this();
    const QString name = (stem(file.name).isEmpty() ? u"photo"_s : stem(file.name)) + u".jpg"_s;
    const QString folder = QDir(core_->cacheFolder).filePath(u"photo_"_s + txid);
    const QString copy = QDir(folder).filePath(name);
    std::optional<MadePhoto> made;
    try {
        const QString source = file.path;
        auto compressing = QtConcurrent::run([source, folder, copy]() -> std::optional<MadePhoto> {
            if (!QDir().mkpath(folder)) return std::nullopt;
            return compressPhoto(source, copy);
        });
        made = co_await compressing;
        // A copy that is no smaller is thrown away: a 3 MB original whose JPEG comes out at 3.2 MB
        // is sent as it is.
        if (made && QFileInfo(copy).size() >= QFileInfo(file.path).size()) made.reset();
    } catch (...) {
        made.reset();
    }
    if (!made) {
        // Cleans up a partial or unused copy and its folder.
        dropSendCopy(copy);
        dropEmptyParent(copy);
        co_return file;
    }
    dropSendCopy(file.path);
    dropEmptyParent(file.path);
    dropPickerOriginal(file.path);
    OutgoingFile light;
    light.path = copy;
    light.name = name;
    light.mimeType = u"image/jpeg"_s;
    light.width = made->width;
    light.height = made->height;
    light.caption = file.caption;
    light.album = file.album;
    co_return light;
}

QCoro::Task<void> Media::sendFile(QString chatId, OutgoingFile file, std::optional<QString> replyTo) {
    auto self = shared_from_this();
    const QString txid = matrix::SendQueue::newTransactionId();
    const QString mime = file.mimeType ? *file.mimeType : mimeOfName(file.name);
    // Only a video not sent as a file gets the video kind; everything else is keyed as a file.
    const QString kind = !file.asFile && mime.startsWith(u"video/"_s) ? u"video"_s : u"file"_s;
    auto keying = sentKey(file.path, kind);
    const auto key = co_await std::move(keying);
    // With a key from an earlier identical send, sendSent may reuse that upload. When it reports
    // success, nothing is uploaded.
    if (key) {
        auto reusing = sendSent(chatId, file, *key, replyTo, txid);
        if (co_await std::move(reusing)) co_return;
    }
    // Videos would pass a compressor here; this platform has none, so they go as they are.
    auto sending = settlePreparing(chatId, txid, sendFileAs(chatId, file, replyTo, key, txid));
    co_await std::move(sending);
}

QCoro::Task<void> Media::sendImage(QString chatId, OutgoingFile file, std::optional<QString> replyTo) {
    auto self = shared_from_this();
    const QString txid = matrix::SendQueue::newTransactionId();
    // The reuse check comes before compression, so a reused photo is never compressed again.
    auto keying = sentKey(file.path, u"photo"_s);
    const auto key = co_await std::move(keying);
    if (key) {
        auto reusing = sendSent(chatId, file, *key, replyTo, txid);
        if (co_await std::move(reusing)) co_return;
    }
    auto lightening = lighter(txid, file);
    const OutgoingFile light = co_await std::move(lightening);
    FileDescription description = describe(light);
    // Forces m.image when describe chose m.file for an image type, as it does for a file marked
    // asFile that lighter returned unchanged.
    if (description.msgtype == u"m.file"_s && description.mimeType && description.mimeType->startsWith(u"image/"_s))
        description.msgtype = u"m.image"_s;
    auto sending = settlePreparing(
        chatId, txid,
        sendAttachment(chatId, light, description, captionContent(file), replyTo, txid, key, std::nullopt));
    co_await std::move(sending);
}

// Once the send ends either way, drops the Preparing record unless it is marked failed. A failed
// upload therefore stays visible for a retry, and the error is rethrown after.
QCoro::Task<void> Media::settlePreparing(QString chatId, QString txid, QCoro::Task<void> sending) {
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (const auto record = core_->preparingOf(chatId, txid); record && !record->failed)
        core_->dropPreparing(chatId, txid);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> Media::sendFileAs(QString chatId, OutgoingFile file, std::optional<QString> replyTo,
                                    std::optional<QString> key, QString txid) {
    auto self = shared_from_this();
    std::optional<StillImage> thumbnail;
    // A thumbnail is built only from non-empty still bytes, named after the file's stem.
    if (file.still && !file.still->isEmpty())
        thumbnail = StillImage{*file.still, stem(file.name) + u".jpg"_s, file.stillWidth, file.stillHeight};
    auto sending = sendAttachment(chatId, file, describe(file), captionContent(file), replyTo, txid, key, thumbnail);
    co_await std::move(sending);
}

// Retries from a Preparing record with its stored file, reply, reuse key and transaction id.
// Keeping the id lets sendUploaded find and reset the same record.
QCoro::Task<void> Media::sendPreparingAgain(QString chatId, Core::PreparingPtr record) {
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        auto sending = sendFileAs(chatId, record->file, record->replyTo, record->sentKey, record->txid);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (const auto now = core_->preparingOf(chatId, record->txid); now && !now->failed)
        core_->dropPreparing(chatId, record->txid);
    if (failure) std::rethrow_exception(failure);
}

// Under the chat guard, throws for an unknown room or an encrypted one. It then switches large
// Telegram images to files and checks the size of a whole upload before any upload starts. An
// error at this stage removes the progress entry and the local copies, then propagates.
QCoro::Task<void> Media::sendAttachment(QString chatId, OutgoingFile file, FileDescription description,
                                        std::optional<boost::json::object> caption, std::optional<QString> replyTo,
                                        QString txid, std::optional<QString> key, std::optional<StillImage> thumbnail) {
    auto self = shared_from_this();
    auto work = [self, chatId, file, description, caption, replyTo, txid, key,
                 thumbnail]() mutable -> QCoro::Task<void> {
        Core& core = *self->core_;
        const auto room = core.client->room(chatId);
        // As a text into a gone chat: the composer must not take the file as sent.
        if (!room) throw ChatException(ChatError::chatGone, u"the chat is not known"_s);
        if (room->isEncrypted())
            throw matrix::ClientError(matrix::ClientError::Kind::encryptedRoom,
                                      u"files cannot be sent into an encrypted chat yet"_s);
        // Example: a 12 MiB picture into a Telegram-bridged room is sent as m.file, with no w and
        // h.
        if (isTelegramRoom(*room) && description.msgtype == u"m.image"_s &&
            QFileInfo(file.path).size() > telegramImageLimit) {
            // Telegram takes large pictures only as files; such a send is not remembered for reuse.
            description.msgtype = u"m.file"_s;
            description.info.erase("w");
            description.info.erase("h");
            // Without a key, sendUploaded remembers nothing for reuse.
            key.reset();
        }
        bool inParts = false;
        std::exception_ptr failure;
        try {
            inParts = co_await self->goesInParts(file.path);
            if (!inParts) {
                // Part uploads skip this cap check.
                const qint64 cap = co_await self->uploadCap();
                const QFileInfo info(file.path);
                if (!info.isFile()) throw ChatException(ChatError::unknown, u"cannot read "_s + file.path);
                if (info.size() > cap)
                    throw ChatException(ChatError::fileTooLarge,
                                        u"the file has %1 bytes, at most %2 can be sent"_s.arg(info.size()).arg(cap));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            core.uploads.remove(txid);
            self->dropSendCopy(file.path);
            self->dropEmptyParent(file.path);
            self->dropPickerOriginal(file.path);
            std::rethrow_exception(failure);
        }
        auto sending = self->sendUploaded(room, file, description, caption, txid, replyTo, key, thumbnail, inParts);
        co_await std::move(sending);
    };
    auto guarded = core_->guard(std::move(work), chat_guard::Options{chatId, false});
    co_await std::move(guarded);
}

// Reads the whole file on a worker, checking the size against cap again at read time. The upload
// starts only if it was not stopped meanwhile. It runs with no head limit, a 40-minute total limit
// and a cancel token stored for stopUpload. Progress updates the upload entry in Core.
QCoro::Task<QString> Media::uploadWhole(QString txid, QString path, QString mimeType, QString name, qint64 cap,
                                        std::function<bool()> stopped) {
    auto self = shared_from_this();
    auto reading = QtConcurrent::run([path, cap]() -> ReadFile {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {{}, file.errorString()};
        if (file.size() > cap) return {{}, u"the file grew past the upload limit"_s};
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) return {{}, file.errorString()};
        return {std::move(bytes), {}};
    });
    ReadFile read = co_await reading;
    if (!read.error.isEmpty()) throw ChatException(ChatError::unknown, read.error);
    if (stopped()) throw ChatException(ChatError::cancelled);
    auto request = core_->client->media().uploadRequest(mimeType, name);
    request.body = std::move(read.bytes);
    // A large body takes longer than the head limit of a plain call to go out.
    request.limits.head = std::nullopt;
    request.limits.total = std::chrono::minutes(40);
    http::CancelToken cancel;
    request.cancel = cancel;
    uploadStops_.insert(txid, cancel);
    // The weak pointer keeps the progress hooks from holding Core alive.
    std::weak_ptr<Core> weak = core_;
    matrix_chat_service::UploadHooks hooks;
    hooks.progress = [weak](const QString& id, qint64 sent, qint64 total) {
        const auto core = weak.lock();
        if (!core) return;
        const auto found = core->uploads.find(id);
        if (found == core->uploads.end()) return;
        found->sent = sent;
        found->total = total;
        // The entry's own progress callback, when set, is called instead of the per-chat notice.
        if (found->progress) found->progress(sent, total);
        else core->uploadProgressed(found->chat);
    };
    hooks.stopped = [stopped](const QString&) { return stopped(); };
    request = matrix_chat_service::countedUpload(std::move(request), txid, hooks);
    std::exception_ptr failure;
    QString url;
    try {
        url = co_await core_->client->media().upload(std::move(request), mimeType, name);
    } catch (...) {
        failure = std::current_exception();
    }
    // Any error after a stop becomes the stopped reply, so a taken-back upload reads as stopped,
    // not as a network failure.
    if (failure && stopped()) failure = std::make_exception_ptr(matrix_chat_service::stoppedUploadReply());
    // The token is removed on every path before the result or error leaves.
    uploadStops_.remove(txid);
    if (failure) std::rethrow_exception(failure);
    co_return url;
}

// Creates the Preparing record, or reuses one from an earlier try, and resets its failed and
// cancelled flags. It registers progress and the local original, refreshes the timeline so the
// record shows, uploads, then sends the message through Core::send. A cancel ends silently. A
// failed upload marks the record failed, and PartUploadFailed is turned into a ChatException.
QCoro::Task<void> Media::sendUploaded(matrix::RoomPtr room, OutgoingFile file, FileDescription description,
                                      std::optional<boost::json::object> caption, QString txid,
                                      std::optional<QString> replyTo, std::optional<QString> key,
                                      std::optional<StillImage> thumbnail, bool inParts) {
    auto self = shared_from_this();
    Core& core = *core_;
    const QString chatId = room->roomId;
    const qint64 length = QFileInfo(file.path).size();
    auto record = core.preparingOf(chatId, txid);
    if (!record) {
        record = std::make_shared<matrix_chat_service::Preparing>();
        record->txid = txid;
        record->since = QDateTime::currentDateTimeUtc();
        core.preparing[chatId].append(record);
    }
    record->file = file;
    record->size = length;
    record->replyTo = replyTo;
    record->sentKey = key;
    record->failed = false;
    record->cancelled = false;
    // An existing progress entry for this id is kept as it is.
    if (!core.uploads.contains(txid)) core.uploads.insert(txid, matrix_chat_service::Upload{chatId, {}, 0, length});
    core.localOriginals.insert(txid, file.path);
    if (const auto timeline = core.openTimelineOf(chatId)) timeline->update();

    const QString mimeType = description.mimeType.value_or(u"application/octet-stream"_s);
    QString url;
    std::exception_ptr failure;
    try {
        if (inParts) {
            auto uploading = uploadInParts(record, chatId, mimeType);
            url = co_await std::move(uploading);
        } else {
            auto cap = uploadCap();
            const qint64 limit = co_await std::move(cap);
            auto uploading =
                uploadWhole(txid, file.path, mimeType, file.name, limit, [record] { return record->cancelled; });
            url = co_await std::move(uploading);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked before the failure, so a cancelled upload that also failed reports nothing.
    if (record->cancelled) {
        // Taken back while it uploaded: nothing is sent and nothing is reported.
        core.uploads.remove(txid);
        dropCopies(txid, file.path);
        co_return;
    }
    if (failure) {
        core.uploads.remove(txid);
        record->failed = true;
        if (const auto timeline = core.openTimelineOf(chatId)) timeline->update();
        // Rethrown inside a try only so that PartUploadFailed can be mapped; every other error
        // propagates unchanged.
        try {
            std::rethrow_exception(failure);
        } catch (const PartUploadFailed& e) {
            throw partFailure(e);
        }
    }

    boost::json::object info = description.info;
    info["size"] = length;
    if (thumbnail) {
        // Best effort: a failed thumbnail upload only leaves out the thumbnail keys.
        try {
            auto request = core.client->media().uploadRequest(u"image/jpeg"_s, thumbnail->name);
            request.body = thumbnail->bytes;
            const QString thumbUrl =
                co_await core.client->media().upload(std::move(request), u"image/jpeg"_s, thumbnail->name);
            info["thumbnail_url"] = json::toValue(thumbUrl);
            info["thumbnail_info"] = boost::json::object{{"mimetype", "image/jpeg"},
                                                         {"size", qint64(thumbnail->bytes.size())},
                                                         {"w", thumbnail->width},
                                                         {"h", thumbnail->height}};
        } catch (...) {
            // The message goes without a thumbnail.
        }
    }
    const SentMedia media{description.msgtype, url, info, QDateTime::currentMSecsSinceEpoch()};
    boost::json::object content = media.content(file.name);
    if (caption) addInto(content, *caption);
    // Room extra content overwrites caption and media keys of the same name.
    addInto(content, core.extraFor(*room));
    if (replyTo) {
        // A reply relation is added only when the target can be found.
        auto finding = core.findEvent(room, *replyTo);
        if (const auto reply = co_await std::move(finding))
            content["m.relates_to"] =
                boost::json::object{{"m.in_reply_to", {{"event_id", json::toValue(reply->eventId)}}}};
    }
    const auto queue = core.client->sendQueue(chatId);
    std::weak_ptr<Core> weak = core_;
    Core::SendOperation operation = [weak, queue, content, txid, chatId]() -> QCoro::Task<std::optional<QString>> {
        // The queue's own echo takes the place of ours from here on.
        if (const auto c = weak.lock()) c->dropPreparing(chatId, txid);
        return queue->send(u"m.room.message"_s, content, txid);
    };
    std::optional<QString> eventId;
    // Reset because an earlier upload failure has already returned.
    failure = nullptr;
    try {
        auto sending = core.send(room, txid, std::move(operation));
        eventId = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    core.uploads.remove(txid);
    core.dropPreparing(chatId, txid);
    if (failure) {
        // A send that failed after being taken back ends silently.
        if (core.takenBack.contains(txid)) co_return;
        std::rethrow_exception(failure);
    }
    // No event id means the send was taken back, or another send under the same id was under way.
    if (!eventId) co_return;
    delivered(txid, *eventId, file.name);
    // Only a send that still holds a key is remembered for later reuse.
    if (key) {
        auto remembering = core.sentFiles()->remember(*key, media);
        co_await std::move(remembering);
    }
}

QCoro::Task<void> Media::sendAgain(matrix::RoomPtr room, matrix::EventPtr event) {
    auto self = shared_from_this();
    // Only an echo marked as failed is sent again.
    if (event->sendStatus != matrix::SendStatus::error) co_return;
    const QString txid = event->txnOrEventId();
    const auto queue = core_->client->sendQueue(room->roomId);
    // The content already points at its upload: the library sends it again as it is.
    Core::SendOperation operation = [queue, txid] { return queue->resend(txid); };
    auto sending = core_->send(room, txid, std::move(operation));
    const auto eventId = co_await std::move(sending);
    // Delivery is reported only for kinds that carry a file. The name comes from "filename", else
    // from "body", else is empty.
    if (!eventId || !message_content::kindHasFile(kindOf(*event))) co_return;
    const auto& content = event->content();
    const auto filename = json::readString(content, "filename").value;
    delivered(txid, *eventId, filename ? *filename : json::readString(content, "body").valueOr({}));
}
