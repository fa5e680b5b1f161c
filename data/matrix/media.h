#pragma once

// The Media topic of the Matrix chat service: the bytes of avatars, pictures and attachments
// from the disk cache or the homeserver (media.cpp), the local copies of sent files and their
// housekeeping (local_copies.cpp), sending files and photos (sending_files.cpp), the chunked
// road for large files (chunked_uploads.cpp) and the reuse of earlier uploads (sent_reuse.cpp).
//
// Cache layout under the media folder: "avatars", "pictures" and "media" / the hex SHA-256 of
// the whole address; an attachment under the hex SHA-256 of its event id / its safe file name,
// a thumbnail there under "thumbnail". Digests, so two addresses never share a file; every path
// built from what others sent is checked to stay inside the media folder.

#include "data/matrix/core.h"
#include "data/model/attachment_service.h"
#include "data/model/models.h"
#include "data/model/transcription.h"
#include "data/web/part_uploader.h"
#include "platform/http/http_types.h"
#include "platform/matrix/event.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What an upload is sent as: the message type and the facts that go into "info".
struct FileDescription {
    QString msgtype;  // "m.image", "m.video", "m.audio", "m.file"
    QString name;
    std::optional<QString> mimeType;
    boost::json::object info;  // "mimetype", "w", "h", "duration" as known; "size" is added on sending
};

// A still image sent along as the thumbnail of a file.
struct StillImage {
    QByteArray bytes;
    QString name;
    int width = 0;
    int height = 0;
};

class Media : public std::enable_shared_from_this<Media> {
public:
    explicit Media(std::shared_ptr<Core> core);

    // ---- download and cache (media.cpp) -----------------------------------------------
    QCoro::Task<std::optional<QByteArray>> loadAvatar(QString address);
    QCoro::Task<std::optional<QByteArray>> loadPicture(QString address);
    QCoro::Task<std::optional<QByteArray>> loadMedia(QString address);
    QCoro::Task<QString> downloadMedia(QString address);
    QCoro::Task<std::optional<QByteArray>> loadImage(QString chatId, QString messageId, LoadImageOptions options);
    QCoro::Task<QString> downloadAttachment(QString chatId, QString messageId, ProgressCallback onProgress);
    QCoro::Task<std::optional<QString>> cachedAttachment(QString chatId, QString messageId);
    void cancelDownload(const QString& key);
    QCoro::Task<qint64> mediaCacheSize();
    QCoro::Task<void> clearMediaCache();
    QCoro::Task<qint64> trimMediaCache(std::chrono::milliseconds age, std::optional<qint64> byteLimit);

    // The cache file of an address in one of the address folders; none for anything but an
    // "mxc://server/id" address.
    std::optional<QString> addressFile(const QString& folder, const QString& address) const;
    // The cache file of a message's attachment; none when the name would leave the media folder.
    std::optional<QString> cacheFile(const QString& eventId, const QString& name) const;
    std::optional<QString> cacheTarget(const matrix::Event& event, bool thumbnail) const;
    std::optional<QString> localOriginal(const matrix::Event& event) const;
    // The message's event as the open view shows it (its newest edit applied).
    QCoro::Task<matrix::EventPtr> attachmentEvent(QString chatId, QString messageId);
    // The kind of a message as the event reader reads it, in its room's bridge (for the file test).
    MessageKind kindOf(const matrix::Event& event) const;

    // ---- video streams, speech to text, voice messages (media_operations.cpp) ----------
    // None while the video is prepared here, before it reached the server, when it is
    // encrypted or held elsewhere than on the own server or the Telegram media host, and
    // without an access token.
    QCoro::Task<std::optional<VideoStream>> videoStream(QString chatId, QString messageId);
    // transcriptionFailed for anything but a content (mxc) address.
    QCoro::Task<Transcription> transcribeMedia(QString address);
    QCoro::Task<void> sendVoice(QString chatId, OutgoingFile file, std::chrono::milliseconds duration,
                                std::optional<QString> replyTo, QList<int> waveform);

    // ---- local copies (local_copies.cpp) ----------------------------------------------
    bool isSendCopy(const QString& path) const;
    void dropSendCopy(const QString& path);
    void dropEmptyParent(const QString& path);
    void dropPickerOriginal(const QString& path);
    // Forgets the file a message was sent from and deletes it when it was a copy of ours.
    void dropCopies(const QString& txid, const QString& path);
    // The server has the message: its send copy becomes the cached file of the message.
    void delivered(const QString& txid, const QString& eventId, const QString& fileName);
    void discardLocalCopies(const matrix::Event& event);
    void dropPreparedCopy(const matrix_chat_service::Preparing& record);

