#pragma once

#include "platform/matrix/api/transport.h"

#include <optional>

namespace matrix::api {

struct MediaConfig {
    std::optional<qint64> uploadSize;  // "m.upload.size"; none when the server sets no limit
};
// GET /_matrix/client/v1/media/config
[[nodiscard]] QCoro::Task<MediaConfig> mediaConfig(const Transport& t);

// POST /_matrix/media/v3/upload. The caller's request hook runs on the built request before it
// is sent (progress, cancel, a body source): the body goes through platform/http untouched.
// Answers the content URI ("mxc://server/id").
[[nodiscard]] QCoro::Task<QString> upload(const Transport& t, http::Request request, QString contentType,
                                          QString fileName);
// The request upload() would send, for callers that add hooks before handing it back.
http::Request uploadRequest(const Transport& t, QString contentType, QString fileName);

// Authenticated media: /_matrix/client/v1/media/download/{server}/{id} and /thumbnail/...
// The mxc URI must be "mxc://server/id": a server name (host[:port], a DNS name or an IP literal)
// and a media id of [A-Za-z0-9_-]; anything else throws ClientError::badAnswer.
http::Request downloadRequest(const Transport& t, QString mxcUri);
http::Request thumbnailRequest(const Transport& t, QString mxcUri, int width, int height,
                               QString method = QStringLiteral("scale"), bool animated = false);

}  // namespace matrix::api
