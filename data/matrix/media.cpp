// Media download and cache of the Media topic (see media.h), and the core's records of files
// on their way (core.h).

#include "data/matrix/media.h"

#include "data/content/message_content.h"
#include "data/matrix/classification.h"
#include "data/matrix/event_reading.h"
#include "data/model/matrix_errors.h"
#include "data/stores/local_files.h"
#include "data/stores/media_names.h"
#include "platform/json/json.h"
#include "platform/matrix/aggregation.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/media.h"
#include "platform/matrix/timeline.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

// ---- the core's records of files on their way ----------------------------------------

UploadProgress matrix_chat_service::Upload::asProgress() const {
    // Builds the progress view from the bytes already sent and the byte total of this upload.
    return UploadProgress::of(sent, total);
}

// Scans the records of one chat in order and returns the first whose txid matches. A chat without
// records reads as an empty list, so the loop does nothing and the result is null.
Core::PreparingPtr Core::preparingOf(const QString& chatId, const QString& txid) const {
    for (const auto& record : preparing.value(chatId))
        if (record->txid == txid) return record;
    return nullptr;
}

// Removes every record of the chat that carries this txid. When the chat's list ends up empty, its
// entry is erased too, so the map holds only chats that have records. The open timeline of the
// chat, if any, is then refreshed so the row stops showing as preparing.
void Core::dropPreparing(const QString& chatId, const QString& txid) {
    const auto found = preparing.find(chatId);
    if (found == preparing.end()) return;
    found->removeIf([&](const PreparingPtr& record) { return record->txid == txid; });
    if (found->isEmpty()) preparing.erase(found);
    if (const auto timeline = openTimelineOf(chatId)) timeline->update();
}

std::optional<UploadProgress> Core::uploadProgressOf(const QString& txid) const {
    const auto found = uploads.find(txid);
    if (found == uploads.end()) return std::nullopt;
    return found->asProgress();
}

// Limits timeline refreshes to one per 200 ms for each chat. The first call arms a single-shot
// timer, and calls made while it is pending return at once. Example: progress reported at 0, 50
// and 120 ms gives a single refresh at 200 ms.
void Core::uploadProgressed(const QString& chatId) {
    if (progressTimers.contains(chatId)) return;
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    progressTimers.insert(chatId, timer);
    // The callback holds only a weak pointer. If the Core is gone by the time the timer fires, the
    // callback just returns instead of touching it.
    std::weak_ptr<Core> weak = weak_from_this();
    QObject::connect(timer, &QTimer::timeout, [weak, chatId, timer] {
        // The timer has no parent, so it schedules its own deletion, whatever happens to the Core.
        timer->deleteLater();
        const auto self = weak.lock();
        if (!self) return;
        // Dropping the entry lets the next progress report arm a fresh timer.
        self->progressTimers.remove(chatId);
        if (const auto timeline = self->openTimelineOf(chatId)) timeline->update();
    });
    timer->start(200);
}

// ---- names and paths -------------------------------------------------------------------

namespace {

// "mxc://server/id" with both parts present; the media id is the first path segment.
bool isContentAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"mxc"_s || url.host().isEmpty()) return false;
    const QString path = url.path();
    return path.size() > 1 && !path.section(u'/', 1, 1).isEmpty();
}

// Carries the result of a worker read back to the awaiting code. An empty bytes value marks a
// failure, and error then holds the file's message.
struct FileRead {
    std::optional<QByteArray> bytes;
    QString error;
};

// A cache file read on a worker; a file-system failure becomes ChatException unknown.
QCoro::Task<QByteArray> readOnDisk(QString path) {
    auto reading = QtConcurrent::run([path]() -> FileRead {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, file.errorString()};
        // readAll does not report failure by itself, so the device error is checked after it.
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) return {std::nullopt, file.errorString()};
        return {std::move(bytes), {}};
    });
    FileRead read = co_await reading;
    if (!read.bytes) throw ChatException(ChatError::unknown, read.error);
    co_return std::move(*read.bytes);
}

