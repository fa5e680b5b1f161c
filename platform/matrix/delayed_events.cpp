/*
 * Turns the server's listing of delayed events into DelayedEvent values and wraps the api requests
 * for delayed events. Every operation first requires a client with an access token and uses its
 * transport. send also refuses rooms the client knows to be encrypted, and it makes a transaction
 * id when none is given. cancel, restart and sendNow make the same update request and differ only
 * in the action string.
 */
#include "platform/matrix/delayed_events.h"

#include "platform/json/json.h"
#include "platform/matrix/api/delayed_events.h"
#include "platform/matrix/client.h"
#include "platform/matrix/matrix_error.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace matrix {

QList<DelayedEvent> parseDelayedEvents(const bj::array& entries) {
    QList<DelayedEvent> out;
    for (const auto& value : entries) {
        const auto* o = value.if_object();
        if (!o) continue;
        DelayedEvent e;
        e.delayId = json::readString(*o, "delay_id").valueOr({});
        e.roomId = json::readString(*o, "room_id").valueOr({});
        e.type = json::readString(*o, "type").valueOr({});
        // Entries missing any of the three ids are dropped. A present but empty state_key still
        // sets stateKey, which keeps a delayed state event with an empty key apart from a message.
        if (e.delayId.isEmpty() || e.roomId.isEmpty() || e.type.isEmpty()) continue;
        if (auto key = json::readString(*o, "state_key").value) e.stateKey = *key;
        // A missing delay or running_since reads as 0, so sendAtMs() then adds only what is
        // present.
        e.delayMs = json::readInt(*o, "delay").valueOr(0);
        e.runningSinceMs = json::readInt(*o, "running_since").valueOr(0);
        if (const auto* content = json::readObject(*o, "content")) e.content = *content;
        out.append(std::move(e));
    }
    return out;
}

namespace delayed_events {
namespace {

// The reference points into the client. The coroutines below keep the client alive through their
// shared_ptr parameter.
const api::Transport& signedIn(const std::shared_ptr<Client>& client) {
    if (!client || !client->isSignedIn()) throw ClientError(ClientError::Kind::notSignedIn, u"not signed in"_s);
    return client->transport();
}

// Only a room the client already knows and sees as encrypted is refused. An unknown room id goes
// on to the server.
void refuseEncrypted(const Client& client, const QString& roomId) {
    const auto room = client.room(roomId);
    if (room && room->isEncrypted())
        throw ClientError(ClientError::Kind::encryptedRoom,
                          u"delayed messages into encrypted rooms are not supported"_s);
}

// Id128 gives the UUID as 32 hex digits with no braces or dashes, prefixed here with "d".
QString newTransactionId() {
    return u"d"_s + QUuid::createUuid().toString(QUuid::Id128);
}

const QString cancelAction = QStringLiteral("cancel");
const QString restartAction = QStringLiteral("restart");
const QString sendAction = QStringLiteral("send");

}  // namespace

QCoro::Task<QString> send(std::shared_ptr<Client> client, QString roomId, QString type, bj::object content,
                          std::chrono::milliseconds delay, QString txnId) {
    const auto& t = signedIn(client);
    refuseEncrypted(*client, roomId);
    if (txnId.isEmpty()) txnId = newTransactionId();
    co_return co_await api::sendDelayed(t, roomId, type, txnId, std::move(content), delay);
}

// There is no encryption check and no transaction id here. The state key picks which state entry
// is replaced when the delay runs out.
QCoro::Task<QString> putState(std::shared_ptr<Client> client, QString roomId, QString type, QString stateKey,
                              bj::object content, std::chrono::milliseconds delay) {
    const auto& t = signedIn(client);
    co_return co_await api::putStateDelayed(t, roomId, type, stateKey, std::move(content), delay);
}

QCoro::Task<QList<DelayedEvent>> list(std::shared_ptr<Client> client) {
    const auto& t = signedIn(client);
    auto entries = co_await api::listDelayed(t);
    co_return parseDelayedEvents(entries);
}

QCoro::Task<void> cancel(std::shared_ptr<Client> client, QString delayId) {
    // The three updates below differ only in the action string sent with the delay id.
    co_await api::updateDelayed(signedIn(client), delayId, cancelAction);
}
QCoro::Task<void> restart(std::shared_ptr<Client> client, QString delayId) {
    co_await api::updateDelayed(signedIn(client), delayId, restartAction);
}
QCoro::Task<void> sendNow(std::shared_ptr<Client> client, QString delayId) {
    co_await api::updateDelayed(signedIn(client), delayId, sendAction);
}

}  // namespace delayed_events
}  // namespace matrix
