#pragma once

#include "platform/matrix/event.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace matrix {

class Client;

struct Device {
    QString deviceId;
    QString displayName;  // "" when the server gives none
    QString lastSeenIp;
    std::optional<qint64> lastSeenTs;  // ms since the epoch
};
// Entries without a device id are skipped; the server's order is kept.
[[nodiscard]] QList<Device> parseDevices(const bj::array& devices);

// The server asking for interactive authentication before it deletes.
struct AuthChallenge {
    QList<QStringList> flows;  // each flow: its stages in order
    QStringList completed;
    QString session;
    bj::object params;
    QString errcode;  // set when the last try was refused
    QString error;
};
[[nodiscard]] AuthChallenge parseAuthChallenge(const bj::object& body);

// Gives the "auth" object for the next stage, or none when it cannot answer the challenge.
// The session is added when the step leaves it out.
using AuthStep = std::function<std::optional<bj::object>(const AuthChallenge&)>;
// Answers m.login.password with the user's password when a flow offers that stage.
AuthStep passwordAuth(QString userId, QString password);

// Devices of the signed-in account; ClientError::notSignedIn without a session.
namespace devices {

[[nodiscard]] QCoro::Task<QList<Device>> list(std::shared_ptr<Client> client);
[[nodiscard]] QCoro::Task<void> rename(std::shared_ptr<Client> client, QString deviceId, QString displayName);
// Deletes a device, answering the server's authentication with `auth` as often as it asks
// (a few rounds at most). A refused stage passes as MatrixError (401, its errcode); a
// challenge `auth` cannot answer fails with ClientError::cancelled. Nothing secret is logged.
[[nodiscard]] QCoro::Task<void> remove(std::shared_ptr<Client> client, QString deviceId, AuthStep auth);

}  // namespace devices
}  // namespace matrix