// Written beside its final place and then moved there, so a reader never sees half a file.
QCoro::Task<QString> writeOnDisk(QString target, QByteArray bytes) {
    auto writing = QtConcurrent::run([target, bytes]() -> QString {
        // The folder is created first, because opening the ".part" file fails if its directory is
        // missing.
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) return u"cannot make the folder of "_s + target;
        const QString part = target + u".part"_s;
        QFile file(part);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return file.errorString();
        // The written file is readable and writable by the owner only.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // A short write or a failed flush removes the partial file, so no ".part" file is left
        // behind.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            const QString error = file.errorString();
            file.close();
            QFile::remove(part);
            return error;
        }
        file.close();
        // QFile::rename refuses to replace an existing file, so any old target is removed first.
        QFile::remove(target);
        if (!QFile::rename(part, target)) {
            QFile::remove(part);
            return u"cannot move "_s + part;
        }
        return {};
    });
    const QString error = co_await writing;
    if (!error.isEmpty()) throw ChatException(ChatError::unknown, error);
    co_return target;
}

// Rethrows the captured exception to inspect its type. Only a MatrixError with M_NOT_FOUND gives
// true; every other kind of exception gives false.
bool isMatrixNotFound(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const matrix::MatrixError& e) {
        return e.errcode() == u"M_NOT_FOUND"_s;
    } catch (...) {
        return false;
    }
}

// Reads "info.size" as an integer first, then as a double truncated toward zero (1024.0 gives
// 1024). A missing "info" object or size gives none.
std::optional<qint64> infoSize(const boost::json::object& content) {
    const auto* info = json::readObject(content, "info");
    if (!info) return std::nullopt;
    if (const auto size = json::readInt(*info, "size"); size.ok()) return size.value;
    if (const auto size = json::readDouble(*info, "size"); size.ok()) return qint64(*size.value);
    return std::nullopt;
}

// An attachment whose content has a "file" object is treated as encrypted.
bool encrypted(const boost::json::object& content) {
    return json::readObject(content, "file") != nullptr;
}

double clamped(double value) {
    return std::clamp(value, 0.0, 1.0);
}

// The statuses none, sent and synced count as being on the server; any other status does not.
bool sentOrSynced(const matrix::Event& event) {
    return event.sendStatus == matrix::SendStatus::none || event.sendStatus == matrix::SendStatus::sent ||
           event.sendStatus == matrix::SendStatus::synced;
}

}  // namespace

Media::Media(std::shared_ptr<Core> core) : core_(std::move(core)) {}

// Uses the room's bridge when the client knows the room; otherwise the kind is read without one.
MessageKind Media::kindOf(const matrix::Event& event) const {
    const auto room = core_->client->room(event.roomId);
    return matrix_chat_service::kind(event, room ? matrix_chat_service::bridgeRoom(*room) : std::nullopt);
}

// The address is checked before any path is built, so only well-formed mxc addresses get a cache
// file.
std::optional<QString> Media::addressFile(const QString& folder, const QString& address) const {
    if (!isContentAddress(address)) return std::nullopt;
    return QDir(core_->mediaFolder).filePath(folder + u'/' + media_names::fileNameOf(address));
}

std::optional<QString> Media::cacheFile(const QString& eventId, const QString& name) const {
    // Each event gets its own folder, and pathInside gives none when the sanitized name would
    // still escape that folder.
    const QString folder = QDir(core_->mediaFolder).filePath(media_names::fileNameOf(eventId));
    return media_names::pathInside(folder, matrix_errors::safeFileName(name));
}

std::optional<QString> Media::cacheTarget(const matrix::Event& event, bool thumbnail) const {
    // Every thumbnail of an event shares the fixed name "thumbnail" inside the event's folder.
    if (thumbnail) return cacheFile(event.eventId, u"thumbnail"_s);
    const auto& content = event.content();
    const auto filename = json::readString(content, "filename").value;
    // The name comes from "filename", then falls back to "body", then to an empty name.
    return cacheFile(event.eventId, filename ? *filename : json::readString(content, "body").valueOr({}));
}

