/*
 * Offers the room and account operations of a signed-in client as coroutines, most of them a
 * single request through the client's transport. Each one checks sign-in first; because these are
 * coroutines, that failure shows only when the returned task is awaited. Two operations also
 * change what the client holds. forget drops the room from the store and the room list through the
 * client's apply chain. setDirect rewrites m.direct from the held account data, sends it, then
 * feeds it back as a local sync, so the held copy changes without waiting for the server.
 */
#include "platform/matrix/room_ops.h"

#include "platform/json/json.h"
#include "platform/matrix/api/account_data.h"
#include "platform/matrix/client.h"
#include "platform/matrix/client_impl.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/store.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace matrix::room_ops {
namespace {

// Every operation needs the account: the transport carries its token.
const api::Transport& signedIn(const std::shared_ptr<Client>& client) {
    // The returned reference points into the client. Callers keep the client alive by holding its
    // shared_ptr in their frame.
    if (!client || !client->isSignedIn()) throw ClientError(ClientError::Kind::notSignedIn, u"not signed in"_s);
    return client->transport();
}

QString newTransactionId() {
    // The id is "r" plus the UUID as 32 hex digits without braces or hyphens, so each call gets a
    // new one.
    return u"r"_s + QUuid::createUuid().toString(QUuid::Id128);
}

// Kept out of the coroutines below: GCC 12 mishandles literals inside coroutine bodies.
const QString directType = QStringLiteral("m.direct");

// m.direct as the client holds it, read leniently: anything that is not a list of room ids is skipped.
QHash<QString, QStringList> readDirect(const AccountDataPtr& data) {
    QHash<QString, QStringList> out;
    // A missing m.direct gives an empty map.
    if (!data) return out;
    for (const auto& [user, rooms] : data->content) {
        const auto* list = rooms.if_array();
        // A user whose value is not a list is dropped entirely. Non-string entries inside a list
        // are dropped one by one. A user with an empty list is kept with no rooms.
        if (!list) continue;
        QStringList ids;
        for (const auto& id : *list)
            if (const auto* s = id.if_string()) ids.append(json::toQString(*s));
        out.insert(json::toQString(user), ids);
    }
    return out;
}

bj::object writeDirect(const QHash<QString, QStringList>& direct) {
    bj::object o;
    QStringList users = direct.keys();
    // Users are written in sorted order, so the same map always gives the same JSON. The rooms of
    // each user keep their order.
    users.sort();
    for (const auto& user : users) {
        bj::array ids;
        for (const auto& id : direct.value(user)) ids.push_back(json::toValue(id));
        o[json::fromQString(user)] = std::move(ids);
    }
    return o;
}

// In the apply chain: a sync applying meanwhile would otherwise write the forgotten room back
// from the rooms it started with.
QCoro::Task<void> dropRoom(std::shared_ptr<Client> client, QString roomId) {
    auto& impl = client->impl();
    const auto drop = [roomId](StoreWriter& w) { w.forgetRoom(roomId); };
    // The stored room is removed first. The in-memory lists are changed only once that write has
    // finished.
    co_await impl.store->write(drop);
    impl.forgetListed();
    // A room the client did not hold has nothing to announce. Otherwise the room also leaves the
    // room order and is reported on roomsChanged.
    if (impl.rooms.remove(roomId) == 0) co_return;
    impl.roomOrder.removeAll(roomId);
    impl.roomsChanged.add(QStringList{roomId});
}

}  // namespace

QCoro::Task<QString> createRoom(std::shared_ptr<Client> client, api::CreateRoomRequest request) {
    const auto& t = signedIn(client);
    co_return co_await api::createRoom(t, std::move(request));
}

QCoro::Task<QString> join(std::shared_ptr<Client> client, QString roomIdOrAlias, QStringList via) {
    const auto& t = signedIn(client);
    co_return co_await api::join(t, roomIdOrAlias, via);
}

QCoro::Task<void> leave(std::shared_ptr<Client> client, QString roomId, QString reason) {
    const auto& t = signedIn(client);
    co_await api::leave(t, roomId, reason);
}

QCoro::Task<void> forget(std::shared_ptr<Client> client, QString roomId) {
    const auto& t = signedIn(client);
    // The local copy is dropped only after the server accepted the forget. A failing request
    // throws before anything local changes.
    co_await api::forget(t, roomId);
    auto op = [client, roomId] { return dropRoom(client, roomId); };
    co_await client->impl().applyChain.run(op);
}

