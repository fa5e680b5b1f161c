#pragma once

// Upload progress the user can see and stop. An upload of a file the service sends gives its
// body to the connection in slices of 64 KiB from the one buffer: before each slice it asks
// whether the user stopped the upload, after each one it reports how far it got. A stopped
// upload then answers as the homeserver's refusal would (status 499), so every caller sees one
// ordinary Matrix error.

#include "platform/http/http_types.h"
#include "platform/matrix/matrix_error.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace matrix_chat_service {

class CountedUpload final : public http::BodySource {
public:
    static constexpr qint64 sliceBytes = 65536;

    // progress gets the end offset of each slice handed over; stopped is asked before each one.
    CountedUpload(QByteArray body, std::function<void(qint64 sent)> progress, std::function<bool()> stopped);

    std::optional<qint64> size() const override { return body_.size(); }
    qint64 read(char* into, qint64 max) override;

private:
    QByteArray body_;
    std::function<void(qint64)> progress_;
    std::function<bool()> stopped_;
    qint64 offset_ = 0;
};

struct UploadHooks {
    std::function<void(const QString& txid, qint64 sent, qint64 total)> progress;
    std::function<bool(const QString& txid)> stopped;
};

// The request with its body counted as above when it is a POST of an in-memory body to the
// media upload route for a transaction; any other request comes back as it was.
http::Request countedUpload(http::Request request, const std::optional<QString>& txid, const UploadHooks& hooks);

// What a stopped upload answers in place of the connection's failure.
matrix::MatrixError stoppedUploadReply();

}  // namespace matrix_chat_service