std::optional<QString> Media::localOriginal(const matrix::Event& event) const {
    // Looked up by the transaction id or the event id. An entry whose file has since been deleted
    // gives none, not a dead path.
    const auto found = core_->localOriginals.find(event.txnOrEventId());
    if (found == core_->localOriginals.end() || !QFileInfo::exists(*found)) return std::nullopt;
    return *found;
}

void Media::used(const QString& file) const {
    // Records the current UTC time as the moment the cache file was last used.
    local_files::markUsed(file, QDateTime::currentDateTimeUtc());
}

// Checks the disk only and never downloads; a file that is found is marked as used.
std::optional<QString> Media::cachedCopy(const matrix::Event& event, bool thumbnail) const {
    const auto target = cacheTarget(event, thumbnail);
    if (!target || !QFileInfo::exists(*target)) return std::nullopt;
    used(*target);
    return target;
}

// Gives callers that ask for the same target path, while its entry is in the map, the same flight
// object, so one download can serve them all.
QCoro::Task<QString> Media::shared(QString target, std::function<QCoro::Task<QString>()> start) {
    // Each coroutine that suspends takes a strong reference to Media, so Media outlives the await.
    auto self = shared_from_this();
    auto flight = core_->downloads.value(target);
    if (!flight) {
        flight = std::make_shared<async::SingleFlight<QString>>();
        core_->downloads.insert(target, flight);
    }
    std::exception_ptr failure;
    QString file;
    // The failure is only captured here, so the map cleanup below runs on both success and failure
    // before the error is passed on.
    try {
        auto running = flight->run(std::move(start));
        file = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // The first waiter to wake after the end removes the entry, so the next request starts afresh.
    if (core_->downloads.value(target) == flight && !flight->isRunning()) core_->downloads.remove(target);
    if (failure) std::rethrow_exception(failure);
    co_return file;
}

// ---- by address ------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> Media::fileByAddress(QString folder, QString address, bool avatar) {
    auto self = shared_from_this();
    const auto target = addressFile(folder, address);
    if (!target) co_return std::nullopt;
    // A file already on disk is returned without any network call.
    if (QFileInfo::exists(*target)) {
        used(*target);
        co_return *target;
    }
    const auto client = core_->client;
    // The task captures the client and plain values rather than this, so it does not depend on the
    // Media object it was started from.
    std::function<QCoro::Task<QString>()> start = [client, address, avatar,
                                                   target = *target]() -> QCoro::Task<QString> {
        QByteArray bytes;
        if (avatar) {
            std::exception_ptr refused;
            try {
                // Avatars ask the server for a scaled 640×480 thumbnail first.
                bytes = co_await client->media().thumbnail(address, 640, 480, u"scale"_s);
            } catch (const matrix::MatrixError& e) {
                // A rate limit is passed on as it is, so no second request follows it. Any other
                // Matrix refusal falls back to the full download.
                if (e.errcode() == u"M_LIMIT_EXCEEDED"_s) throw;
                refused = std::current_exception();
            }
            // The fallback request is made here because co_await cannot appear inside a catch
            // handler.
            if (refused) bytes = co_await client->media().download(address);
        } else {
            bytes = co_await client->media().download(address);
        }
        co_return co_await writeOnDisk(target, std::move(bytes));
    };
    try {
        auto downloading = shared(*target, std::move(start));
        co_return co_await std::move(downloading);
    } catch (...) {
        // M_NOT_FOUND from either request becomes "no file" rather than an error; everything else
        // propagates.
        if (isMatrixNotFound(std::current_exception())) co_return std::nullopt;
        throw;
    }
}

// Resolves the cache file, downloading it if needed, then reads its bytes on a worker.
QCoro::Task<std::optional<QByteArray>> Media::loadByAddress(QString folder, QString address, bool avatar) {
    auto self = shared_from_this();
    auto finding = fileByAddress(folder, address, avatar);
    const auto file = co_await std::move(finding);
    if (!file) co_return std::nullopt;
    co_return co_await readOnDisk(*file);
}

