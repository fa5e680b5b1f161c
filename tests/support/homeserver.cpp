/*
 * Drives a test homeserver configured through environment variables. It registers throwaway users
 * through the admin registration endpoint, signs JWT login tokens locally, and looks up bridge
 * tokens in a JSON object held as text. Each remote step goes through call, which sends JSON over
 * HTTP and throws on any non-200 status or on a body that is not a JSON object. A failed setup
 * therefore fails the test instead of handing back partial data.
 */
#include "tests/support/homeserver.h"

#include "platform/http/http_client.h"
#include "platform/json/json.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QUuid>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace testsupport {
namespace {

// Base64url without padding, the form in which JWT segments are written.
QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QCoro::Task<boost::json::object> call(QByteArray method, QUrl url, std::optional<boost::json::value> body) {
    http::Request request;
    request.method = method;
    request.url = url;
    // Each request is bounded to 30 seconds in total, so a stuck server fails the test instead of
    // hanging it.
    request.limits.total = std::chrono::seconds(30);
    if (body) {
        request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
        request.body = json::writeBytes(*body);
    }
    const auto response = co_await http::Client().send(request);
    auto parsed = json::parseObject(response.body);
    if (response.status != 200 || !parsed)
        throw std::runtime_error("homeserver: " + url.path().toStdString() + " answered " +
                                 std::to_string(response.status) + " " + response.body.toStdString());
    co_return std::move(*parsed);
}

}  // namespace

std::optional<Homeserver> Homeserver::fromEnvironment() {
    const QString url = qEnvironmentVariable("RAVLEN_HOMESERVER_URL");
    // An unset or empty URL means no server. The other variables are taken as given and are empty
    // when unset.
    if (url.isEmpty()) return std::nullopt;
    Homeserver h;
    h.url_ = QUrl(url);
    h.serverName_ = qEnvironmentVariable("RAVLEN_HOMESERVER_NAME");
    h.sharedSecret_ = qEnvironmentVariable("RAVLEN_HOMESERVER_SHARED_SECRET");
    h.jwtSecret_ = qEnvironmentVariable("RAVLEN_HOMESERVER_JWT_SECRET");
    h.bridgeTokens_ = qEnvironmentVariable("RAVLEN_HOMESERVER_AS_TOKENS");
    return h;
}

QCoro::Task<TestUser> Homeserver::registerUser(QString localpartPrefix, bool admin) const {
    // Appends the first 12 hex digits of a fresh UUID, e.g. prefix alice gives alice-3f2a9c01b4e7,
    // so users from repeated runs do not collide on a name.
    const QString localpart = localpartPrefix + u'-' + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString password = QUuid::createUuid().toString(QUuid::Id128);
    QUrl endpoint = url_;
    endpoint.setPath(u"/_synapse/admin/v1/register"_s);
    // The GET answers with a nonce that the POST must echo and include in the MAC. A missing nonce
    // is read as empty.
    const auto nonceAnswer = co_await call("GET", endpoint, std::nullopt);
    const QString nonce = json::readString(nonceAnswer, "nonce").valueOr({});

    // HMAC-SHA1 over nonce, username, password and admin flag in this order, each separated by a
    // NUL byte. Changing the order or the separators changes the MAC.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha1, sharedSecret_.toUtf8());
    mac.addData(nonce.toUtf8() + '\0' + localpart.toUtf8() + '\0' + password.toUtf8() + '\0' +
                (admin ? "admin" : "notadmin"));
    const boost::json::value body{
        {"nonce", json::toValue(nonce)},
        {"username", json::toValue(localpart)},
        {"password", json::toValue(password)},
        {"admin", admin},
        {"mac", json::toValue(QString::fromLatin1(mac.result().toHex()))},
    };
    const auto answer = co_await call("POST", endpoint, body);
    // Fields missing from the answer become empty strings. The generated password is returned so a
    // test can log in with it.
    co_return TestUser{json::readString(answer, "user_id").valueOr({}),
                       json::readString(answer, "access_token").valueOr({}),
                       json::readString(answer, "device_id").valueOr({}), password};
}

QString Homeserver::jwtFor(const QString& localpart, qint64 validSeconds) const {
    // Header and payload are each base64url-encoded compact JSON joined by a dot. The signature is
    // HMAC-SHA256 over exactly that joined text and is appended after a second dot. With
    // validSeconds 300, exp is iat plus 300.
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray payload =
        base64Url(QJsonDocument(QJsonObject{{u"sub"_s, localpart}, {u"iat"_s, now}, {u"exp"_s, now + validSeconds}})
                      .toJson(QJsonDocument::Compact));
    const QByteArray signingInput = header + '.' + payload;
    const QByteArray signature =
        QMessageAuthenticationCode::hash(signingInput, jwtSecret_.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(signingInput + '.' + base64Url(signature));
}

QString Homeserver::bridgeToken(const QString& bridge) const {
    // Text that does not parse and a bridge missing from the object both give an empty string.
    const auto tokens = json::parseObject(bridgeTokens_);
    return tokens ? json::readString(*tokens, bridge.toStdString()).valueOr({}) : QString();
}

}  // namespace testsupport
