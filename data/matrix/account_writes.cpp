/*
 * Wraps account-data reads and writes on a matrix::Client. serverAccountData asks the homeserver
 * directly. writeAccountData writes, then feeds the client a synthetic sync built by
 * accountDataSync, so local state shows the value before the server's own sync returns it. Both
 * sync builders produce the smallest sync shape, with an empty next_batch.
 */
#include "data/matrix/account_writes.h"

#include "platform/json/json.h"
#include "platform/matrix/api/account_data.h"
#include "platform/matrix/room_ops.h"

namespace matrix_chat_service {

namespace bj = boost::json;

QCoro::Task<std::optional<bj::object>> serverAccountData(std::shared_ptr<matrix::Client> client, QString type) {
    const QString userId = client->userId();
    const matrix::api::Transport transport = client->transport();
    // The user id and transport are taken from the client before the first suspension.
    co_return co_await matrix::api::getAccountData(transport, userId, type);
}

bj::object accountDataSync(const QString& type, bj::object content) {
    bj::object event{{"type", json::toValue(type)}, {"content", std::move(content)}};
    // The empty next_batch string fills the batch field of the sync shape.
    return bj::object{{"next_batch", ""}, {"account_data", bj::object{{"events", bj::array{std::move(event)}}}}};
}

bj::object roomAccountDataSync(const QString& roomId, const QString& type, bj::object content) {
    bj::object event{{"type", json::toValue(type)}, {"content", std::move(content)}};
    bj::object room{{"account_data", bj::object{{"events", bj::array{std::move(event)}}}}};
    bj::object join;
    // The room id becomes the key under rooms.join, as in a server sync.
    join[json::fromQString(roomId)] = std::move(room);
    return bj::object{{"next_batch", ""}, {"rooms", bj::object{{"join", std::move(join)}}}};
}

QCoro::Task<void> writeAccountData(std::shared_ptr<matrix::Client> client, QString type, bj::object content) {
    co_await matrix::room_ops::setAccountData(client, type, content);
    // The local apply follows the awaited server write, so the value shows locally only after that
    // write has been awaited.
    co_await client->applyLocalSync(accountDataSync(type, std::move(content)));
}

}  // namespace matrix_chat_service