QCoro::Task<std::optional<QByteArray>> Media::loadAvatar(QString address) {
    // Only avatars use the thumbnail-first request; pictures and media always fetch the full file.
    return loadByAddress(u"avatars"_s, std::move(address), true);
}

QCoro::Task<std::optional<QByteArray>> Media::loadPicture(QString address) {
    return loadByAddress(u"pictures"_s, std::move(address), false);
}

QCoro::Task<std::optional<QByteArray>> Media::loadMedia(QString address) {
    return loadByAddress(u"media"_s, std::move(address), false);
}

QCoro::Task<QString> Media::downloadMedia(QString address) {
    auto self = shared_from_this();
    auto finding = fileByAddress(u"media"_s, address, false);
    const auto file = co_await std::move(finding);
    // Here a missing file is an error, unlike the load functions, which return none.
    if (!file) throw ChatException(ChatError::unknown, u"no such media"_s);
    co_return *file;
}

// ---- attachments of messages -------------------------------------------------------------

QCoro::Task<matrix::EventPtr> Media::attachmentEvent(QString chatId, QString messageId) {
    auto self = shared_from_this();
    const auto room = core_->client->room(chatId);
    // A room the client doesn't know and an event that can't be found both fail with unknown.
    if (!room) throw ChatException(ChatError::unknown);
    auto finding = core_->findEvent(room, messageId);
    auto event = co_await std::move(finding);
    if (!event) throw ChatException(ChatError::unknown);
    const auto timeline = core_->openTimelineOf(chatId);
    // Without an open timeline there are no edits to look up, so the event is returned as stored.
    if (!timeline) co_return event;
    const auto edits = timeline->edits(event->eventId);
    if (edits.isEmpty()) co_return event;
    // The JSON is copied and its content replaced by what the edits show, so the stored event
    // itself stays unchanged.
    boost::json::object json = event->json;
    json["content"] = matrix::shownContent(*event, edits);
    co_return matrix::Event::fromJson(std::move(json), event->roomId);
}

QCoro::Task<QString> Media::cached(matrix::EventPtr event, bool thumbnail, ProgressCallback onProgress) {
    auto self = shared_from_this();
    const auto target = cacheTarget(*event, thumbnail);
    // cacheTarget gives none only when the file name would leave the media folder.
    if (!target) throw ChatException(ChatError::unknown, u"the file name leaves the media folder"_s);
    if (QFileInfo::exists(*target)) {
        used(*target);
        co_return *target;
    }
    const auto& content = event->content();
    // Encrypted attachments are refused before any request is made.
    if (encrypted(content)) throw ChatException(ChatError::unknown, u"encrypted attachments cannot be opened yet"_s);
    const auto* info = json::readObject(content, "info");
    const auto thumbnailUrl = info ? json::readString(*info, "thumbnail_url").value : std::nullopt;
    const QString url = json::readString(content, "url").valueOr({});
    const auto size = infoSize(content);
    const auto client = core_->client;
    std::function<QCoro::Task<QString>()> start = [client, url, thumbnailUrl, thumbnail, size, onProgress,
                                                   target = *target]() -> QCoro::Task<QString> {
        QByteArray bytes;
        if (thumbnail && !thumbnailUrl) {
            // No thumbnail of its own: the server scales the picture.
            bytes = co_await client->media().thumbnail(url, 640, 480, u"scale"_s);
        } else {
            auto request = client->media().downloadRequest(thumbnail ? *thumbnailUrl : url);
            // The whole body is held in memory, so its size is capped by maxInMemoryBytes.
            request.maxBodyBytes = matrix::Media::maxInMemoryBytes;
            // Progress is reported only for the full file and only when "info.size" is at least 1.
            // Example: 512 of 2048 bytes received gives 0.25; more bytes than announced are
            // clamped to 1.
            if (onProgress && size && *size >= 1 && !thumbnail)
                request.onDownloadProgress = [onProgress, total = *size](qint64 received, qint64) {
                    onProgress(clamped(double(received) / double(total)));
                };
            const auto answer = co_await client->transport().callRaw(std::move(request));
            bytes = answer.body;
        }
        co_return co_await writeOnDisk(target, std::move(bytes));
    };
    auto downloading = shared(*target, std::move(start));
    co_return co_await std::move(downloading);
}

