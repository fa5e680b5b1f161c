#pragma once

// Chats that went away: rooms the client still holds as joined but the homeserver no longer
// lists among the user's joined rooms are dropped locally and announced on goneChats (the
// open conversation closes them); the guard asks isGone before it maps a failure to chatGone.

#include "data/matrix/core.h"
#include "platform/async/stream.h"

#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class Leaving : public std::enable_shared_from_this<Leaving> {
public:
    explicit Leaving(std::shared_ptr<Core> core);

    async::Stream<QString> goneChats() const { return gone_.stream(); }
    // False on any doubt: an invitation or a left room is not gone, nor a room the server lists.
    QCoro::Task<bool> isGone(QString chatId);
    // Drops every joined room the server does not list; answers the server's joined rooms.
    QCoro::Task<QSet<QString>> dropGoneChats();
    QCoro::Task<void> dropGone(QString chatId);
    // Makes the client treat the room as left, through a made-up sync update.
    QCoro::Task<void> forgetLocally(QString chatId);

    void watchGoneChats();
    void lookForGoneChats();
    void lookAgainForGone();
    void closeGoneChats();

    // How many of the next server syncs still start a fresh look (after a sync with left rooms).
    int extraGoneLooks = 0;
    bool goneLookDone = false;
    bool goneLookRunning = false;
    int goneLookGeneration = 0;

private:
    void onServerSync(const matrix::SyncUpdate& sync);
    QCoro::Task<void> look();

    std::shared_ptr<Core> core_;
    async::StreamController<QString> gone_;
    QSet<QString> droppingChats_;
    std::vector<async::Subscription> subscriptions_;
};
