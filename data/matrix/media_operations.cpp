// The media operations beside the main send path (see media.h): the stream address of a video
// message, speech to text of voice and video messages, and sending a voice message.

#include "data/matrix/media.h"

#include "data/content/media_stream.h"
#include "data/model/deployment.h"
#include "data/web/transcription_client.h"
#include "platform/json/json.h"
#include "platform/matrix/send_queue.h"

#include <QUrl>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace {

// Counts as encrypted only when "file" is present and is a JSON object.
bool encryptedMedia(const bj::object& content) {
    const auto* file = content.if_contains("file");
    return file && file->is_object();
}

// Gives the content's "url", or an empty string when it has none.
QString mediaAddress(const bj::object& content) {
    return json::readString(content, "url").valueOr({});
}

// Looser than the cache's check: any valid URL with the mxc scheme passes, even without a host or
// a media id.
bool isContentAddress(const QString& text) {
    const QUrl address(text);
    return address.isValid() && address.scheme() == u"mxc"_s;
}

}  // namespace

namespace matrix_chat_service {

QUrl mediaStreamBase() {
    // The token travels in a header, so the stream is asked for over HTTPS only.
    const QUrl web(deployment::current().webApiBase);
    // The host and port, if set, come from the web API base; the scheme and path are fixed.
    QUrl base;
    base.setScheme(u"https"_s);
    base.setHost(web.host());
    if (web.port() != -1) base.setPort(web.port());
    base.setPath(u"/api/media/v1/download"_s);
    return base;
}

// Example: waveform [-5, 300, 2000] is stored as [0, 300, 1024]. The duration is stored in whole
// milliseconds.
bj::object voiceContent(std::chrono::milliseconds duration, const QList<int>& waveform) {
    bj::array levels;
    for (const int level : waveform) levels.push_back(std::clamp(level, 0, 1024));
    bj::object content;
    content["org.matrix.msc3245.voice"] = bj::object{};
    content["org.matrix.msc1767.audio"] =
        bj::object{{"duration", qint64(duration.count())}, {"waveform", std::move(levels)}};
    return content;
}

}  // namespace matrix_chat_service

QCoro::Task<std::optional<VideoStream>> Media::videoStream(QString chatId, QString messageId) {
    auto self = shared_from_this();
    // The work runs inside the Core's guard and holds its own reference to Media.
    auto work = [self, chatId, messageId]() -> QCoro::Task<std::optional<VideoStream>> {
        Core& core = *self->core_;
        // Still being prepared here: there is nothing on the server to stream.
        if (core.preparingOf(chatId, messageId)) co_return std::nullopt;
        auto finding = self->attachmentEvent(chatId, messageId);
        const auto event = co_await std::move(finding);
        // Only statuses none, sent and synced count as on the server, the same set as sentOrSynced
        // in the cache code.
        const bool onServer = event->sendStatus == matrix::SendStatus::none ||
                              event->sendStatus == matrix::SendStatus::sent ||
                              event->sendStatus == matrix::SendStatus::synced;
        const auto& content = event->content();
        if (!onServer || encryptedMedia(content)) co_return std::nullopt;
        const QString me = core.client->userId();
        // Takes everything after the user id's first colon: "@u:host:8448" gives "host:8448". A
        // user id without a colon gives none.
        const auto domain = me.contains(u':') ? std::optional(me.section(u':', 1)) : std::nullopt;
        const auto address =
            media_stream::mediaStreamUri(matrix_chat_service::mediaStreamBase(), QUrl(mediaAddress(content)), domain);
        const QString token = core.client->accessToken();
        // mediaStreamUri may give no address, and an empty token also gives no stream.
        if (!address || token.isEmpty()) co_return std::nullopt;
        co_return VideoStream{*address, {{u"Authorization"_s, u"Bearer "_s + token}}};
    };
    auto guarded = core_->guard(std::move(work));
    co_return co_await std::move(guarded);
}

QCoro::Task<Transcription> Media::transcribeMedia(QString address) {
    auto self = shared_from_this();
    auto work = [self, address]() -> QCoro::Task<Transcription> {
        // The address is checked before the transcription client is called.
        if (!isContentAddress(address)) throw ChatException(ChatError::transcriptionFailed);
        auto asking = self->core_->transcription->transcribe(address);
        co_return co_await std::move(asking);
    };
    auto guarded = core_->guard(std::move(work));
    co_return co_await std::move(guarded);
}

QCoro::Task<void> Media::sendVoice(QString chatId, OutgoingFile file, std::chrono::milliseconds duration,
                                   std::optional<QString> replyTo, QList<int> waveform) {
    auto self = shared_from_this();
    // A fresh transaction id ties the preparing record, the upload and the sent event together.
    const QString txid = matrix::SendQueue::newTransactionId();
    FileDescription description;
    description.msgtype = u"m.audio"_s;
    description.name = file.name;
    // A missing MIME type defaults to "audio/mp4", and the same value goes into "info".
    description.mimeType = file.mimeType.value_or(u"audio/mp4"_s);
    description.info["mimetype"] = json::toValue(*description.mimeType);
    description.info["duration"] = qint64(duration.count());
    // The voice and audio fields go in as the extra content. No reuse key and no thumbnail are
    // passed, and settlePreparing decides whether the preparing record stays after the send.
    auto sending =
        settlePreparing(chatId, txid,
                        sendAttachment(chatId, file, description, matrix_chat_service::voiceContent(duration, waveform),
                                       replyTo, txid, std::nullopt, std::nullopt));
    co_await std::move(sending);
}