QCoro::Task<QString> Media::cachedOriginal(matrix::EventPtr event, QString key, ProgressCallback onProgress) {
    auto self = shared_from_this();
    const auto target = cacheTarget(*event, false);
    if (!target) throw ChatException(ChatError::unknown, u"the file name leaves the media folder"_s);
    if (QFileInfo::exists(*target)) {
        used(*target);
        co_return *target;
    }
    const auto& content = event->content();
    const QString url = json::readString(content, "url").valueOr({});
    // Encrypted or non-mxc attachments go through cached, which rejects encrypted ones. Only plain
    // mxc files are streamed to disk.
    if (encrypted(content) || !isContentAddress(url)) co_return co_await cached(event, false, std::move(onProgress));
    const auto expected = infoSize(content);
    // The task captures self, so Media stays alive for as long as the shared flight runs.
    std::function<QCoro::Task<QString>()> start = [self, url, target = *target, key, onProgress, expected] {
        return self->stream(url, target, key, onProgress, expected);
    };
    auto downloading = shared(*target, std::move(start));
    co_return co_await std::move(downloading);
}

// Streams the body straight into "<target>.part" rather than into memory, then renames it into
// place.
QCoro::Task<QString> Media::stream(QString address, QString target, QString key, ProgressCallback onProgress,
                                   std::optional<qint64> expected) {
    auto self = shared_from_this();
    const QString part = target + u".part"_s;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw ChatException(ChatError::unknown, u"cannot make the folder of "_s + target);
    auto request = core_->client->media().downloadRequest(address);
    // The request fails if its body stays silent for streamSilence.
    request.limits.stall = streamSilence;
    http::CancelToken cancel;
    request.cancel = cancel;
    if (onProgress)
        request.onDownloadProgress = [onProgress, expected](qint64 received, qint64 length) {
            // The size from "info" is used when it is positive; otherwise the length the transport
            // reports. When both are unknown or 0, no progress is reported.
            const qint64 total = expected && *expected > 0 ? *expected : length;
            if (total > 0) onProgress(clamped(double(received) / double(total)));
        };
    auto stop = std::make_shared<std::function<void()>>([cancel] { cancel.cancel(); });
    // Registering the stop under key lets cancelDownload(key) abort this transfer.
    core_->downloadStops.insert(key, stop);
    std::exception_ptr failure;
    try {
        co_await core_->client->transport().download(std::move(request), part);
    } catch (...) {
        failure = std::current_exception();
    }
    // The entry is removed only if it is still this download's. A later stream registered under
    // the same key keeps its own stop.
    if (core_->downloadStops.value(key) == stop) core_->downloadStops.remove(key);
    if (!failure) {
        QFile::remove(target);
        if (QFile::rename(part, target)) co_return target;
        failure = std::make_exception_ptr(ChatException(ChatError::unknown, u"cannot move "_s + part));
    }
    QFile::remove(part);
    // After a cancel, any underlying error is replaced by ChatError::cancelled. The ".part" file
    // has already been removed either way.
    if (cancel.isCancelled()) throw ChatException(ChatError::cancelled);
    std::rethrow_exception(failure);
}

QCoro::Task<QString> Media::downloadAttachment(QString chatId, QString messageId, ProgressCallback onProgress) {
    auto self = shared_from_this();
    auto finding = attachmentEvent(chatId, messageId);
    const auto event = co_await std::move(finding);
    // Messages whose kind carries no file fail with unknown.
    if (!message_content::kindHasFile(kindOf(*event))) throw ChatException(ChatError::unknown);
    // The file the message was sent from, when it still exists, is returned before any cache or
    // network lookup.
    if (const auto original = localOriginal(*event)) co_return *original;
    // The message id doubles as the cancellation key used by cancelDownload.
    co_return co_await cachedOriginal(event, messageId, std::move(onProgress));
}

