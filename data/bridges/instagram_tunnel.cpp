/*
 * Opens byte-stream links through the tunnel's HTTPS API. dialLink POSTs to open with the host and
 * port 443. A 200 answer carrying a 32-character lowercase hex id becomes an HttpTunnelLink. Each
 * link sends chunks with POST id/send?seq=n, advancing seq only on a 204. It reads with GET
 * id/recv?offset=n&wait=20, advancing offset by the bytes received. Both directions retry failures
 * without an answer, 429s and 5xx answers, waiting 1, 2 and then 3 retry steps. Every link shares
 * the client's State, so closing the client cancels running traffic and then waits for the links'
 * close requests to finish.
 */
#include "data/bridges/instagram_tunnel.h"

#include "data/model/deployment.h"
#include "platform/async/promise.h"
#include "platform/async/sleep.h"
#include "platform/json/json.h"

#include <QList>
#include <QUtf8StringView>

using namespace Qt::StringLiterals;

namespace instagram_tunnel {

// A host matches when it equals a listed domain or ends with a dot followed by one.
// "Static.CDNInstagram.com" lowercases to a name ending in ".cdninstagram.com", so it matches.
// "notinstagram.com" ends in "instagram.com", but the character before that is 't', so it does
// not.
bool viaInstagramTunnel(const QString& host) {
    // Instagram, its content servers, and its parent company's social network, static
    // content, two content-delivery and corporate domains.
    static const QString domains[] = {
        u"instagram.com"_s, u"cdninstagram.com"_s, u"facebook.com"_s, u"facebook.net"_s,
        u"fbcdn.net"_s,     u"fbsbx.com"_s,        u"meta.com"_s,
    };
    const QString lower = host.toLower();
    for (const auto& domain : domains) {
        if (lower == domain) return true;
        if (lower.size() > domain.size() && lower.endsWith(domain) && lower[lower.size() - domain.size() - 1] == u'.')
            return true;
    }
    return false;
}

}  // namespace instagram_tunnel

// what_ is built once here, so what() returns a pointer that lives as long as the exception.
TunnelRefused::TunnelRefused(int status, QString error)
    : status_(status), error_(std::move(error)), what_(toString().toUtf8()) {}

QString TunnelRefused::toString() const {
    return u"TunnelRefused(%1, %2)"_s.arg(status_).arg(error_);
}

// Shared by the client, its copies and every link, so links keep the HTTP client and the closed
// flag alive.
struct InstagramTunnelClient::State {
    Read token;
    Read userId;
    QUrl base;
    std::chrono::milliseconds retryStep;
    std::shared_ptr<http::Client> client;
    http::CancelToken traffic;  // open, send and receive; close requests run to their own limit
    bool closed = false;
    int closing = 0;  // close requests under way
    QList<async::Promise<void>> idle;

    // A missing reader, an unset value and an empty string all become nullopt, so no request ever
    // carries an empty bearer token.
    std::optional<QString> readToken() const {
        auto value = token ? token() : std::nullopt;
        if (value && value->isEmpty()) return std::nullopt;
        return value;
    }

    // Trailing slashes on the base path are dropped before the tail is appended. For example
    // "/api/instagram/tunnel/v1/" with tail "id/send" gives "/api/instagram/tunnel/v1/id/send".
    // The query must already be percent-encoded, because StrictMode takes it as given.
    QUrl address(const QString& tail, const QString& query) const {
        QUrl url = base;
        QString path = url.path(QUrl::FullyEncoded);
        while (path.endsWith(u'/')) path.chop(1);
        url.setPath(path + u'/' + tail, QUrl::StrictMode);
        url.setQuery(query.isEmpty() ? QString() : query, QUrl::StrictMode);
        return url;
    }

    // Cancellation is not set here. sends, receives and opens attach traffic themselves, while
    // closeLink's DELETE stays outside it, so cancelling traffic does not cut close requests
    // short.
    http::Request request(QByteArray method, QUrl url, const QString& bearer, std::chrono::milliseconds limit) const {
        http::Request r;
        r.method = std::move(method);
        r.url = std::move(url);
        r.headers.append({QByteArray("Authorization"), "Bearer " + bearer.toUtf8()});
        r.limits.total = limit;
        return r;
    }

    // The list is taken out before resolving, so the member is already empty while waiters resume.
    // Nothing is resolved until the last close request under way has finished.
    void closeDone() {
        if (--closing > 0) return;
        const auto waiting = std::exchange(idle, {});
        for (auto promise : waiting) promise.resolve();
    }
};

