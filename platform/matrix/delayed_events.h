#pragma once

#include "platform/matrix/event.h"

#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace matrix {

class Client;

// One event the server holds back until its delay runs out (org.matrix.msc4140).
struct DelayedEvent {
    QString delayId;
    QString roomId;
    QString type;
    std::optional<QString> stateKey;  // present for a delayed state event
    qint64 delayMs = 0;
    qint64 runningSinceMs = 0;  // when the delay started running, ms since the epoch
    bj::object content;

    qint64 sendAtMs() const { return runningSinceMs + delayMs; }
};

// Reads listed entries in their order; one without delay id, room id or type is skipped.
[[nodiscard]] QList<DelayedEvent> parseDelayedEvents(const bj::array& entries);

// Delayed events of the signed-in account. All fail with ClientError::notSignedIn without a
// session; a delayed message into an encrypted room fails with ClientError::encryptedRoom
// (nothing is ever sent in clear there). Server refusals pass as MatrixError.
namespace delayed_events {

// Sends `type` with `content` after `delay`; answers the delay id. No local echo, no send queue.
[[nodiscard]] QCoro::Task<QString> send(std::shared_ptr<Client> client, QString roomId, QString type,
                                        bj::object content, std::chrono::milliseconds delay, QString txnId = {});
[[nodiscard]] QCoro::Task<QString> putState(std::shared_ptr<Client> client, QString roomId, QString type,
                                            QString stateKey, bj::object content, std::chrono::milliseconds delay);
// Every delayed event of the account, all rooms, in the server's order.
[[nodiscard]] QCoro::Task<QList<DelayedEvent>> list(std::shared_ptr<Client> client);
[[nodiscard]] QCoro::Task<void> cancel(std::shared_ptr<Client> client, QString delayId);
[[nodiscard]] QCoro::Task<void> restart(std::shared_ptr<Client> client,
                                        QString delayId);  // the delay runs again from now
[[nodiscard]] QCoro::Task<void> sendNow(std::shared_ptr<Client> client, QString delayId);

}  // namespace delayed_events
}  // namespace matrix
