#include "platform/matrix/room_ops.h"

#include "platform/matrix/client.h"
#include "platform/matrix/not_built.h"

namespace matrix::room_ops {

QCoro::Task<QString> createRoom(std::shared_ptr<Client>, api::CreateRoomRequest) { throw notBuilt("createRoom"); }
QCoro::Task<QString> join(std::shared_ptr<Client>, QString, QStringList) { throw notBuilt("join"); }
QCoro::Task<void> leave(std::shared_ptr<Client>, QString, QString) { throw notBuilt("leave"); }
QCoro::Task<void> forget(std::shared_ptr<Client>, QString) { throw notBuilt("forget"); }
QCoro::Task<void> invite(std::shared_ptr<Client>, QString, QString) { throw notBuilt("invite"); }
QCoro::Task<void> kick(std::shared_ptr<Client>, QString, QString, QString) { throw notBuilt("kick"); }
QCoro::Task<void> ban(std::shared_ptr<Client>, QString, QString, QString) { throw notBuilt("ban"); }
QCoro::Task<void> unban(std::shared_ptr<Client>, QString, QString) { throw notBuilt("unban"); }
QCoro::Task<QStringList> joinedRooms(std::shared_ptr<Client>) { throw notBuilt("joinedRooms"); }
QHash<QString, QStringList> directRooms(const Client&) { return {}; }
QCoro::Task<void> setDirect(std::shared_ptr<Client>, QString, QString, bool) { throw notBuilt("setDirect"); }
QCoro::Task<QString> redact(std::shared_ptr<Client>, QString, QString, QString) { throw notBuilt("redact"); }
QCoro::Task<QString> putState(std::shared_ptr<Client>, QString, QString, QString, bj::object) {
    throw notBuilt("putState");
}
QCoro::Task<void> setAccountData(std::shared_ptr<Client>, QString, bj::object) { throw notBuilt("setAccountData"); }
QCoro::Task<void> setRoomAccountData(std::shared_ptr<Client>, QString, QString, bj::object) {
    throw notBuilt("setRoomAccountData");
}
QCoro::Task<void> setTag(std::shared_ptr<Client>, QString, QString, bj::object) { throw notBuilt("setTag"); }
QCoro::Task<void> removeTag(std::shared_ptr<Client>, QString, QString) { throw notBuilt("removeTag"); }
QCoro::Task<void> setReadMarkers(std::shared_ptr<Client>, QString, api::ReadMarkers) {
    throw notBuilt("setReadMarkers");
}
QCoro::Task<void> sendReceipt(std::shared_ptr<Client>, QString, QString, QString, QString) {
    throw notBuilt("sendReceipt");
}
QCoro::Task<void> setTyping(std::shared_ptr<Client>, QString, bool) { throw notBuilt("setTyping"); }

}  // namespace matrix::room_ops