namespace {

using State = InstagramTunnelClient::State;

// Status 0 stands for no answer: a timeout or a failure of the HTTP client.
struct Attempt {
    int status = 0;
    QByteArray body;
};

// Turns an HttpError into status 0, so the retry rules treat it like no answer; other exceptions
// propagate.
QCoro::Task<Attempt> attempt(std::shared_ptr<State> state, http::Request request) {
    Attempt outcome;
    try {
        auto sending = state->client->send(std::move(request));
        auto reply = co_await std::move(sending);
        outcome.status = reply.status;
        outcome.body = std::move(reply.body);
    } catch (const http::HttpError&) {
        outcome.status = 0;
    }
    co_return outcome;
}

// For example 0, 429 and 503 are retried, while 404 or 401 end the attempt at once.
bool worthRetrying(int status) {
    return status == 0 || status == 429 || status >= 500;
}

// Exactly 32 characters of 0-9 or a-f; uppercase hex fails. The id goes into URL paths unencoded,
// so this keeps address() from receiving slashes or other reserved characters.
bool isLinkId(const QString& id) {
    if (id.size() != 32) return false;
    for (const QChar c : id)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    return true;
}

// Encodes every reserved character, for example '&' as %26, so the user id cannot add fields to
// the open query.
QString encoded(const QString& s) {
    return QString::fromLatin1(QUrl::toPercentEncoding(s));
}

// Each public method hands shared_from_this() to a static coroutine. The link therefore outlives
// its caller's pointer until the request under way completes, which requires creating it with
// make_shared, as dialLink does.
class HttpTunnelLink : public TunnelLink, public std::enable_shared_from_this<HttpTunnelLink> {
public:
    HttpTunnelLink(std::shared_ptr<State> client, QString id) : client_(std::move(client)), id_(std::move(id)) {}

    QCoro::Task<void> send(QByteArray bytes) override { return sendChunk(shared_from_this(), std::move(bytes)); }
    QCoro::Task<std::optional<QByteArray>> receive() override { return receiveNext(shared_from_this()); }
    QCoro::Task<void> close() override { return closeLink(shared_from_this()); }

private:
    // A closed client closes its links too: nothing may be sent through it any more.
    bool stopped() const { return closed_ || client_->closed; }

    static QCoro::Task<void> sendChunk(std::shared_ptr<HttpTunnelLink> self, QByteArray bytes);
    static QCoro::Task<std::optional<QByteArray>> receiveNext(std::shared_ptr<HttpTunnelLink> self);
    static QCoro::Task<void> closeLink(std::shared_ptr<HttpTunnelLink> self);

