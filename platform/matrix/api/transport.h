#pragma once

#include "platform/http/http_client.h"
#include "platform/http/http_types.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <boost/json.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace matrix::api {

namespace bj = boost::json;
using Query = QList<QPair<QString, QString>>;

// How every route reaches the server: base URL, access token, HTTP client, time limits.
// Copies are cheap and share the token, so a login seen by one copy is seen by all.
// The token is only ever put in the Authorization header: never in a URL, a log or an error text.
class Transport {
public:
    Transport(QUrl homeserver, std::shared_ptr<const http::Client> client);

    QUrl homeserver() const;
    void setHomeserver(QUrl url);
    QString accessToken() const;
    void setAccessToken(QString token);  // "" when signed out
    bool hasToken() const { return !accessToken().isEmpty(); }
    // A copy with a token of its own that later logins and logouts leave as it is: a request
    // made for one session goes out with that session's token or not at all.
    Transport pinned() const;

    // Time limits of an ordinary call; a long poll adds its own time-out to `total`.
    http::Limits limits() const;
    void setLimits(http::Limits limits);

    // The request for a path of the client-server API ("/_matrix/client/v3/...");
    // path segments are given unencoded and percent-encoded here.
    QUrl url(const QStringList& segments, const Query& query = {}) const;
    http::Request request(QByteArray method, const QStringList& segments, const Query& query = {}) const;
    // The same with a JSON body.
    http::Request jsonRequest(QByteArray method, const QStringList& segments, const Query& query,
                              const bj::value& body) const;

    // Sends and reads a JSON object answer. A non-2xx status throws MatrixError (errcode,
    // error, retry_after_ms, soft_logout read from the body); a 2xx body that is not an
    // object throws ClientError::badAnswer; HTTP failures pass as http::HttpError.
    [[nodiscard]] QCoro::Task<bj::object> call(http::Request request) const;
    [[nodiscard]] QCoro::Task<bj::object> call(QByteArray method, QStringList segments, Query query = {},
                                               std::optional<bj::value> body = std::nullopt) const;
    // The raw answer with the status checked as above (media bytes).
    [[nodiscard]] QCoro::Task<http::Response> callRaw(http::Request request) const;
    [[nodiscard]] QCoro::Task<http::Response> download(http::Request request, QString filePath) const;

    const http::Client& http() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// Throws MatrixError when the answer's status is not 2xx.
void throwIfError(const http::Response& response);

}  // namespace matrix::api
