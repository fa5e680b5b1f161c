#pragma once

// The address of the maker's byte stream of one video held as Matrix content, so a
// video plays without being downloaded first. The player sends the user's access
// token with it, so only content the stream service serves gets an address.

#include "data/model/deployment.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <optional>

namespace media_stream {

// A media id: 1 to 255 of A-Z, a-z, 0-9, "_" and "-" (anchored at the very end: no
// final line break slips through as with "$").
extern const QRegularExpression mediaIdShape;

// The stream base (the web API base followed by /api/media/v1/download) with the
// content's server and media id as two more path segments; the base's query stays.
// None unless the content is an mxc URI of the own server or of the Telegram
// bridge's media host with a single, well-shaped media id.
std::optional<QUrl> mediaStreamUri(const QUrl& streamBase, const std::optional<QUrl>& content,
                                   const std::optional<QString>& ownServer,
                                   const QString& telegramMediaHost = deployment::current().telegramMediaHost);

}  // namespace media_stream
