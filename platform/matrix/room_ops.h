#pragma once

#include "platform/matrix/api/rooms.h"
#include "platform/matrix/event.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace matrix {

class Client;

// Room, member, account-data and marker operations of the signed-in account. Each one is the
// server call only: a caller that wants the change shown at once applies a local sync update
// (Client::applyLocalSync). All fail with ClientError::notSignedIn without a session.
namespace room_ops {

[[nodiscard]] QCoro::Task<QString> createRoom(std::shared_ptr<Client> client, api::CreateRoomRequest request);
[[nodiscard]] QCoro::Task<QString> join(std::shared_ptr<Client> client, QString roomIdOrAlias, QStringList via = {});
[[nodiscard]] QCoro::Task<void> leave(std::shared_ptr<Client> client, QString roomId, QString reason = {});
[[nodiscard]] QCoro::Task<void> forget(std::shared_ptr<Client> client, QString roomId);  // also drops it from the store
[[nodiscard]] QCoro::Task<void> invite(std::shared_ptr<Client> client, QString roomId, QString userId);
[[nodiscard]] QCoro::Task<void> kick(std::shared_ptr<Client> client, QString roomId, QString userId,
                                     QString reason = {});
[[nodiscard]] QCoro::Task<void> ban(std::shared_ptr<Client> client, QString roomId, QString userId,
                                    QString reason = {});
[[nodiscard]] QCoro::Task<void> unban(std::shared_ptr<Client> client, QString roomId, QString userId);
[[nodiscard]] QCoro::Task<QStringList> joinedRooms(std::shared_ptr<Client> client);

// m.direct: user id -> room ids, as the client knows it now.
QHash<QString, QStringList> directRooms(const Client& client);
// Adds the room to the user's direct rooms (or removes it), writes m.direct and shows it at
// once. Judged on the client's copy: callers that write m.direct run their writes one after
// another, so that each copy shows the write before it.
[[nodiscard]] QCoro::Task<void> setDirect(std::shared_ptr<Client> client, QString userId, QString roomId, bool direct);

// Redacts an event (not queued: redactions of sent events go straight out).
[[nodiscard]] QCoro::Task<QString> redact(std::shared_ptr<Client> client, QString roomId, QString eventId,
                                          QString reason = {});
[[nodiscard]] QCoro::Task<QString> putState(std::shared_ptr<Client> client, QString roomId, QString type,
                                            QString stateKey, bj::object content);

[[nodiscard]] QCoro::Task<void> setAccountData(std::shared_ptr<Client> client, QString type, bj::object content);
[[nodiscard]] QCoro::Task<void> setRoomAccountData(std::shared_ptr<Client> client, QString roomId, QString type,
                                                   bj::object content);
[[nodiscard]] QCoro::Task<void> setTag(std::shared_ptr<Client> client, QString roomId, QString tag, bj::object content);
[[nodiscard]] QCoro::Task<void> removeTag(std::shared_ptr<Client> client, QString roomId, QString tag);

// The fully-read marker and the receipts in one call.
[[nodiscard]] QCoro::Task<void> setReadMarkers(std::shared_ptr<Client> client, QString roomId,
                                               api::ReadMarkers markers);
[[nodiscard]] QCoro::Task<void> sendReceipt(std::shared_ptr<Client> client, QString roomId, QString eventId,
                                            QString receiptType = QStringLiteral("m.read"), QString threadId = {});
[[nodiscard]] QCoro::Task<void> setTyping(std::shared_ptr<Client> client, QString roomId, bool typing);

}  // namespace room_ops
}  // namespace matrix
