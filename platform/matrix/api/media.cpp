#include "platform/matrix/api/media.h"

#include "platform/json/json.h"
#include "platform/matrix/api/paths.h"
#include "platform/matrix/matrix_error.h"

#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace matrix::api {
namespace {

// Files can be large: no limit on the whole call, only on silence.
constexpr std::chrono::seconds transferStall{60};

QStringList mediaV1(const QStringList& rest) {
    return QStringList{u"_matrix"_s, u"client"_s, u"v1"_s, u"media"_s} + rest;
}

struct MxcParts {
    QString server;
    QString mediaId;
};

// host[:port], the host a DNS name, an IPv4 literal or an IPv6 literal in brackets.
bool isServerName(const QString& name) {
    // Group 1 is a bracketed literal of 2 to 45 hex digits, colons and dots, or 1 to 255 letters,
    // digits, dots and hyphens. An optional ":port" of up to five digits may follow; for
    // "example.org:8448", group 1 is "example.org".
    static const QRegularExpression form(uR"(\A(\[[0-9A-Fa-f:.]{2,45}\]|[A-Za-z0-9.\-]{1,255})(?::[0-9]{1,5})?\z)"_s);
    const auto match = form.match(name);
    if (!match.hasMatch()) return false;
    // A host of dots only would be a step of the path, not a server.
    const QString host = match.captured(1);
    // For example ".." and "-." fail, because each of their characters is a dot or a hyphen; "a.b"
    // passes.
    return host.startsWith(u'[') ||
           std::any_of(host.begin(), host.end(), [](QChar c) { return c != u'.' && c != u'-'; });
}

bool isMediaId(const QString& id) {
    // At least one letter, digit, underscore or hyphen, so a slash or dot in the id can never add
    // path steps.
    static const QRegularExpression form(uR"(\A[A-Za-z0-9_\-]+\z)"_s);
    return form.match(id).hasMatch();
}

// "mxc://server/id" with both parts and nothing more, checked before they go into a path.
MxcParts mxcParts(const QString& mxcUri) {
    static const QString scheme = u"mxc://"_s;
    if (!mxcUri.startsWith(scheme)) throw ClientError(ClientError::Kind::badAnswer, u"not a content address"_s);
    const QString rest = mxcUri.mid(scheme.size());
    const qsizetype slash = rest.indexOf(u'/');
    MxcParts parts{rest.left(slash), rest.mid(slash + 1)};
    if (slash <= 0 || !isServerName(parts.server) || !isMediaId(parts.mediaId))
        throw ClientError(ClientError::Kind::badAnswer, u"not a content address"_s);
    return parts;
}

http::Request forTransfer(http::Request request) {
    // Clearing the whole-call limit keeps a long transfer that is still moving from being cut off.
    request.limits.total.reset();
    request.limits.stall = transferStall;
    return request;
}

MediaConfig readConfig(const bj::object& body) {
    MediaConfig config;
    // Only a positive size is kept; a missing or unreadable, zero or negative "m.upload.size"
    // leaves uploadSize empty.
    if (const auto size = json::readInt(body, "m.upload.size"); size.ok() && *size.value > 0)
        config.uploadSize = size.value;
    return config;
}

QString readContentUri(const http::Response& response) {
    const auto body = json::parseObject(response.body);
    if (!body) throw ClientError(ClientError::Kind::badAnswer, u"upload: the answer is not JSON"_s);
    const auto uri = json::readString(*body, "content_uri");
    if (!uri.ok() || !uri.value->startsWith(u"mxc://"_s))
        throw ClientError(ClientError::Kind::badAnswer, u"upload: no content address in the answer"_s);
    return *uri.value;
}

http::Request configRequest(const Transport& t) {
    return t.request("GET", mediaV1({u"config"_s}));
}

}  // namespace

QCoro::Task<MediaConfig> mediaConfig(const Transport& t) {
    const auto body = co_await t.call(configRequest(t));
    co_return readConfig(body);
}

http::Request uploadRequest(const Transport& t, QString contentType, QString fileName) {
    Query query;
    if (!fileName.isEmpty()) query.append({u"filename"_s, fileName});
    auto request = forTransfer(t.request("POST", {u"_matrix"_s, u"media"_s, u"v3"_s, u"upload"_s}, query));
    // An empty content type is sent as application/octet-stream.
    request.headers.append(qMakePair(QByteArray("Content-Type"), contentType.isEmpty()
                                                                     ? QByteArray("application/octet-stream")
                                                                     : contentType.toUtf8()));
    return request;
}

QCoro::Task<QString> upload(const Transport& t, http::Request request, QString, QString) {
    const auto response = co_await t.callRaw(std::move(request));
    co_return readContentUri(response);
}

http::Request downloadRequest(const Transport& t, QString mxcUri) {
    // mxcParts throws before any request is built when the address is malformed.
    const auto parts = mxcParts(mxcUri);
    return forTransfer(t.request("GET", mediaV1({u"download"_s, parts.server, parts.mediaId})));
}

http::Request thumbnailRequest(const Transport& t, QString mxcUri, int width, int height, QString method,
                               bool animated) {
    const auto parts = mxcParts(mxcUri);
    Query query{{u"width"_s, QString::number(width)},
                {u"height"_s, QString::number(height)},
                {u"method"_s, method.isEmpty() ? u"scale"_s : method}};
    // "animated" is only sent when true; false leaves the parameter out rather than sending
    // "false".
    if (animated) query.append({u"animated"_s, u"true"_s});
    return forTransfer(t.request("GET", mediaV1({u"thumbnail"_s, parts.server, parts.mediaId}), query));
}

}  // namespace matrix::api