    std::shared_ptr<State> client_;
    QString id_;
    // seq_ counts chunks the server accepted and names the next one. offset_ is the total number
    // of bytes received so far.
    qint64 seq_ = 0;
    qint64 offset_ = 0;
    bool closed_ = false;
};

// The token is read once per call. A retry resends the same seq, because seq_ advances only on a
// 204. The fourth failure ends the link: with the default 300 ms step the waits between attempts
// are 300, 600 and 900 ms.
QCoro::Task<void> HttpTunnelLink::sendChunk(std::shared_ptr<HttpTunnelLink> self, QByteArray bytes) {
    if (self->stopped()) throw TunnelClosed();
    const auto token = self->client_->readToken();
    if (!token) throw TunnelClosed();
    const auto& state = self->client_;
    int failed = 0;
    while (true) {
        if (self->stopped()) throw TunnelClosed();
        auto request =
            state->request("POST", state->address(self->id_ + u"/send"_s, u"seq="_s + QString::number(self->seq_)),
                           *token, instagram_tunnel::sendLimit);
        request.headers.append({QByteArray("Content-Type"), QByteArray("application/octet-stream")});
        request.body = bytes;
        request.cancel = state->traffic;
        auto pending = attempt(state, std::move(request));
        const Attempt answer = co_await std::move(pending);
        if (answer.status == 204) {
            self->seq_ += 1;
            co_return;
        }
        if (self->stopped() || !worthRetrying(answer.status)) throw TunnelClosed();
        failed += 1;
        if (failed >= 4) throw TunnelClosed();
        co_await async::sleep(state->retryStep * failed);
    }
}

// A 200 with an empty body or a 204 means the server's wait ended with nothing. The failure count
// resets and the poll is repeated at once. Bytes that arrive after the link stopped are dropped
// without advancing offset_.
QCoro::Task<std::optional<QByteArray>> HttpTunnelLink::receiveNext(std::shared_ptr<HttpTunnelLink> self) {
    const auto token = self->client_->readToken();
    if (!token) co_return std::nullopt;
    const auto& state = self->client_;
    int failed = 0;
    while (true) {
        if (self->stopped()) co_return std::nullopt;
        auto request = state->request(
            "GET",
            state->address(self->id_ + u"/recv"_s, u"offset="_s + QString::number(self->offset_) + u"&wait=20"_s),
            *token, instagram_tunnel::receiveLimit);
        request.cancel = state->traffic;
        auto pending = attempt(state, std::move(request));
        Attempt answer = co_await std::move(pending);
        if (self->stopped()) co_return std::nullopt;
        if (answer.status == 200 && !answer.body.isEmpty()) {
            self->offset_ += answer.body.size();
            co_return std::move(answer.body);
        }
        if (answer.status == 200 || answer.status == 204) {  // nothing within the server's wait
            failed = 0;
            continue;
        }
        if (!worthRetrying(answer.status)) co_return std::nullopt;
        failed += 1;
        if (failed >= 4) co_return std::nullopt;
        co_await async::sleep(state->retryStep * failed);
    }
}

// closed_ is set first, so a second call returns at once and running sends and receives stop at
// their next check. No DELETE is sent without a token or after the client closed. The closing
// count rises before the await so closeClient waits for it, and closeDone runs whatever the answer
// was.
QCoro::Task<void> HttpTunnelLink::closeLink(std::shared_ptr<HttpTunnelLink> self) {
    if (self->closed_) co_return;
    self->closed_ = true;
    const auto& state = self->client_;
    const auto token = state->readToken();
    if (!token || state->closed) co_return;
    state->closing += 1;
    auto request = state->request("DELETE", state->address(self->id_, {}), *token, instagram_tunnel::closeLimit);
    auto pending = attempt(state, std::move(request));
    co_await std::move(pending);  // the answer changes nothing
    state->closeDone();
}

// Refuses with 401 "signed_out" when there is no token or user id, and with status 0 "closed"
// after the client closed. A timeout gives status 0 "timeout", and other HTTP failures give status
// 0 with the failure's detail.
QCoro::Task<std::shared_ptr<TunnelLink>> dialLink(std::shared_ptr<State> state, QString host) {
    const auto token = state->readToken();
    const auto userId = state->userId ? state->userId() : std::nullopt;
    if (!token || !userId) throw TunnelRefused(401, u"signed_out"_s);
    if (state->closed) throw TunnelRefused(0, u"closed"_s);

    auto request = state->request("POST", state->address(u"open"_s, u"user_id="_s + encoded(*userId)), *token,
                                  instagram_tunnel::openLimit);
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    boost::json::object body;
    body["host"] = json::toValue(host);
    // Always 443, whatever port dial() was given.
    body["port"] = 443;
    request.body = json::writeBytes(body);
    request.cancel = state->traffic;

    http::Response reply;
    try {
        auto sending = state->client->send(std::move(request));
        reply = co_await std::move(sending);
    } catch (const http::HttpError& e) {
        if (e.kind() == http::FailureKind::timedOut) throw TunnelRefused(0, u"timeout"_s);
        throw TunnelRefused(0, e.detail());
    }

    // The body is parsed only when it is valid UTF-8 and an object. Otherwise answer stays empty,
    // and the refusal carries an empty error text.
    boost::json::object answer;
    if (QUtf8StringView(reply.body).isValidUtf8())
        if (auto decoded = json::parseObject(reply.body)) answer = std::move(*decoded);
    const auto id = json::readString(answer, "id");
    if (reply.status == 200 && id.ok() && isLinkId(*id.value))
        co_return std::make_shared<HttpTunnelLink>(state, *id.value);
    throw TunnelRefused(reply.status, json::readString(answer, "error").valueOr({}));
}

// Cancelling traffic ends running sends, polls and opens but not close requests. A repeated call
// skips the cancel yet still waits while close requests are under way.
QCoro::Task<void> closeClient(std::shared_ptr<State> state) {
    if (!state->closed) {
        state->closed = true;
        state->traffic.cancel();
    }
    if (state->closing == 0) co_return;
    async::Promise<void> idle;
    state->idle.append(idle);
    co_await idle;
}

}  // namespace

InstagramTunnelClient::InstagramTunnelClient(Read token, Read userId)
    : InstagramTunnelClient(std::move(token), std::move(userId), Setup()) {}

InstagramTunnelClient::InstagramTunnelClient(Read token, Read userId, Setup setup) : state_(std::make_shared<State>()) {
    state_->token = std::move(token);
    state_->userId = std::move(userId);
    QString base = setup.webApiBase ? setup.webApiBase->toString() : deployment::current().webApiBase;
    while (base.endsWith(u'/')) base.chop(1);
    state_->base = QUrl(base + u"/api/instagram/tunnel/v1"_s);
    state_->retryStep = setup.retryStep;
    state_->client = setup.client ? std::move(setup.client) : std::make_shared<http::Client>();
}

// The port is ignored; dialLink always asks for 443.
QCoro::Task<std::shared_ptr<TunnelLink>> InstagramTunnelClient::dial(QString host, int) const {
    return dialLink(state_, std::move(host));
}

QCoro::Task<void> InstagramTunnelClient::close() const {
    return closeClient(state_);
}

const QUrl& InstagramTunnelClient::base() const {
    return state_->base;
}
