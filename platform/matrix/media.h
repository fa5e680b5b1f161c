#pragma once

#include "platform/http/http_types.h"
#include "platform/matrix/api/media.h"
#include "platform/matrix/api/transport.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace matrix {

class Store;

// Uploads and authenticated downloads of one account. Lives on the UI thread.
class Media {
public:
    Media(api::Transport transport, std::shared_ptr<Store> store);

    // The request an upload sends; a caller puts its own progress callback, cancel token or
    // body source in it and hands it back to upload(), so the bytes go through platform/http.
    http::Request uploadRequest(const QString& contentType, const QString& fileName) const;
    // Answers the content URI. A body larger than the server's upload limit fails at once with
    // ClientError::fileTooLarge; the server's own refusal is a MatrixError with isTooLarge().
    [[nodiscard]] QCoro::Task<QString> upload(http::Request request, QString contentType, QString fileName);

    // Authenticated downloads of "mxc://server/id" addresses; a bad address is ClientError::badAnswer.
    http::Request downloadRequest(const QString& mxcUri) const;
    http::Request thumbnailRequest(const QString& mxcUri, int width, int height,
                                   const QString& method = QStringLiteral("scale")) const;
    // Read into memory: a body above maxInMemoryBytes once decoded fails with http::HttpError
    // (FailureKind::tooLarge). Larger media go to a file with downloadToFile, which streams.
    static constexpr qint64 maxInMemoryBytes = 32LL * 1024 * 1024;
    [[nodiscard]] QCoro::Task<QByteArray> download(QString mxcUri);
    [[nodiscard]] QCoro::Task<void> downloadToFile(QString mxcUri, QString filePath);
    [[nodiscard]] QCoro::Task<QByteArray> thumbnail(QString mxcUri, int width, int height,
                                                    QString method = QStringLiteral("scale"));

    // The server's media configuration, kept in the store and asked again after 3 days.
    static constexpr std::chrono::hours configLifetime{72};
    [[nodiscard]] QCoro::Task<api::MediaConfig> config();
    std::optional<api::MediaConfig> cachedConfig() const;  // none when never asked or expired

private:
    api::Transport transport_;
    std::shared_ptr<Store> store_;
};

}  // namespace matrix
