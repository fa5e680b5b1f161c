/*
 * Helpers that the web API clients chain around one call. address builds the URL, jsonRequest adds
 * headers, body and time limit, and send performs it, turning transport failures into
 * ChatException with withoutSecret masking the token. decode, retryAfterHeader and errorMemberText
 * then read the answer. None of the functions keep state; each works only on its arguments.
 */
#include "data/web/web_api_call.h"

#include "platform/json/json.h"

#include <QUtf8StringView>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace web_api {

// The base path is re-split in its encoded form, so empty segments vanish and existing escapes
// stay as they are. Each new segment is percent-encoded whole, so "a/b" becomes "a%2Fb". Example:
// base ".../v1/" with segments {"chats","a b"} gives the path "/v1/chats/a%20b".
QUrl address(const QUrl& base, const QStringList& segments, const Query& query) {
    QUrl url = base;
    QStringList parts;
    for (const auto& segment : url.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts)) parts << segment;
    for (const auto& segment : segments) parts << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    url.setPath(u'/' + parts.join(u'/'), QUrl::StrictMode);
    QStringList items;
    for (const auto& [key, value] : query)
        items << QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'=' +
                     QString::fromLatin1(QUrl::toPercentEncoding(value));
    // With no pairs the base's own query is cleared rather than kept, so the result carries only
    // the given query.
    if (items.isEmpty()) url.setQuery(QString());
    else url.setQuery(items.join(u'&'), QUrl::StrictMode);
    return url;
}

http::Request jsonRequest(QByteArray method, QUrl url, const std::optional<QString>& token,
                          const std::optional<boost::json::value>& body, std::chrono::milliseconds timeout) {
    http::Request request;
    request.method = std::move(method);
    request.url = std::move(url);
    // With no token the Authorization header is left out entirely rather than sent empty.
    if (token) request.headers.append({QByteArray("Authorization"), QByteArray("Bearer ") + token->toUtf8()});
    request.headers.append({QByteArray("Accept"), QByteArray("application/json")});
    if (body) {
        request.headers.append({QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")});
        request.body = json::writeBytes(*body);
    }
    request.limits.total = timeout;
    return request;
}

std::optional<boost::json::value> decode(const QByteArray& body) {
    // An empty body or invalid UTF-8 gives nothing before any parsing, so json::parse only sees
    // valid UTF-8 text.
    if (body.isEmpty() || !QUtf8StringView(body).isValidUtf8()) return std::nullopt;
    return json::parse(body);
}

std::optional<std::chrono::milliseconds> retryAfterHeader(const http::Response& response) {
    const auto header = response.header("retry-after");
    if (!header) return std::nullopt;
    bool ok = false;
    // Example: " 30 " trims to 30 and gives 30000 ms. "0", "-5" or a date text gives nothing.
    const qint64 seconds = header->trimmed().toLongLong(&ok);
    if (!ok || seconds < 1) return std::nullopt;
    // Bounded in seconds (a year at most): a huge number would overflow as milliseconds.
    constexpr qint64 longest = 365LL * 86'400;
    return std::chrono::seconds(std::min(seconds, longest));
}

QString errorMemberText(const std::optional<boost::json::value>& body) {
    // No body, a non-object body and a missing "error" member all give the text null. A string
    // member comes back without quotes; any other value comes back as its JSON text, e.g.
    // {"code":4}.
    const auto* o = body ? body->if_object() : nullptr;
    if (!o) return u"null"_s;
    const auto* error = o->if_contains("error");
    if (!error) return u"null"_s;
    if (const auto* s = error->if_string()) return json::toQString(*s);
    return json::writeString(*error);
}

QCoro::Task<http::Response> send(std::shared_ptr<const http::Client> client, http::Request request, Caller caller,
                                 QString token) {
    // A closed client has let go of its connection.
    if (!client) throw ChatException(ChatError::network, caller.name + u": closed"_s);
    try {
        // An answer of any status is returned as is; only http::HttpError is translated here, and
        // other exceptions pass through unchanged.
        co_return co_await client->send(std::move(request));
    } catch (const http::HttpError& e) {
        if (e.kind() == http::FailureKind::timedOut) throw ChatException(caller.timedOut, caller.name + u": timeout"_s);
        throw ChatException(ChatError::network, caller.name + u": "_s + withoutSecret(e.detail(), token));
    }
}

QString withoutSecret(QString text, const QString& secret) {
    // An empty secret leaves the text unchanged.
    if (!secret.isEmpty()) text.replace(secret, u"***"_s);
    return text;
}

}  // namespace web_api
