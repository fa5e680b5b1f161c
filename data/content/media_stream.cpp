#include "data/content/media_stream.h"

using namespace Qt::StringLiterals;

namespace media_stream {

const QRegularExpression mediaIdShape(u"\\A[A-Za-z0-9_-]{1,255}\\z"_s);

namespace {

// The server name as written in the URI: host and any port, without user info.
std::optional<QString> serverName(const QUrl& uri) {
    if (!uri.userInfo().isEmpty()) return std::nullopt;
    const QString authority = uri.authority(QUrl::FullyEncoded);
    if (authority.isEmpty()) return std::nullopt;
    return authority;
}

QString segment(const QString& s) {
    return QString::fromLatin1(QUrl::toPercentEncoding(s));
}

}  // namespace

std::optional<QUrl> mediaStreamUri(const QUrl& streamBase, const std::optional<QUrl>& content,
                                   const std::optional<QString>& ownServer, const QString& telegramMediaHost) {
    if (!content || !content->isValid() || content->scheme() != u"mxc" || !ownServer || ownServer->isEmpty())
        return std::nullopt;
    const auto server = serverName(*content);
    if (!server || (*server != *ownServer && (telegramMediaHost.isEmpty() || *server != telegramMediaHost)))
        return std::nullopt;

    // Encoded form: an escaped "/" or any other escape is no allowed character of an id.
    const QString path = content->path(QUrl::FullyEncoded);
    if (!path.startsWith(u'/')) return std::nullopt;
    const QString mediaId = path.mid(1);
    if (!mediaIdShape.match(mediaId).hasMatch()) return std::nullopt;

    QUrl address = streamBase;
    QString basePath = address.path(QUrl::FullyEncoded);
    while (basePath.endsWith(u'/')) basePath.chop(1);
    address.setPath(basePath + u'/' + segment(*server) + u'/' + mediaId, QUrl::StrictMode);
    return address;
}

}  // namespace media_stream
