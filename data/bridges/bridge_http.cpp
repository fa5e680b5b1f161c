/*
 * Implements the one authenticated JSON caller of a bridge. send builds the address, sets the
 * bearer and Accept headers, sends through the HTTP client with a whole-call limit, and either
 * returns the decoded 200 answer or throws. A non-200 answer becomes BridgeRefused, and transport
 * failures become ChatException. whoami builds on send, treats an unknown user as not connected,
 * and turns the answer's logins into a BridgeStatus through login. close sets a flag that send
 * checks before it builds a request.
 */
#include "data/bridges/bridge_http.h"

#include "platform/json/json.h"

#include <QUrlQuery>
#include <QtDebug>

using namespace Qt::StringLiterals;

// what_ is built once here, so what() returns a pointer that lives as long as the exception.
BridgeRefused::BridgeRefused(int status, QString errcode, QString error, boost::json::object body)
    : status_(status), errcode_(std::move(errcode)), error_(std::move(error)), body_(std::move(body)),
      what_(toString().toUtf8()) {}

QString BridgeRefused::toString() const {
    // The second arg fills %2 and %3 together with errcode_ and error_.
    return u"BridgeRefused(%1, %2, %3)"_s.arg(status_).arg(errcode_, error_);
}

// A null client is replaced by a default one.
BridgeHttp::BridgeHttp(Config config, std::shared_ptr<http::Client> client)
    : config_(std::move(config)), client_(client ? std::move(client) : std::make_shared<http::Client>()) {}

// The base path is read encoded so its escapes survive. Each segment is encoded whole, so "a/b"
// becomes "a%2Fb". A user_id in query overrides the argument (the last one wins) and always goes
// first: with query {x=1, user_id=@u}, the result is "user_id=%40u&x=1".
QUrl BridgeHttp::address(const QStringList& segments, const QString& userId, const QueryItems& query) const {
    QUrl url = config_.base;
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/')) path.chop(1);
    for (const auto& segment : segments)
        path += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(segment));  // a "/" stays inside its segment
    url.setPath(path, QUrl::StrictMode);

    QString givenUser = userId;
    QueryItems rest;
    for (const auto& [key, value] : query) {
        if (key == u"user_id") givenUser = value;
        else rest.append({key, value});
    }
    const auto encode = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    QString text = u"user_id="_s + encode(givenUser);
    for (const auto& [key, value] : rest) text += u'&' + encode(key) + u'=' + encode(value);
    url.setQuery(text, QUrl::StrictMode);
    return url;
}

