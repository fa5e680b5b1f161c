/*
 * Wraps an in-memory media upload body so the connection reads it in fixed slices from one buffer.
 * At the start of each slice it asks whether the upload was stopped, and at the end of each slice
 * it reports the offset reached. countedUpload swaps the body in only for a qualifying upload and
 * binds the hooks to its transaction id. stoppedUploadReply builds the Matrix error a stopped
 * upload becomes.
 */
#include "data/matrix/upload_progress.h"

#include "platform/json/json.h"
#include "platform/matrix/api/transport.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace matrix_chat_service {

CountedUpload::CountedUpload(QByteArray body, std::function<void(qint64)> progress, std::function<bool()> stopped)
    : body_(std::move(body)), progress_(std::move(progress)), stopped_(std::move(stopped)) {}

qint64 CountedUpload::read(char* into, qint64 max) {
    if (offset_ >= body_.size() || max <= 0) return 0;
    // Rounds down to the slice boundary: at offset 70000 the slice starts at 65536, so a slice
    // read in several pieces is tested for a stop only once.
    const qint64 sliceStart = offset_ - offset_ % sliceBytes;
    if (offset_ == sliceStart && stopped_ && stopped_()) return -1;
    const qint64 sliceEnd = std::min(sliceStart + sliceBytes, qint64(body_.size()));
    // The connection may ask for less than a slice; the slice is then handed over in pieces.
    const qint64 n = std::min(max, sliceEnd - offset_);
    std::memcpy(into, body_.constData() + offset_, size_t(n));
    offset_ += n;
    // Reports once per slice, including a short last one: a 100000-byte body reports 65536, then
    // 100000.
    if (offset_ == sliceEnd && progress_) progress_(offset_);
    return n;
}

http::Request countedUpload(http::Request request, const std::optional<QString>& txid, const UploadHooks& hooks) {
    // Only a non-empty transaction id, a POST to the upload route, and a body not already streamed
    // qualify.
    if (!txid || txid->isEmpty() || request.bodySource || request.method.toUpper() != "POST" ||
        !request.url.path().endsWith(u"/media/v3/upload"_s))
        return request;
    const QString id = *txid;
    const qint64 total = request.body.size();
    auto progress = [hooks, id, total](qint64 sent) {
        if (hooks.progress) hooks.progress(id, sent, total);
    };
    auto stopped = [hooks, id] { return hooks.stopped && hooks.stopped(id); };
    // The body moves out, leaving request.body empty, so only the source holds it.
    request.bodySource =
        std::make_shared<CountedUpload>(std::exchange(request.body, {}), std::move(progress), std::move(stopped));
    // The slices report progress; the connection's own count would report it twice.
    request.onUploadProgress = nullptr;
    return request;
}

matrix::MatrixError stoppedUploadReply() {
    http::Response reply;
    reply.status = 499;
    reply.headers = {{"content-type", "application/json"}};
    reply.body = json::writeBytes(
        boost::json::object{{"errcode", "M_UNKNOWN"}, {"error", "The upload was stopped on the phone"}});
    try {
        // Going through the usual reply check gives the same error a homeserver refusal would; the
        // return below covers a reply that does not throw.
        matrix::api::throwIfError(reply);
    } catch (const matrix::MatrixError& e) {
        return e;
    }
    return matrix::MatrixError(499, u"M_UNKNOWN"_s, u"The upload was stopped on the phone"_s);
}

}  // namespace matrix_chat_service
