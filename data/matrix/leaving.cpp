/*
 * Finds rooms the client still holds as joined that the homeserver's joined-rooms answer leaves
 * out, and drops each one locally. dropGoneChats compares the two lists and hands every missing
 * room to dropGone, which applies a made-up leave sync through forgetLocally and then puts the id
 * on the gone stream. A look runs at most once per generation: lookAgainForGone bumps the
 * generation and clears the done flag, and the listeners set up by watchGoneChats decide when to
 * reset and when to look. isGone runs the same comparison for one chat.
 */
#include "data/matrix/leaving.h"

#include "platform/async/detach.h"
#include "platform/matrix/room_ops.h"

using namespace Qt::StringLiterals;
namespace bj = boost::json;

Leaving::Leaving(std::shared_ptr<Core> core) : core_(std::move(core)) {}

QCoro::Task<QSet<QString>> Leaving::dropGoneChats() {
    // Keeps this object alive across the awaits below.
    auto self = shared_from_this();
    // The client opened its stored rooms before the service was made.
    QStringList joined;
    for (const auto& room : core_->client->roomList())
        if (room->membership == matrix::Membership::join) joined.append(room->roomId);
    const QStringList listed = co_await matrix::room_ops::joinedRooms(core_->client);
    const QSet<QString> onServer(listed.begin(), listed.end());
    for (const auto& id : joined)
        if (!onServer.contains(id)) co_await dropGone(id);
    co_return onServer;
}

QCoro::Task<void> Leaving::dropGone(QString chatId) {
    auto self = shared_from_this();
    const auto room = core_->client->room(chatId);
    // A chat already being dropped returns at once, so two callers never drop it twice.
    if (!room || room->membership != matrix::Membership::join || droppingChats_.contains(chatId)) co_return;
    droppingChats_.insert(chatId);
    try {
        co_await forgetLocally(chatId);
    } catch (...) {
        // The mark is cleared on failure as well, so a later call can try again.
        droppingChats_.remove(chatId);
        throw;
    }
    droppingChats_.remove(chatId);
    // After closeGoneChats the room is still dropped but no longer announced.
    if (!gone_.stream().isClosed()) gone_.add(chatId);
}

QCoro::Task<void> Leaving::forgetLocally(QString chatId) {
    bj::object leave;
    leave[chatId.toStdString()] = bj::object{};
    bj::object sync{{"rooms", bj::object{{"leave", std::move(leave)}}}};
    co_await core_->client->applyLocalSync(std::move(sync));
}

QCoro::Task<bool> Leaving::isGone(QString chatId) {
    auto self = shared_from_this();
    try {
        // A room held locally as invited or left is not gone; an unknown room still goes on to the
        // server check.
        if (const auto room = core_->client->room(chatId); room && room->membership != matrix::Membership::join)
            co_return false;
        const QSet<QString> onServer = co_await dropGoneChats();
        if (onServer.contains(chatId)) co_return false;
        co_await dropGone(chatId);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

// ---- looking ----------------------------------------------------------------------------

void Leaving::lookForGoneChats() {
    if (goneLookDone || goneLookRunning || core_->client->accessToken().isEmpty() ||
        core_->connection().status() == ConnectionStatus::waitingForNetwork)
        return;
    goneLookRunning = true;
    async::detach(look());
}

QCoro::Task<void> Leaving::look() {
    auto self = shared_from_this();
    // If lookAgainForGone runs during the await, this look finishes without setting done, so the
    // next trigger looks again.
    const int generation = goneLookGeneration;
    try {
        co_await dropGoneChats();
        if (generation == goneLookGeneration) goneLookDone = true;
    } catch (...) {
        // The next trigger looks again.
    }
    goneLookRunning = false;
}

void Leaving::lookAgainForGone() {
    ++goneLookGeneration;
    goneLookDone = false;
}

void Leaving::onServerSync(const matrix::SyncUpdate& sync) {
    if (sync.isLocal()) return;
    // Set to 2 and used at once below, so this sync and the next server sync each start a fresh
    // look.
    if (!sync.leave.isEmpty()) extraGoneLooks = 2;
    // The sync status reports changes only, so every server sync counts as a finished one.
    if (extraGoneLooks > 0) {
        --extraGoneLooks;
        lookAgainForGone();
    }
    lookForGoneChats();
}

void Leaving::watchGoneChats() {
    std::weak_ptr<Leaving> weak = weak_from_this();
    const auto client = core_->client;
    subscriptions_.push_back(client->syncs().listen([weak](const matrix::SyncUpdatePtr& sync) {
        if (const auto self = weak.lock()) self->onServerSync(*sync);
    }));
    bool first = true;
    subscriptions_.push_back(client->loginState().listen([weak, first](matrix::LoginState) mutable {
        if (std::exchange(first, false)) return;  // the current state, not a change
        if (const auto self = weak.lock()) self->lookAgainForGone();
    }));
    subscriptions_.push_back(core_->connection().changes().listen([weak](ConnectionStatus status) {
        const auto self = weak.lock();
        if (!self) return;
        // Losing the network resets the look for later; any other status looks only once a sync
        // has happened.
        if (status == ConnectionStatus::waitingForNetwork || status == ConnectionStatus::connecting) {
            self->lookAgainForGone();
        } else if (self->core_->client->hasSyncedBefore()) {
            self->lookForGoneChats();
        }
    }));
}

void Leaving::closeGoneChats() {
    for (auto& subscription : subscriptions_) subscription.cancel();
    subscriptions_.clear();
    gone_.close();
}
