#include "data/matrix/contacts_locations.h"

#include "data/matrix/classification.h"
#include "data/matrix/unbuilt_topics.h"
#include "platform/json/json.h"
#include "platform/matrix/send_queue.h"

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace {

QCoro::Task<std::optional<QString>> queueSend(std::shared_ptr<matrix::Client> client, QString roomId,
                                              bj::object content, QString transactionId) {
    auto queue = client->sendQueue(roomId);
    co_return co_await queue->send(u"m.room.message"_s, std::move(content), std::move(transactionId));
}

void addReply(bj::object& content, const matrix::EventPtr& target) {
    if (!target) return;
    content["m.relates_to"] = bj::object{{"m.in_reply_to", bj::object{{"event_id", json::toValue(target->eventId)}}}};
}

}  // namespace

ContactsLocations::ContactsLocations(std::shared_ptr<Core> core) : core_(std::move(core)) {}

QCoro::Task<void> ContactsLocations::sendContact(QString chatId, SharedContact contact,
                                                 std::optional<QString> replyTo) {
    const auto room = core_->client->room(chatId);
    const auto bridge = room ? matrix_chat_service::bridgeRoom(*room) : std::nullopt;
    if (bridge && bridge->network == ChatNetwork::telegram)
        return matrix_chat_service::notBuiltYet<void>(u"sendContact in a Telegram chat"_s);
    return sendContent(std::move(chatId), shared_contact::contactContent(contact), std::move(replyTo));
}

QCoro::Task<void> ContactsLocations::sendLocation(QString chatId, GeoPoint point, std::optional<QString> replyTo) {
    return sendContent(std::move(chatId), places::locationContent(point), std::move(replyTo));
}

QCoro::Task<void> ContactsLocations::sendContent(QString chatId, bj::object content, std::optional<QString> replyTo) {
    auto self = shared_from_this();
    auto work = [self, chatId, content, replyTo] { return self->send(chatId, content, replyTo); };
    return core_->guard(std::move(work), chat_guard::Options{chatId});
}

QCoro::Task<void> ContactsLocations::send(QString chatId, bj::object content, std::optional<QString> replyTo) {
    auto keep = shared_from_this();
    const auto room = core_->client->room(chatId);
    if (!room) co_return;
    matrix::EventPtr target;
    if (replyTo) {
        auto finding = core_->findEvent(room, *replyTo);
        target = co_await std::move(finding);
    }
    for (const auto& item : core_->extraFor(*room)) content[item.key()] = item.value();
    addReply(content, target);
    const QString transactionId = matrix::SendQueue::newTransactionId();
    auto client = core_->client;
    auto operation = [client, roomId = room->roomId, content, transactionId]() {
        return queueSend(client, roomId, content, transactionId);
    };
    auto sent = core_->send(room, transactionId, std::move(operation));
    co_await std::move(sent);
}