// Never downloads the attachment: it gives none while the message is still being prepared, when
// the route check says no, or when nothing is cached.
QCoro::Task<std::optional<QString>> Media::cachedAttachment(QString chatId, QString messageId) {
    auto self = shared_from_this();
    if (core_->preparingOf(chatId, messageId)) co_return std::nullopt;
    if (core_->directRoute && !core_->directRoute()) co_return std::nullopt;
    auto finding = attachmentEvent(chatId, messageId);
    const auto event = co_await std::move(finding);
    if (!message_content::kindHasFile(kindOf(*event))) co_return std::nullopt;
    if (const auto original = localOriginal(*event)) co_return original;
    co_return cachedCopy(*event, false);
}

QCoro::Task<std::optional<QByteArray>> Media::loadImage(QString chatId, QString messageId, LoadImageOptions options) {
    auto self = shared_from_this();
    // While a message is still being prepared, its still image is shown straight from the
    // preparing record.
    if (const auto record = core_->preparingOf(chatId, messageId)) co_return record->file.still;
    auto finding = attachmentEvent(chatId, messageId);
    const auto event = co_await std::move(finding);
    const MessageKind kind = kindOf(*event);
    bool thumbnail = false;
    if (kind == MessageKind::image || kind == MessageKind::sticker) {
        if (const auto original = localOriginal(*event)) co_return co_await readOnDisk(*original);
        // A photo still on its way from another device has nothing to show yet.
        if (!sentOrSynced(*event) && event->type != u"m.sticker"_s) co_return std::nullopt;
        // Images and stickers load in full only when options.full is set; otherwise the thumbnail
        // is used.
        thumbnail = !options.full;
    } else if (kind == MessageKind::gif || kind == MessageKind::video || kind == MessageKind::roundVideo) {
        const auto* info = json::readObject(event->content(), "info");
        // Gifs and videos show only a thumbnail, and only when "info" names one; other kinds show
        // nothing.
        if (!info || (!info->contains("thumbnail_url") && !info->contains("thumbnail_file"))) co_return std::nullopt;
        thumbnail = true;
    } else {
        co_return std::nullopt;
    }
    std::optional<QString> file;
    // With onlyCached set, only the disk is checked and no download starts.
    if (options.onlyCached) {
        file = cachedCopy(*event, thumbnail);
    } else {
        auto caching = cached(event, thumbnail, {});
        file = co_await std::move(caching);
    }
    if (!file) co_return std::nullopt;
    co_return co_await readOnDisk(*file);
}

void Media::cancelDownload(const QString& key) {
    // An unknown key does nothing.
    if (const auto stop = core_->downloadStops.value(key)) (*stop)();
}

// ---- the cache as a whole -------------------------------------------------------------------

QCoro::Task<qint64> Media::mediaCacheSize() {
    const QString folder = core_->mediaFolder;
    // Walks the folder on a worker, counting every file in every subfolder, hidden ones and
    // ".part" files included, without following symlinks. A missing folder counts as 0.
    auto counting = QtConcurrent::run([folder]() -> qint64 {
        if (!QFileInfo(folder).isDir()) return 0;
        qint64 total = 0;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            total += it.fileInfo().size();
        }
        return total;
    });
    co_return co_await counting;
}

QCoro::Task<void> Media::clearMediaCache() {
    co_await local_files::clearDirectory(core_->mediaFolder, {});
}

QCoro::Task<qint64> Media::trimMediaCache(std::chrono::milliseconds age, std::optional<qint64> byteLimit) {
    try {
        // Any failure of the trim is reported as 0 rather than thrown.
        co_return co_await local_files::trimDirectory(core_->mediaFolder, age, byteLimit,
                                                      QDateTime::currentDateTimeUtc());
    } catch (...) {
        co_return 0;
    }
}
