#pragma once

// The session of the Matrix chat service: start from the stored session, sign-in with a login
// token, the reactions to login-state changes, the fixed list of chores after every sync, the
// connection status, wiping per-account files, disposal; and the re-sending of sends left
// over from an earlier run (send_queue.cpp).

#include "data/model/chat_enums.h"
#include "data/model/chat_extras.h"
#include "data/matrix/core.h"
#include "platform/async/stream.h"
#include "platform/matrix/session.h"
#include "platform/matrix/sync_status.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(std::shared_ptr<Core> core);
    ~Session();

    // Starts the client from its database without waiting for a sync, clears local files,
    // re-sends leftovers and subscribes to syncs, sync status and login changes.
    QCoro::Task<void> init();
    QCoro::Task<void> loginWithToken(QString token);
    async::Stream<bool> loggedIn() const;
    async::Stream<ConnectionStatus> connectionStatus() const;
    QCoro::Task<void> logout(bool everywhere);
    QCoro::Task<void> dispose();
    QCoro::Task<void> wipeLocalFiles();
    void setNetworkAvailable(bool available);
    void retryNow();

    // ---- the chores after every sync, in their order ---------------------------------
    void afterSync(const matrix::SyncUpdatePtr& sync);
    void chatsAreKnown();
    void autoJoinInvites();
    // Whether to join an invitation, by who sent it and the user's group-invite setting.
    bool mayJoin(const matrix::RoomSnapshot& room) const;
    void learnUploadLimit();
    void tellClientInfo();
    void ensureStickerRule();
    void ensureCallRule();
    void ensureMentionMutes();
    void ensureDeviceName();
    static bool touchesTimedMute(const matrix::SyncUpdate& sync);
    void onSyncStatus(const matrix::SyncStatus& status);
    void onLoginState(matrix::LoginState state);

    // ---- leftovers (send_queue.cpp) ---------------------------------------------------
    // Every room's stored sends that the library is not sending itself, each room in order.
    QCoro::Task<void> sendLeftovers();
    QCoro::Task<void> sendInOrder(QString roomId, QList<matrix::EventPtr> events);
    // Shows a leftover as failed through a local one-event sync.
    QCoro::Task<void> markFailed(QString roomId, matrix::EventPtr event);
    bool onPhone(const QString& chatId) const;

    // The once-per-session chores that talk to the server; a failure clears its flag.
    struct Flags {
        bool uploadLimitAsked = false;
        bool clientInfoTold = false;
        bool stickerRuleEnsured = false;
        bool callRulesEnsured = false;  // lasts for the service's life
        bool mentionMutesEnsured = false;
        bool deviceNameEnsured = false;
    };
    Flags flags;

    // An invitation whose own state shows a chat of the inviter and the user alone.
    static bool invitationIsTwoPersonChat(const matrix::RoomSnapshot& room, const QString& me, const QString& inviter);

private:
    void syncOver();
    void clearLocalFiles(bool everything);

    std::shared_ptr<Core> core_;
    async::Subscription statusSub_, syncSub_, loginSub_;
    std::optional<qint64> syncTimingStart_;
    bool disposed_ = false;
};
