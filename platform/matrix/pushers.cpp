/*
 * Builds and checks the JSON bodies of the homeserver's pusher routes, and reads the server's
 * pusher list back into HttpPusher values. Setting and deleting share one route and differ in
 * "kind": "http" for a set, null for a delete. The public functions are not coroutines, so the
 * sign-in check and the body checks run at the call itself. Their exceptions therefore reach the
 * caller directly, not through the returned task.
 */
#include "platform/matrix/pushers.h"

#include "platform/json/json.h"
#include "platform/matrix/api/push.h"
#include "platform/matrix/client.h"
#include "platform/matrix/matrix_error.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace matrix::pushers {
namespace {

api::Transport signedIn(const std::shared_ptr<Client>& client) {
    // A missing client and a signed-out one fail the same way, before any request is built.
    if (!client || !client->isSignedIn()) throw ClientError(ClientError::Kind::notSignedIn, u"not signed in"_s);
    return client->transport();
}

void checkKeys(const QString& appId, const QString& pushkey) {
    if (appId.isEmpty()) throw std::invalid_argument("a pusher needs an app id");
    if (pushkey.isEmpty()) throw std::invalid_argument("a pusher needs a pushkey");
}

bj::object pusherBody(const HttpPusher& p) {
    checkKeys(p.appId, p.pushkey);
    // The scheme is compared lowercased, so "HTTPS" passes. A valid URL with an empty host, such
    // as a file-style URL, is refused.
    const QString scheme = p.url.scheme().toLower();
    if (!p.url.isValid() || (scheme != u"http" && scheme != u"https") || p.url.host().isEmpty())
        throw std::invalid_argument("a pusher's gateway URL must be http or https with a host");
    // The URL is sent fully encoded. "format" and "profile_tag" are left out when empty rather
    // than sent as "".
    bj::object data{{"url", json::toValue(p.url.toString(QUrl::FullyEncoded))}};
    if (!p.format.isEmpty()) data["format"] = json::toValue(p.format);
    bj::object body{{"app_id", json::toValue(p.appId)},
                    {"pushkey", json::toValue(p.pushkey)},
                    {"app_display_name", json::toValue(p.appDisplayName)},
                    {"device_display_name", json::toValue(p.deviceDisplayName)},
                    {"kind", "http"},
                    {"lang", json::toValue(p.lang)},
                    {"data", std::move(data)},
                    {"append", p.append}};
    if (!p.profileTag.isEmpty()) body["profile_tag"] = json::toValue(p.profileTag);
    return body;
}

bj::object deletionBody(const QString& appId, const QString& pushkey) {
    checkKeys(appId, pushkey);
    // A null kind asks the server to remove the pusher with this app id and pushkey. Both must be
    // non-empty, as for a set.
    return {{"app_id", json::toValue(appId)}, {"pushkey", json::toValue(pushkey)}, {"kind", nullptr}};
}

QList<HttpPusher> readPushers(const bj::array& list) {
    QList<HttpPusher> out;
    for (const auto& v : list) {
        const auto* o = v.if_object();
        // Entries that are not objects are dropped, and so are entries whose kind is not "http",
        // including those with no kind at all.
        if (!o || json::readString(*o, "kind").valueOr(QString()) != u"http") continue;
        HttpPusher p;
        p.appId = json::readString(*o, "app_id").valueOr(QString());
        p.pushkey = json::readString(*o, "pushkey").valueOr(QString());
        p.appDisplayName = json::readString(*o, "app_display_name").valueOr(QString());
        p.deviceDisplayName = json::readString(*o, "device_display_name").valueOr(QString());
        p.lang = json::readString(*o, "lang").valueOr(QString());
        p.profileTag = json::readString(*o, "profile_tag").valueOr(QString());
        // Missing string fields stay "". Without a "data" object the URL stays empty. "append" is
        // not read from the listing and stays false.
        if (const auto* data = json::readObject(*o, "data")) {
            p.url = QUrl(json::readString(*data, "url").valueOr(QString()));
            p.format = json::readString(*data, "format").valueOr(QString());
        }
        out.append(std::move(p));
    }
    return out;
}

// The transport is taken by value, so the coroutine frame keeps its own copy across the await.
QCoro::Task<QList<HttpPusher>> listOf(api::Transport t) {
    const bj::array list = co_await api::getPushers(t);
    co_return readPushers(list);
}

}  // namespace

QCoro::Task<void> setHttpPusher(std::shared_ptr<Client> client, HttpPusher pusher) {
    auto t = signedIn(client);
    return api::setPusher(t, pusherBody(pusher));
}

QCoro::Task<void> deletePusher(std::shared_ptr<Client> client, QString appId, QString pushkey) {
    auto t = signedIn(client);
    return api::setPusher(t, deletionBody(appId, pushkey));
}

QCoro::Task<QList<HttpPusher>> httpPushers(std::shared_ptr<Client> client) {
    return listOf(signedIn(client));
}

}  // namespace matrix::pushers