QCoro::Task<void> invite(std::shared_ptr<Client> client, QString roomId, QString userId) {
    const auto& t = signedIn(client);
    co_await api::invite(t, roomId, userId);
}

QCoro::Task<void> kick(std::shared_ptr<Client> client, QString roomId, QString userId, QString reason) {
    const auto& t = signedIn(client);
    co_await api::kick(t, roomId, userId, reason);
}

QCoro::Task<void> ban(std::shared_ptr<Client> client, QString roomId, QString userId, QString reason) {
    const auto& t = signedIn(client);
    co_await api::ban(t, roomId, userId, reason);
}

QCoro::Task<void> unban(std::shared_ptr<Client> client, QString roomId, QString userId) {
    const auto& t = signedIn(client);
    co_await api::unban(t, roomId, userId);
}

QCoro::Task<QStringList> joinedRooms(std::shared_ptr<Client> client) {
    const auto& t = signedIn(client);
    co_return co_await api::joinedRooms(t);
}

QHash<QString, QStringList> directRooms(const Client& client) {
    return readDirect(client.accountData(directType));
}

QCoro::Task<void> setDirect(std::shared_ptr<Client> client, QString userId, QString roomId, bool direct) {
    // Only the sign-in check is needed here. The write itself goes through setAccountData, which
    // checks again.
    signedIn(client);
    auto rooms = directRooms(*client);
    QStringList ids = rooms.value(userId);
    // Example: with @a holding ["!r"], marking !r direct for @a again writes nothing. Unmarking it
    // leaves @a with no rooms, so @a is removed from the map.
    if (direct == ids.contains(roomId)) co_return;  // already so: no write
    if (direct) ids.append(roomId);
    else ids.removeAll(roomId);
    if (ids.isEmpty()) rooms.remove(userId);
    else rooms.insert(userId, ids);
    const bj::object content = writeDirect(rooms);
    co_await setAccountData(client, directType, content);
    bj::array events;
    // The event is shaped like the account data section of a server sync, so the client takes the
    // new content by the same path as a change sent by the server.
    events.push_back(bj::object{{"type", json::toValue(directType)}, {"content", content}});
    bj::object sync;
    sync["account_data"] = bj::object{{"events", std::move(events)}};
    co_await client->applyLocalSync(std::move(sync));
}

QCoro::Task<QString> redact(std::shared_ptr<Client> client, QString roomId, QString eventId, QString reason) {
    const auto& t = signedIn(client);
    // Each call makes a new transaction id.
    co_return co_await api::redact(t, roomId, eventId, newTransactionId(), reason);
}

QCoro::Task<QString> putState(std::shared_ptr<Client> client, QString roomId, QString type, QString stateKey,
                              bj::object content) {
    const auto& t = signedIn(client);
    co_return co_await api::putState(t, roomId, type, stateKey, std::move(content));
}

QCoro::Task<void> setAccountData(std::shared_ptr<Client> client, QString type, bj::object content) {
    const auto& t = signedIn(client);
    // Account data is written under the signed-in user's own id.
    co_await api::putAccountData(t, client->userId(), type, std::move(content));
}

QCoro::Task<void> setRoomAccountData(std::shared_ptr<Client> client, QString roomId, QString type, bj::object content) {
    const auto& t = signedIn(client);
    co_await api::putRoomAccountData(t, client->userId(), roomId, type, std::move(content));
}

QCoro::Task<void> setTag(std::shared_ptr<Client> client, QString roomId, QString tag, bj::object content) {
    const auto& t = signedIn(client);
    co_await api::putTag(t, client->userId(), roomId, tag, std::move(content));
}

QCoro::Task<void> removeTag(std::shared_ptr<Client> client, QString roomId, QString tag) {
    const auto& t = signedIn(client);
    co_await api::deleteTag(t, client->userId(), roomId, tag);
}

QCoro::Task<void> setReadMarkers(std::shared_ptr<Client> client, QString roomId, api::ReadMarkers markers) {
    const auto& t = signedIn(client);
    co_await api::setReadMarkers(t, roomId, std::move(markers));
}

QCoro::Task<void> sendReceipt(std::shared_ptr<Client> client, QString roomId, QString eventId, QString receiptType,
                              QString threadId) {
    const auto& t = signedIn(client);
    co_await api::sendReceipt(t, roomId, receiptType, eventId, threadId);
}

QCoro::Task<void> setTyping(std::shared_ptr<Client> client, QString roomId, bool typing) {
    const auto& t = signedIn(client);
    co_await api::setTyping(t, client->userId(), roomId, typing);
}

}  // namespace matrix::room_ops
