/*
 * Shared pieces of the bridge provisioning clients: base address building, ordered refusal rules,
 * and two POST calls. The Rule factories only fill fields. fits checks a status list, then a
 * status range, then an errcode or error text, and kindOf returns the kind of the first rule that
 * fits. doublePuppet and post let BridgeHttp send and turn a BridgeRefused into the caller's
 * ChatException.
 */
#include "data/bridges/bridge_clients.h"

#include "data/model/deployment.h"

using namespace Qt::StringLiterals;

namespace bridge_clients {

// Trailing slashes are chopped before the bridge path is appended, so a base path "/web/" plus
// "/api/x" gives "/web/api/x". Any query or fragment of the base is dropped.
QUrl baseOf(const std::optional<QUrl>& webApiBase, const QString& bridgePath) {
    QUrl url = webApiBase ? *webApiBase : QUrl(deployment::current().webApiBase);
    QString path = url.path();
    while (path.endsWith(u'/')) path.chop(1);
    url.setPath(path + bridgePath);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

Rule Rule::status(QList<int> statuses, ChatError kind) {
    Rule rule;
    rule.statuses = std::move(statuses);
    rule.kind = kind;
    return rule;
}

Rule Rule::statusAndErrcode(QList<int> statuses, QStringList codes, ChatError kind) {
    Rule rule = status(std::move(statuses), kind);
    rule.look = Look::errcode;
    rule.codes = std::move(codes);
    return rule;
}

// Error texts are stored in codes too; the look value decides whether fits compares codes with the
// errcode or with the error text.
Rule Rule::statusAndErrorText(QList<int> statuses, QStringList texts, ChatError kind) {
    Rule rule = status(std::move(statuses), kind);
    rule.look = Look::errorText;
    rule.codes = std::move(texts);
    return rule;
}

// An empty status list lets any status fit.
Rule Rule::errcode(QStringList codes, ChatError kind) {
    return statusAndErrcode({}, std::move(codes), kind);
}

// Narrows the default 0–999 range to 0–499; from500 narrows it to 500–999.
Rule Rule::below500(ChatError kind) {
    Rule rule = any(kind);
    rule.to = 499;
    return rule;
}

Rule Rule::from500(ChatError kind) {
    Rule rule = any(kind);
    rule.from = 500;
    return rule;
}

Rule Rule::any(ChatError kind) {
    return status({}, kind);
}

namespace {

// For example, a below500 rule against status 503 fails the range check, whatever its look.
bool fits(const Rule& rule, const BridgeRefused& refused) {
    const int status = refused.status();
    if (!rule.statuses.isEmpty() && !rule.statuses.contains(status)) return false;
    if (status < rule.from || status > rule.to) return false;
    switch (rule.look) {
    case Look::any: return true;
    case Look::errcode: return rule.codes.contains(refused.errcode());
    case Look::errorText: return rule.codes.contains(refused.error());
    }
    return false;
}

}  // namespace

// Order decides the result: an any rule placed first would hide every later line.
ChatError kindOf(std::span<const Rule> rules, const BridgeRefused& refused) {
    for (const auto& rule : rules)
        if (fits(rule, refused)) return rule.kind;
    return ChatError::unknown;
}

QString refusalMessage(const QString& name, const BridgeRefused& refused) {
    return name + u": HTTP "_s + QString::number(refused.status()) + u' ' + refused.errcode();
}

namespace {
const QStringList doublePuppetPath{QStringLiteral("ravlen"), QStringLiteral("double_puppet")};
const QString badLoginToken = QStringLiteral("RAVLEN.BAD_LOGIN_TOKEN");
}  // namespace

// The bad-token errcode is checked before the client's map, so it always surfaces as
// BridgeBadLoginToken. The body is built before the try.
QCoro::Task<void> doublePuppet(const BridgeHttp& http, QString loginToken, RefusalMap map) {
    auto body = bodyWith("login_token", loginToken);
    try {
        co_await http.send(QByteArray("POST"), doublePuppetPath, std::move(body));
    } catch (const BridgeRefused& refused) {
        if (refused.errcode() == badLoginToken) throw BridgeBadLoginToken();
        throw map(refused);
    }
}

// The answer's value is discarded; only a refusal changes the outcome.
QCoro::Task<void> post(const BridgeHttp& http, QStringList segments, boost::json::value body, RefusalMap map) {
    try {
        co_await http.send(QByteArray("POST"), std::move(segments), std::move(body));
    } catch (const BridgeRefused& refused) {
        throw map(refused);
    }
}

}  // namespace bridge_clients
