#pragma once

#include "platform/json/json.h"

// What the WhatsApp and Instagram provisioning clients share: where they talk to,
// their whole-call limit, and the ordered rules that turn a bridge's refusal into
// a failure kind.

#include "data/bridges/bridge_http.h"
#include "data/model/chat_error.h"
#include "platform/http/http_client.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <span>

namespace bridge_clients {

// Sending a request and reading its whole answer, together.
inline constexpr std::chrono::milliseconds callLimit = std::chrono::seconds(75);

struct Setup {
    std::optional<QUrl> webApiBase;  // none: the deployment's web API base
    std::chrono::milliseconds timeout = callLimit;
    std::shared_ptr<http::Client> client;  // none: a client of the process's connection factory
};

// The web API base with the bridge's own path after it ("/api/whatsapp/v3").
QUrl baseOf(const std::optional<QUrl>& webApiBase, const QString& bridgePath);

// One line of a refusal table. A line matches when the status fits and, unless
// `look` is any, the errcode or the error text is one of `codes`.
enum class Look { any, errcode, errorText };

struct Rule {
    QList<int> statuses;  // empty: any status
    int from = 0;         // lowest status that fits
    int to = 999;         // highest status that fits
    Look look = Look::any;
    QStringList codes;
    ChatError kind = ChatError::unknown;

    static Rule status(QList<int> statuses, ChatError kind);
    static Rule statusAndErrcode(QList<int> statuses, QStringList codes, ChatError kind);
    static Rule statusAndErrorText(QList<int> statuses, QStringList texts, ChatError kind);
    static Rule errcode(QStringList codes, ChatError kind);
    static Rule below500(ChatError kind);
    static Rule from500(ChatError kind);
    static Rule any(ChatError kind);
};

// The kind of the first matching line; unknown when no line matches.
ChatError kindOf(std::span<const Rule> rules, const BridgeRefused& refused);

// "<name>: HTTP <status> <errcode>" (the errcode may be empty, leaving a final blank).
QString refusalMessage(const QString& name, const BridgeRefused& refused);

using RefusalMap = ChatException (*)(const BridgeRefused&);

// Hands the bridge the login token for double puppeting; a refused token is
// BridgeBadLoginToken, any other refusal goes through the client's own map.
[[nodiscard]] QCoro::Task<void> doublePuppet(const BridgeHttp& http, QString loginToken, RefusalMap map);
// A POST whose answer is not read; a refusal goes through the client's map.
[[nodiscard]] QCoro::Task<void> post(const BridgeHttp& http, QStringList segments, boost::json::value body,
                                     RefusalMap map);

// Requests are built outside the coroutines: GCC 12 mishandles some temporaries inside
// coroutine frames.
template <typename... Segments>
QStringList path(const Segments&... segments) {
    QStringList list;
    (list.append(segments), ...);
    return list;
}
inline boost::json::value emptyBody() {
    return boost::json::object();
}
inline boost::json::value bodyWith(const char* key, const QString& value) {
    boost::json::object o;
    o[key] = json::toValue(value);
    return o;
}
inline BridgeHttp::QueryItems queryWith(const QString& key, const QString& value) {
    return {{key, value}};
}

}  // namespace bridge_clients
