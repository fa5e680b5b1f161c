/*
 * Turns path segments, query pairs and a JSON body into http::Request values for the homeserver,
 * sends them, and maps non-2xx answers to MatrixError. Copies of a Transport point at one Shared
 * block, so a homeserver, token or limits change made through one copy is seen by all. pinned()
 * breaks that link by making a fresh block. The getters and setters take the block's mutex, and
 * request() reads the current URL, limits and token through them each time it builds a request.
 */
#include "platform/matrix/api/transport.h"

#include "platform/json/json.h"
#include "platform/matrix/matrix_error.h"

#include <QMutex>
#include <QUrlQuery>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace matrix::api {

// The state that copies of a Transport share. The mutex guards the homeserver, token and limits;
// the client pointer is set only in the constructor.
struct Transport::Shared {
    mutable QMutex mutex;
    QUrl homeserver;
    QString token;
    http::Limits limits{std::chrono::seconds(20), std::chrono::seconds(60), std::chrono::seconds(60), std::nullopt};
    std::shared_ptr<const http::Client> client;
};

Transport::Transport(QUrl homeserver, std::shared_ptr<const http::Client> client)
    : shared_(std::make_shared<Shared>()) {
    shared_->homeserver = std::move(homeserver);
    // A null client is replaced by a default-constructed one, so http() and the send paths always
    // have a client to dereference.
    shared_->client = client ? std::move(client) : std::make_shared<const http::Client>();
}

QUrl Transport::homeserver() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->homeserver;
}
void Transport::setHomeserver(QUrl url) {
    QMutexLocker lock(&shared_->mutex);
    shared_->homeserver = std::move(url);
}
QString Transport::accessToken() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->token;
}
void Transport::setAccessToken(QString token) {
    QMutexLocker lock(&shared_->mutex);
    shared_->token = std::move(token);
}
http::Limits Transport::limits() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->limits;
}
void Transport::setLimits(http::Limits limits) {
    QMutexLocker lock(&shared_->mutex);
    shared_->limits = limits;
}
const http::Client& Transport::http() const {
    return *shared_->client;
}

// The copy shares the HTTP client but gets its own Shared block. Later setAccessToken or
// setHomeserver calls on either side no longer reach the other.
Transport Transport::pinned() const {
    QMutexLocker lock(&shared_->mutex);
    Transport copy(shared_->homeserver, shared_->client);
    copy.shared_->token = shared_->token;
    copy.shared_->limits = shared_->limits;
    return copy;
}

QUrl Transport::url(const QStringList& segments, const Query& query) const {
    QUrl url = homeserver();
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/')) path.chop(1);
    // Trailing slashes of the base path are dropped first, then each segment is appended
    // percent-encoded, so a slash inside a segment cannot split it. Example: base /base/ with
    // segments _matrix, client and !a:b gives /base/_matrix/client/%21a%3Ab.
    for (const auto& segment : segments) path += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    url.setPath(path, QUrl::StrictMode);
    // The query is assembled by hand, with key and value each percent-encoded, so an & or = inside
    // a value stays inside it. Pairs keep their given order.
    if (!query.isEmpty()) {
        QString text;
        for (const auto& [key, value] : query) {
            if (!text.isEmpty()) text += u'&';
            text += QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'=' +
                    QString::fromLatin1(QUrl::toPercentEncoding(value));
        }
        url.setQuery(text, QUrl::StrictMode);
    }
    return url;
}

http::Request Transport::request(QByteArray method, const QStringList& segments, const Query& query) const {
    http::Request request;
    request.method = std::move(method);
    request.url = url(segments, query);
    request.dotSegmentsAreNames = true;
    request.limits = limits();
    const QString token = accessToken();
    // With no token set, the request carries no Authorization header at all rather than an empty
    // bearer value.
    if (!token.isEmpty())
        request.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + token.toUtf8()));
    return request;
}

http::Request Transport::jsonRequest(QByteArray method, const QStringList& segments, const Query& query,
                                     const bj::value& body) const {
    auto req = request(std::move(method), segments, query);
    req.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    req.body = json::writeBytes(body);
    return req;
}

namespace {
// The longest wait a server's answer is taken to ask for.
constexpr qint64 longestWaitMs = 86'400'000LL * 365;
}  // namespace

// retry_after_ms from the body, read with the bounds 0 and longestWaitMs, takes precedence over
// the header.
void throwIfError(const http::Response& response) {
    if (response.status >= 200 && response.status < 300) return;
    QString errcode;
    QString message;
    std::optional<std::chrono::milliseconds> retryAfter;
    bool soft = false;
    if (auto body = json::parseObject(response.body)) {
        errcode = json::readString(*body, "errcode").valueOr({});
        message = json::readString(*body, "error").valueOr({});
        if (auto ms = json::readInt(*body, "retry_after_ms", 0, longestWaitMs).value)
            retryAfter = std::chrono::milliseconds(*ms);
        soft = json::readBool(*body, "soft_logout").valueOr(false);
    }
    // Only the delta-seconds form parses; an HTTP date fails toLongLong and is ignored, as is a
    // negative number. Example: Retry-After 120 gives 120000 ms, and anything above 31536000 s is
    // clamped to that.
    if (!retryAfter) {
        if (auto header = response.header("Retry-After")) {
            bool ok = false;
            const auto seconds = header->trimmed().toLongLong(&ok);
            // Bounded in seconds: a huge number would overflow as milliseconds.
            if (ok && seconds >= 0)
                retryAfter = std::chrono::milliseconds(std::min(seconds, longestWaitMs / 1000) * 1000);
        }
    }
    // Example: a 502 whose body has no error text reads "the server answered HTTP 502".
    if (message.isEmpty()) message = u"the server answered HTTP "_s + QString::number(response.status);
    MatrixError error(response.status, errcode, message, retryAfter);
    error.setSoftLogout(soft);
    throw error;
}

namespace {
bj::object readObjectAnswer(const QByteArray& text) {
    auto body = json::parseObject(text);
    if (!body) throw ClientError(ClientError::Kind::badAnswer, u"the server's answer is not a JSON object"_s);
    return std::move(*body);
}
}  // namespace

QCoro::Task<http::Response> Transport::callRaw(http::Request request) const {
    // The local shared_ptr keeps the client alive for the whole send, independently of this
    // Transport object.
    auto client = shared_->client;
    auto response = co_await client->send(std::move(request));
    throwIfError(response);
    co_return response;
}

QCoro::Task<http::Response> Transport::download(http::Request request, QString filePath) const {
    auto client = shared_->client;
    auto response = co_await client->download(std::move(request), filePath);
    throwIfError(response);
    co_return response;
}

QCoro::Task<bj::object> Transport::call(http::Request request) const {
    auto client = shared_->client;
    auto response = co_await client->send(std::move(request));
    throwIfError(response);
    // An empty or whitespace-only 2xx body yields an empty object instead of a badAnswer error.
    if (response.body.trimmed().isEmpty()) co_return bj::object{};
    co_return readObjectAnswer(response.body);
}

QCoro::Task<bj::object> Transport::call(QByteArray method, QStringList segments, Query query,
                                        std::optional<bj::value> body) const {
    // A body selects jsonRequest, which adds the Content-Type header; without a body a plain
    // request is built.
    auto req =
        body ? jsonRequest(std::move(method), segments, query, *body) : request(std::move(method), segments, query);
    co_return co_await call(std::move(req));
}

}  // namespace matrix::api
