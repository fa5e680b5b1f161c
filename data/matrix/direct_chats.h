#pragma once

// Finding people and talking to them: the direct chat with a user (the one m.direct names,
// else a new one), and the homeserver's user directory as people.

#include "data/matrix/core.h"
#include "data/model/models.h"
#include "platform/matrix/profile.h"

#include <QList>
#include <QString>

#include <memory>

class DirectChats : public std::enable_shared_from_this<DirectChats> {
public:
    DirectChats(std::shared_ptr<Core> core, std::shared_ptr<matrix::Profiles> profiles);

    // A user id, or a user name of the maker's server without "@".
    QCoro::Task<QString> startDirectChat(QString user);
    QCoro::Task<QList<Person>> searchPeople(QString query);

private:
    QCoro::Task<QString> directWith(QString userId);
    QCoro::Task<QList<Person>> search(QString query);
    // The room once a sync shows it other than invited; null when the wait ran out first.
    QCoro::Task<matrix::RoomPtr> roomOnceIn(QString roomId, std::chrono::milliseconds limit);

    std::shared_ptr<Core> core_;
    std::shared_ptr<matrix::Profiles> profiles_;
};
