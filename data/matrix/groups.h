#pragma once

// Own groups and chat membership: creating a group, inviting and removing members, leaving,
// renaming, the chat picture, muting for good (push rules) or for a time ("com.ravlen.mute"),
// deleting a chat (also a bridged Telegram chat), and the memory figures of the service.

#include "data/matrix/core.h"
#include "data/matrix/leaving.h"
#include "data/model/models.h"
#include "data/model/service_records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <boost/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace matrix_chat_service {

// Deep equality: maps by keys and values, lists element by element, anything else as it is.
bool sameJson(const boost::json::value& a, const boost::json::value& b);

}  // namespace matrix_chat_service

class Groups : public std::enable_shared_from_this<Groups> {
public:
    explicit Groups(std::shared_ptr<Core> core);

    QCoro::Task<QString> createGroup(std::optional<OutgoingFile> picture, QList<QString> memberIds, QString name);
    QCoro::Task<void> addMember(QString chatId, QString userId);
    QCoro::Task<void> removeMember(QString chatId, QString userId);
    QCoro::Task<void> leaveChat(QString chatId);
    QCoro::Task<void> renameChat(QString chatId, QString name);
    QCoro::Task<void> setChatAvatar(QString chatId, std::optional<OutgoingFile> picture);
    QCoro::Task<void> setMuted(QString chatId, bool muted);
    QCoro::Task<void> muteFor(QString chatId, std::chrono::milliseconds duration);
    ServiceMemory memory() const;
    QCoro::Task<void> deleteChat(QString chatId);
    QCoro::Task<void> deleteTelegramChat(QString chatId, bool forEveryone);

    // Writes the chat's timed mute (none clears it); nothing when it is already so.
    QCoro::Task<void> setMutedUntil(matrix::RoomPtr room, std::optional<QDateTime> end);
    // The joined topic rooms of a forum space; empty for any other room.
    QList<matrix::RoomPtr> topicRoomsOf(const matrix::RoomSnapshot& room) const;

    // How long createGroup waits for a sync to bring the new room.
    std::chrono::milliseconds newRoomWait = std::chrono::seconds(30);

    // Drops a chat locally (set once the parts are wired).
    std::shared_ptr<Leaving> leaving;

private:
    template <typename Work>
    auto inChat(const QString& chatId, Work work) {
        return core_->guard(std::move(work), chat_guard::Options{chatId, false});
    }
    QCoro::Task<void> leaveAndForget(QString chatId);
    // The chat's mute changes one after another, each on the state the one before it left.
    std::function<QCoro::Task<void>()> inMuteChain(const QString& chatId, std::function<QCoro::Task<void>()> work);

    std::shared_ptr<Core> core_;
};
