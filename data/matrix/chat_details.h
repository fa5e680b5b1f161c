#pragma once

// The details of one chat for the chat-info and group screens, streamed while a screen
// listens: title, picture, network, partner, members with their roles, what the user's power
// level allows, and the mute state. A DetailsWatch collects the reasons to look again, looks at
// most once per turn of the event loop, changes the member list member by member where it can,
// and emits only details that differ from the last ones.

#include "data/model/models.h"
#include "data/matrix/core.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace matrix_chat_service {

// Power levels as m.room.power_levels says (creators of room versions 12 and later above all).
int powerLevelOf(const matrix::RoomSnapshot& room, const QString& userId);
// The level needed to send the state event of that type.
int stateLevelOf(const matrix::RoomSnapshot& room, const QString& type);
// A named level of the content ("kick", "invite"), or the fallback when absent.
int namedLevelOf(const matrix::RoomSnapshot& room, std::string_view key, int fallback);
bool maySendState(const matrix::RoomSnapshot& room, const QString& userId, const QString& type);

}  // namespace matrix_chat_service

class DetailsWatch : public std::enable_shared_from_this<DetailsWatch> {
public:
    using Emit = std::function<void(const std::optional<ChatDetails>&)>;
    DetailsWatch(std::shared_ptr<Core> core, QString chatId, Emit emit);

    void look();
    void close();
    void stateSet(const QString& roomId, const matrix::Event& event);
    void synced(const matrix::SyncUpdate& sync);
    void namesChanged();
    void chatChanged(const std::optional<QString>& chatId);

    static bool same(const std::optional<ChatDetails>& a, const std::optional<ChatDetails>& b);
    ChatMember member(const matrix::RoomSnapshot& room, const matrix::Event& event) const;

    // Seen by tests: how the last look changed the member list.
    int insertedLastLook = 0;
    bool sortedLastLook = false;
    int looks = 0;

private:
    QCoro::Task<void> runLook();
    QCoro::Task<std::optional<ChatDetails>> details();
    void remember(const matrix::RoomSnapshot& room);
    std::optional<ChatMember> made(const matrix::RoomSnapshot& room, const matrix::EventPtr& event);

    std::shared_ptr<Core> core_;
    QString chatId_;
    Emit emit_;
    QHash<QString, ChatMember> membersById_;
    QList<ChatMember> memberList_;
    QSet<QString> functionalIds_;
    QSet<QString> changedIds_;
    bool rebuildMembers_ = false;
    bool membersLoaded_ = false;
    const void* contactsSeen_ = nullptr;
    const void* bookSeen_ = nullptr;
    std::optional<ChatDetails> lastDetails_;
    bool emitted_ = false;
    bool closed_ = false;
    bool lookScheduled_ = false;
    bool looking_ = false;
    bool lookAgain_ = false;
    std::optional<QString> forumSpaceId_;
};

// Groups::watchChatDetails.
async::Stream<std::optional<ChatDetails>> watchChatDetails(std::shared_ptr<Core> core, QString chatId);