QCoro::Task<boost::json::value> BridgeHttp::send(QByteArray method, QStringList segments,
                                                 std::optional<boost::json::value> body, http::Headers headers,
                                                 QueryItems query) const {
    // Both are read on every call, so a replaced token takes effect on the next request. A missing
    // or empty token, or a missing user id, is signInRejected, and this check comes before the
    // closed one.
    const auto token = config_.token ? config_.token() : std::nullopt;
    const auto userId = config_.userId ? config_.userId() : std::nullopt;
    if (!token || token->isEmpty() || !userId) throw ChatException(ChatError::signInRejected);
    if (closed_) throw ChatException(ChatError::network, config_.name + u": closed"_s);

    http::Request request;
    request.method = method;
    request.url = address(segments, *userId, query);
    // Caller headers named Authorization or Accept are dropped in any letter case, so the computed
    // ones below are never duplicated.
    for (const auto& header : headers) {
        const bool replaced = header.first.compare("authorization", Qt::CaseInsensitive) == 0 ||
                              header.first.compare("accept", Qt::CaseInsensitive) == 0;
        if (!replaced) request.headers.append(header);
    }
    request.headers.append({QByteArray("Authorization"), QByteArray("Bearer " + token->toUtf8())});
    request.headers.append({QByteArray("Accept"), QByteArray("application/json")});
    if (body) {
        request.headers.append({QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")});
        request.body = json::writeBytes(*body);
    }
    request.limits.total = config_.timeout;

    http::Response response;
    try {
        response = co_await client_->send(std::move(request));
    } catch (const http::HttpError& e) {
        if (e.kind() == http::FailureKind::timedOut)
            throw ChatException(config_.unavailable, config_.name + u": timeout"_s);
        throw ChatException(ChatError::network, config_.name + u": "_s + e.detail());
    }

    // Malformed UTF-8 counts as undecodable, like malformed JSON.
    std::optional<boost::json::value> decoded;
    // An empty or non-UTF-8 body leaves decoded empty.
    if (!response.body.isEmpty() && QUtf8StringView(response.body).isValidUtf8()) decoded = json::parse(response.body);

    // Only 200 counts as success: a 201 or 204 still throws BridgeRefused, and a 200 without
    // decodable JSON is unknown.
    if (response.status == 200) {
        if (!decoded) throw ChatException(ChatError::unknown, config_.name + u": not JSON"_s);
        co_return std::move(*decoded);
    }
    // An undecodable or non-object body gives an empty object, so errcode and error come out as
    // empty strings.
    boost::json::object answer;
    if (decoded && decoded->is_object()) answer = decoded->as_object();
    throw BridgeRefused(response.status, json::readString(answer, "errcode").valueOr({}),
                        json::readString(answer, "error").valueOr({}), answer);
}

const boost::json::object& BridgeHttp::object(const boost::json::value& value) const {
    if (const auto* o = value.if_object()) return *o;
    throw ChatException(ChatError::unknown, config_.name + u": not an object"_s);
}

std::optional<BridgeLogin> BridgeHttp::login(const boost::json::object& entry) {
    const auto id = json::readString(entry, "id");
    if (!id.ok() || id.value->isEmpty()) return std::nullopt;
    static const boost::json::object empty;
    const auto* profileMember = json::readObject(entry, "profile");
    const auto* stateMember = json::readObject(entry, "state");
    const auto& profile = profileMember ? *profileMember : empty;
    const auto& state = stateMember ? *stateMember : empty;

    BridgeLogin login;
    login.id = *id.value;
    if (auto name = json::readString(profile, "name"); name.ok() && !name.value->isEmpty()) login.name = *name.value;
    else login.name = json::readString(entry, "name").valueOr({});
    login.phone = json::readString(profile, "phone").valueOr({});
    login.username = json::readString(profile, "username").valueOr({});
    if (auto avatar = json::readString(profile, "avatar"); avatar.ok() && avatar.value->startsWith(u"mxc://"_s))
        login.avatar = avatar.value;
    // The state's own event wins; the login's counts only when the state has none.
    std::optional<QString> stateEvent;
    // When the state has the key, the entry's state_event is never consulted, even if the state's
    // value does not read as a string.
    if (state.contains("state_event")) stateEvent = json::readString(state, "state_event").value;
    else stateEvent = json::readString(entry, "state_event").value;
    login.state = bridges::bridgeLoginState(stateEvent, json::readString(state, "error").value);
    return login;
}

namespace {

// Kept out of the coroutine below: GCC 12 mishandles some literals inside coroutine frames.
void noteOtherBot(const Bridge& row, const QString& named) {
    qInfo().noquote() << row.title + u" bridge names its bot "_s + named + u", the app trusts "_s + row.botUser +
                             u" only"_s;
}

// Non-object items are skipped, but entries whose login is nullopt are still passed on. connected
// is always true here, and doublePuppet is true only for a boolean true.
BridgeStatus statusOf(const boost::json::object& o) {
    QList<std::optional<BridgeLogin>> logins;
    if (const auto* list = json::readArray(o, "logins"))
        for (const auto& item : *list)
            if (const auto* entry = item.if_object()) logins.append(BridgeHttp::login(*entry));
    auto ordered = bridges::orderedLogins(logins);
    BridgeStatus status;
    status.connected = true;
    status.doublePuppet = json::readBool(o, "ravlen_double_puppet").value == true;
    status.primary = std::move(ordered.first);
    status.others = std::move(ordered.second);
    return status;
}

const QStringList whoamiPath{QStringLiteral("whoami")};

}  // namespace

QCoro::Task<BridgeStatus> BridgeHttp::whoami(ChatNetwork network,
                                             std::function<ChatException(const BridgeRefused&)> mapRefusal) const {
    boost::json::value answer;
    try {
        answer = co_await send(QByteArray("GET"), whoamiPath);
    } catch (const BridgeRefused& refused) {
        // A 404, or a 403 with M_FORBIDDEN, means not connected; every other refusal goes through
        // mapRefusal.
        if (refused.status() == 404 || (refused.status() == 403 && refused.errcode() == u"M_FORBIDDEN"))
            co_return BridgeStatus::notConnected();
        throw mapRefusal(refused);
    }
    const auto& o = object(answer);
    const Bridge* row = bridges::bridgeOf(network);
    // A differing bot name is only logged; without a bridge row for the network there is no check.
    if (const auto bot = json::readString(o, "bridge_bot"); bot.ok() && row && *bot.value != row->botUser)
        noteOtherBot(*row, *bot.value);
    co_return statusOf(o);
}

// Only sets the flag: a request already awaiting its answer carries on.
void BridgeHttp::close() {
    closed_ = true;
}
