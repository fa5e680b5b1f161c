#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <qcoro/qcorotask.h>

namespace matrix {

class Client;

// An HTTP pusher: the homeserver posts to `url` (a push gateway's /_matrix/push/v1/notify) for
// every notifying event of the account.
struct HttpPusher {
    QString appId;
    QString pushkey;
    QString appDisplayName;
    QString deviceDisplayName;
    QString lang;         // of the notification texts, "en"
    QUrl url;             // http or https, with a host
    QString format;       // "event_id_only", or "" for the full event
    QString profileTag;   // "" sends none
    bool append = false;  // keep pushers of other users with the same pushkey
    bool operator==(const HttpPusher&) const = default;
};

namespace pushers {

// POST /pushers/set. An empty app id or pushkey, or a URL that is not http(s) with a host,
// throws std::invalid_argument before anything is sent.
[[nodiscard]] QCoro::Task<void> setHttpPusher(std::shared_ptr<Client> client, HttpPusher pusher);
// The same route with kind null: the server forgets the pusher of that app and key.
[[nodiscard]] QCoro::Task<void> deletePusher(std::shared_ptr<Client> client, QString appId, QString pushkey);
// The account's HTTP pushers as the server lists them (others are left out).
[[nodiscard]] QCoro::Task<QList<HttpPusher>> httpPushers(std::shared_ptr<Client> client);

}  // namespace pushers
}  // namespace matrix
