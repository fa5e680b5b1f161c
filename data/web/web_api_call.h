#pragma once

// Small pieces shared by the clients of the maker's web API and the outside
// services they call: addresses built segment by segment, JSON requests with a
// bearer token, tolerant decoding of answers, and keeping secrets out of texts.

#include "data/model/chat_error.h"
#include "platform/http/http_client.h"
#include "platform/http/http_types.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <boost/json/fwd.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

namespace web_api {

using Query = QList<std::pair<QString, QString>>;

// The base with each segment appended as one path segment (a "/" inside a segment
// stays inside it) and the query in the given order; the base's own query is dropped.
// Empty path segments of the base are dropped.
QUrl address(const QUrl& base, const QStringList& segments, const Query& query = {});

// A request with "Authorization: Bearer" (when a token is given), "Accept: application/json"
// and, with a body, the UTF-8 JSON body and its content type; the whole call within `timeout`.
http::Request jsonRequest(QByteArray method, QUrl url, const std::optional<QString>& token,
                          const std::optional<boost::json::value>& body, std::chrono::milliseconds timeout);

// Who calls, as the failure texts of a call name it.
struct Caller {
    QString name;                             // every failure text starts "<name>: "
    ChatError timedOut = ChatError::network;  // the kind of a call that ran out of time
};

// The one authenticated call of the web API clients: the request (usually a jsonRequest
// with `token`) is sent, and a transport failure becomes a ChatException, "<name>: timeout"
// of kind caller.timedOut, or "<name>: <detail>" of kind network with the token cut out of
// the detail. An answer of any status comes back: each client reads its own refusals.
// Without a client (the client was closed) it fails with "<name>: closed" of kind network.
[[nodiscard]] QCoro::Task<http::Response> send(std::shared_ptr<const http::Client> client, http::Request request,
                                               Caller caller, QString token);

// The body as UTF-8 JSON; nothing for an empty body, malformed UTF-8 or malformed JSON.
[[nodiscard]] std::optional<boost::json::value> decode(const QByteArray& body);

// The "retry-after" header as whole seconds, only when it parses and is 1 or more; a year at most.
std::optional<std::chrono::milliseconds> retryAfterHeader(const http::Response& response);

// The body's "error" member as JSON text ("null" when the body is no object or has none),
// as the refusal messages write it.
QString errorMemberText(const std::optional<boost::json::value>& body);

// The text with every occurrence of the secret replaced, so that a key carried in an
// address never reaches a message.
QString withoutSecret(QString text, const QString& secret);

}  // namespace web_api