    // ---- sending files and photos (sending_files.cpp) ---------------------------------
    QCoro::Task<void> sendFile(QString chatId, OutgoingFile file, std::optional<QString> replyTo);
    QCoro::Task<void> sendImage(QString chatId, OutgoingFile file, std::optional<QString> replyTo);
    QCoro::Task<void> sendFileAs(QString chatId, OutgoingFile file, std::optional<QString> replyTo,
                                 std::optional<QString> sentKey, QString txid);
    QCoro::Task<void> sendPreparingAgain(QString chatId, Core::PreparingPtr record);
    // A failed message sent again under its transaction id; its upload is not repeated.
    QCoro::Task<void> sendAgain(matrix::RoomPtr room, matrix::EventPtr event);
    static std::optional<boost::json::object> captionContent(const OutgoingFile& file);
    static FileDescription describe(const OutgoingFile& file);
    QCoro::Task<qint64> uploadCap();
    // The file in one request to the homeserver; progress goes to the upload record of the
    // transaction, when there is one.
    QCoro::Task<QString> uploadWhole(QString txid, QString path, QString mimeType, QString name, qint64 cap,
                                     std::function<bool()> stopped);
    // Stops the running upload of a transaction, when there is one.
    void stopUpload(const QString& txid);

    // ---- the chunked road (chunked_uploads.cpp) ----------------------------------------
    QCoro::Task<bool> goesInParts(QString path);

    // ---- reuse of earlier uploads (sent_reuse.cpp) -------------------------------------
    QCoro::Task<std::optional<QString>> sentKey(QString path, QString kind);
    QCoro::Task<bool> sendSent(QString chatId, OutgoingFile file, QString key, std::optional<QString> replyTo,
                               QString txid);
    // Yes when the server has the upload, no when it answered 404, none without a clear answer.
    QCoro::Task<std::optional<bool>> mediaThere(QString address);
    std::chrono::milliseconds mediaThereLimit{5000};
    // A streamed download whose body stays silent this long fails.
    std::chrono::milliseconds streamSilence{30000};

    // The photo step: a lighter JPEG copy when it comes out smaller, else the file as it is.
    QCoro::Task<OutgoingFile> lighter(QString txid, OutgoingFile file);

private:
    struct Road;
    QCoro::Task<std::optional<QByteArray>> loadByAddress(QString folder, QString address, bool avatar);
    QCoro::Task<std::optional<QString>> fileByAddress(QString folder, QString address, bool avatar);
    QCoro::Task<QString> shared(QString target, std::function<QCoro::Task<QString>()> start);
    QCoro::Task<QString> cached(matrix::EventPtr event, bool thumbnail, ProgressCallback onProgress);
    QCoro::Task<QString> cachedOriginal(matrix::EventPtr event, QString key, ProgressCallback onProgress);
    QCoro::Task<QString> stream(QString address, QString target, QString key, ProgressCallback onProgress,
                                std::optional<qint64> expected);
    std::optional<QString> cachedCopy(const matrix::Event& event, bool thumbnail) const;
    void used(const QString& file) const;

    // Awaits a send of the transaction; its preparing record goes with it unless it failed
    // and stays for a re-send.
    QCoro::Task<void> settlePreparing(QString chatId, QString txid, QCoro::Task<void> sending);
    QCoro::Task<void> sendAttachment(QString chatId, OutgoingFile file, FileDescription description,
                                     std::optional<boost::json::object> caption, std::optional<QString> replyTo,
                                     QString txid, std::optional<QString> key, std::optional<StillImage> thumbnail);
    QCoro::Task<void> sendUploaded(matrix::RoomPtr room, OutgoingFile file, FileDescription description,
                                   std::optional<boost::json::object> caption, QString txid,
                                   std::optional<QString> replyTo, std::optional<QString> key,
                                   std::optional<StillImage> thumbnail, bool inParts);
    QCoro::Task<QString> uploadInParts(Core::PreparingPtr record, QString chatId, QString mimeType);

    std::shared_ptr<Core> core_;
    QHash<QString, http::CancelToken> uploadStops_;  // transaction id -> its running ordinary upload
};

namespace matrix_chat_service {

// The maker's video stream route on the web API host, always over HTTPS.
QUrl mediaStreamBase();
// The extra content of a voice message; each waveform level clamped into 0..1024.
boost::json::object voiceContent(std::chrono::milliseconds duration, const QList<int>& waveform);

}  // namespace matrix_chat_service

namespace media_cache {

// The chat error of a failed chunked upload.
ChatError partUploadError(PartUploadProblem problem, const std::optional<QString>& detail);

}  // namespace media_cache
