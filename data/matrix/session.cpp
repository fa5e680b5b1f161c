/*
 * Runs the signed-in life of the Matrix client. init subscribes to sync status, sync updates and
 * login changes, starts syncing when a session is stored, and trims the cache. afterSync runs
 * per-update bookkeeping, then once-per-session chores that talk to the server; each chore is
 * marked in Flags before it starts, and flagged clears the mark on failure so a later sync
 * retries. A login change resets those marks except callRulesEnsured and wipes or clears local
 * data. logout and dispose tear things down in a fixed order, and dispose acts at most once.
 */
#include "data/matrix/session.h"

#include "platform/matrix/api/auth.h"

#include "data/stores/local_files.h"
#include "data/providers/spans.h"
#include "platform/json/json.h"
#include "platform/matrix/api/auth.h"
#include "platform/matrix/devices.h"
#include "platform/matrix/media.h"
#include "platform/matrix/room_ops.h"
#include "platform/matrix/timeline.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

// Swallows any exception from a task whose failure needs no handling.
QCoro::Task<void> quietly(QCoro::Task<void> work) {
    try {
        co_await std::move(work);
    } catch (...) {}
}

// Runs a once-per-session chore; its failure clears its flag so that a later sync tries again.
QCoro::Task<void> flagged(std::weak_ptr<Session> weak, bool Session::Flags::*flag, QCoro::Task<void> work) {
    try {
        co_await std::move(work);
    } catch (...) {
        // The weak pointer keeps a session that is already gone from being touched.
        if (const auto session = weak.lock()) session->flags.*flag = false;
    }
}

// Ring sound without highlight, shared by both call rules.
boost::json::array ringActions() {
    return boost::json::array{"notify", boost::json::object{{"set_tweak", "sound"}, {"value", "ring"}},
                              boost::json::object{{"set_tweak", "highlight"}, {"value", false}}};
}

matrix::PushRule callRule(const QString& ruleId) {
    matrix::PushRule rule;
    rule.kind = matrix::PushRuleKind::override;
    rule.ruleId = ruleId;
    rule.actions = ringActions();
    if (ruleId == u"com.ravlen.call"_s) {
        rule.conditions = {matrix::PushCondition::eventMatch(u"type"_s, u"m.call.invite"_s)};
    } else {
        rule.conditions = {matrix::PushCondition::eventMatch(u"type"_s, u"com.ravlen.tg_call"_s),
                           matrix::PushCondition::eventMatch(u"content.state"_s, u"ringing"_s)};
    }
    return rule;
}

matrix::PushRule stickerRule() {
    matrix::PushRule rule;
    // An underride rule, which Matrix evaluates after override, content, room and sender rules.
    rule.kind = matrix::PushRuleKind::underride;
    rule.ruleId = u"com.ravlen.sticker"_s;
    rule.actions = boost::json::array{"notify", boost::json::object{{"set_tweak", "sound"}, {"value", "default"}}};
    rule.conditions = {matrix::PushCondition::eventMatch(u"type"_s, u"m.sticker"_s)};
    return rule;
}

// Puts the rules one at a time. The first failure stops the rest and reaches flagged.
QCoro::Task<void> putRules(std::shared_ptr<matrix::PushRules> rules, QList<matrix::PushRule> toPut) {
    for (auto& rule : toPut) co_await rules->putRule(std::move(rule));
}

QCoro::Task<void> setMentionsOnly(std::shared_ptr<matrix::PushRules> rules, QStringList chats) {
    for (const auto& chat : chats) co_await rules->setRoomState(chat, matrix::RoomNotificationState::mentionsOnly);
}

// Renames only this device, and only when deviceNameToSet returns a name. An empty display name is
// passed as nullopt. If the device is not listed, nothing happens.
QCoro::Task<void> nameDevice(std::shared_ptr<matrix::Client> client) {
    const QString own = client->deviceId();
    const auto devices = co_await matrix::devices::list(client);
    for (const auto& device : devices) {
        if (device.deviceId != own) continue;
        const auto name = device_name::deviceNameToSet(
            device.displayName.isEmpty() ? std::nullopt : std::optional<QString>(device.displayName));
        if (name) co_await matrix::devices::rename(client, own, *name);
        co_return;
    }
}

QCoro::Task<void> askUploadLimit(std::shared_ptr<matrix::Client> client) {
    // The result is unused here. Only success or failure matters to the chore's flag.
    co_await client->media().config();
}

// A single-listener stream: the current value when it gets its listener, then the changes.
template <typename T>
class SeededStream final : public async::detail::StreamImpl<T> {
public:
    SeededStream(std::function<T()> current, async::Stream<T> changes)
        : current_(std::move(current)), changes_(std::move(changes)) {}

    async::Subscription listen(std::function<void(const T&)> onValue, std::function<void(std::exception_ptr)> onError,
                               std::function<void()> onDone) override {
        // The current value is read at listen time, so the listener first sees the state as of
        // subscribing.
        if (onValue) onValue(current_());
        return changes_.listen(std::move(onValue), std::move(onError), std::move(onDone));
    }
    bool isClosed() const override { return changes_.isClosed(); }
    std::optional<T> current() const override { return current_(); }

private:
    std::function<T()> current_;
    async::Stream<T> changes_;
};

}  // namespace

Session::Session(std::shared_ptr<Core> core) : core_(std::move(core)) {}

Session::~Session() = default;

QCoro::Task<void> Session::init() {
    // The coroutine keeps itself alive. The listeners hold only a weak pointer, so they never keep
    // the session alive.
    auto self = shared_from_this();
    const auto client = core_->client;
    std::weak_ptr<Session> weak = self;
    statusSub_ = client->syncStatus().listen([weak](const matrix::SyncStatus& status) {
        if (const auto s = weak.lock()) s->onSyncStatus(status);
    });
    const bool stored = client->session().has_value();
    if (stored) client->startSync();
    // With no stored session everything is cleared. With one, the outbox and media folder stay.
    clearLocalFiles(!stored);
    if (stored) sendLeftovers();
    // The client opened its stored rooms and account data already.
    if (client->hasSyncedBefore()) chatsAreKnown();
    // Registered after startSync, and after chatsAreKnown has possibly run on stored data.
    syncSub_ = client->syncs().listen([weak](const matrix::SyncUpdatePtr& sync) {
        if (const auto s = weak.lock()) spans::spans().run(u"after-sync"_s, [&] { s->afterSync(sync); });
    });
    bool first = true;
    loginSub_ = client->loginState().listen([weak, first](matrix::LoginState state) mutable {
        if (std::exchange(first, false)) return;  // the current state, not a change
        if (const auto s = weak.lock()) s->onLoginState(state);
    });
    if (core_->parts.started) core_->parts.started();
    co_return;
}

namespace {

QCoro::Task<void> signIn(std::shared_ptr<Core> core, QString token) {
    const auto client = core->client;
    co_await client->checkHomeserver(core->homeserver);
    co_await client->loginWithJwt(token, device_name::ownDeviceName, client->deviceId());
    client->startSync();
}

}  // namespace

QCoro::Task<void> Session::loginWithToken(QString token) {
    // Not a coroutine itself: the guard's task owns everything it needs.
    auto core = core_;
    // The login is guarded under no chat. The guard's task owns copies of core and token.
    return core_->guard([core, token] { return signIn(core, token); }, chat_guard::Options{std::nullopt, true});
}

async::Stream<bool> Session::loggedIn() const {
    // Every login state maps to whether it is signedIn.
    return core_->client->loginState().map(
        [](matrix::LoginState state) { return state == matrix::LoginState::signedIn; });
}

async::Stream<ConnectionStatus> Session::connectionStatus() const {
    std::weak_ptr<Core> weak = core_;
    auto current = [weak] {
        const auto core = weak.lock();
        // Once the Core is gone, a late listener sees connecting.
        return core ? core->connection().status() : ConnectionStatus::connecting;
    };
    return async::Stream<ConnectionStatus>(
        std::make_shared<SeededStream<ConnectionStatus>>(std::move(current), core_->connection().changes()));
}

void Session::setNetworkAvailable(bool available) {
    core_->connection().setNetworkAvailable(available);
}

void Session::retryNow() {
    auto& client = *core_->client;
    const auto status = client.syncStatus().current();
    // Only a loop that waits out a failure starts over; a poll under way is not cut.
    if (!client.isSignedIn() || !status || status->state != matrix::SyncStatus::State::retrying) return;
    // Stopping and restarting ends the wait, so the next attempt starts at once.
    client.stopSync();
    client.startSync();
}

// A failed sign-out everywhere is kept and rethrown only after local sign-out and the wipe, so
// local cleanup always happens. Failures of the local logout and clearSession are ignored.
// clearSession runs only if a token is still present after logout.
QCoro::Task<void> Session::logout(bool everywhere) {
    auto self = shared_from_this();
    std::exception_ptr everywhereFailed;
    if (everywhere && !core_->client->accessToken().isEmpty()) {
        // Asked here, not through the client, which would end this device quietly either way.
        try {
            const matrix::api::Transport transport = core_->client->transport();
            co_await matrix::api::logoutAll(transport);
        } catch (...) {
            everywhereFailed = std::current_exception();
        }
    }
    try {
        co_await core_->client->logout();
    } catch (...) {}
    if (!core_->client->accessToken().isEmpty()) {
        try {
            co_await core_->client->clearSession();
        } catch (...) {}
    }
    co_await wipeLocalFiles();
    // Only this device is signed out: the others still are signed in, and the user must know.
    if (everywhereFailed) {
        throw chat_guard::mapFailure(Core::classify(everywhereFailed), chat_guard::Options{}, false);
    }
}

QCoro::Task<void> Session::wipeLocalFiles() {
    auto self = shared_from_this();
    // In-memory state is dropped before the contacts store and files are cleared.
    core_->forgetTelegramBook();
    core_->localOriginals.clear();
    if (core_->telegramContacts) co_await core_->telegramContacts->clear();
    clearLocalFiles(true);
}

// With everything set, the cache folder is cleared except the outbox, then the outbox is emptied.
// Otherwise the outbox and media folder are kept. An empty cacheFolder does nothing. The clearing
// tasks are not awaited.
void Session::clearLocalFiles(bool everything) {
    if (core_->cacheFolder.isEmpty()) return;
    const QDir cache(core_->cacheFolder);
    const QString outbox = cache.filePath(u"outbox"_s);
    if (everything) {
        quietly(local_files::clearDirectory(core_->cacheFolder, {outbox}));
        quietly(local_files::clearDirectory(outbox, {}));
    } else {
        quietly(local_files::clearDirectory(core_->cacheFolder, {outbox, core_->mediaFolder}));
    }
}

QCoro::Task<void> Session::dispose() {
    auto self = shared_from_this();
    // A repeated call returns at once.
    if (disposed_) co_return;
    disposed_ = true;
    core_->cancelMuteTimer();
    core_->cancelWatchdog();
    // Subscriptions are cancelled before chatsChanged is closed and the client is disposed, so no
    // later sync or status change reaches a torn-down session.
    syncSub_.cancel();
    for (auto& subscription : core_->versionSubscriptions) subscription.cancel();
    core_->versionSubscriptions.clear();
    statusSub_.cancel();
    loginSub_.cancel();
    if (core_->parts.disposing) core_->parts.disposing();
    core_->chatsChanged().close();
    core_->connection().dispose();
    core_->closeWebClients();
    co_await core_->client->dispose();
}

// Resets per-session state on every login change. callRulesEnsured survives the reset, so call
// rules are not re-checked after re-login. signedOut wipes local data, while softSignedOut only
// clears the stored session.
void Session::onLoginState(matrix::LoginState state) {
    core_->cancelMuteTimer();
    core_->chatsKnown = false;
    const bool callRules = flags.callRulesEnsured;
    flags = Flags{};
    flags.callRulesEnsured = callRules;
    core_->deliveries.clear();
    core_->sessionStart = core_->now();
    if (core_->parts.loginChanged) core_->parts.loginChanged(state);
    switch (state) {
    case matrix::LoginState::signedIn: break;
    case matrix::LoginState::signedOut: wipeLocalFiles(); break;
    case matrix::LoginState::softSignedOut: quietly(core_->client->clearSession()); break;
    }
}

// ---- after every sync -------------------------------------------------------------

void Session::afterSync(const matrix::SyncUpdatePtr& sync) {
    // An update with an empty nextBatch still runs the local steps. It returns before the server
    // chores below.
    const bool real = !sync->nextBatch.isEmpty();
    core_->noteDeliveries(*sync);
    matrix_chat_service::noteCallsOf(*sync);
    if (!core_->chatsKnown) chatsAreKnown();
    autoJoinInvites();
    if (touchesTimedMute(*sync)) core_->watchMuteEnds();
    if (core_->parts.afterMuteEnds) core_->parts.afterMuteEnds(sync);
    learnUploadLimit();
    if (!real) return;
    tellClientInfo();
    ensureStickerRule();
    ensureCallRule();
    ensureMentionMutes();
    ensureDeviceName();
    if (core_->parts.afterServerSync) core_->parts.afterServerSync(sync);
}

void Session::chatsAreKnown() {
    // Set before watchMuteEnds, so chatsKnown is already true while the mute watch runs. The null
    // notice is skipped once the stream is closed.
    core_->chatsKnown = true;
    core_->watchMuteEnds();
    if (!core_->chatsChanged().isClosed()) core_->chatsChanged().add(std::nullopt);
}

void Session::autoJoinInvites() {
    const auto client = core_->client;
    std::weak_ptr<Core> weak = core_;
    for (const auto& room : client->roomList()) {
        // answering keeps a pending invite from being answered twice across syncs. Removal after
        // the attempt, whether it worked or failed, lets a failed answer be retried.
        if (room->membership != matrix::Membership::invite || core_->answering.contains(room->roomId)) continue;
        const QString roomId = room->roomId;
        core_->answering.insert(roomId);
        const bool join = mayJoin(*room);
        [](std::shared_ptr<matrix::Client> client, std::weak_ptr<Core> weak, QString roomId,
           bool join) -> QCoro::Task<void> {
            try {
                if (join) co_await matrix::room_ops::join(client, roomId);
                else co_await matrix::room_ops::leave(client, roomId);
            } catch (...) {
                // The invitation stays and is answered after a later sync.
            }
            if (const auto core = weak.lock()) core->answering.remove(roomId);
        }(client, weak, roomId, join);
    }
}

// True only if the invite is marked is_direct and the room has no name or alias. Its join rule
// must be empty or "invite", and it must not be a space. The invite state must name no member
// besides me and the inviter, and joined plus invited must be at most 2. Missing counts read as 0,
// so 1 joined plus 1 invited passes and 2 plus 1 fails.
bool Session::invitationIsTwoPersonChat(const matrix::RoomSnapshot& room, const QString& me, const QString& inviter) {
    const auto own = room.inviteEvent ? room.inviteEvent : room.member(me);
    if (!own || json::readBool(own->content(), "is_direct").value != true) return false;
    const auto text = [&](const QString& type, std::string_view key) {
        const auto event = room.stateEvent(type);
        return event ? json::readString(event->content(), key).valueOr({}).trimmed() : QString();
    };
    if (!text(u"m.room.name"_s, "name").isEmpty() || !text(u"m.room.canonical_alias"_s, "alias").isEmpty())
        return false;
    const QString joinRule = text(u"m.room.join_rules"_s, "join_rule");
    if (!joinRule.isEmpty() && joinRule != u"invite"_s) return false;
    const auto create = room.stateEvent(u"m.room.create"_s);
    if (create && json::readString(create->content(), "type").value == u"m.space"_s) return false;
    for (const auto& event : room.inviteState) {
        if (event->type != u"m.room.member"_s || !event->stateKey) continue;
        if (*event->stateKey != me && *event->stateKey != inviter) return false;
    }
    const auto counted = room.summary.joinedMembers.value_or(0) + room.summary.invitedMembers.value_or(0);
    return counted <= 2;
}

bool Session::mayJoin(const matrix::RoomSnapshot& room) const {
    const QString me = core_->client->userId();
    if (me.isEmpty()) return false;
    const auto own = room.inviteEvent ? room.inviteEvent : room.member(me);
    const QString inviter = own ? own->sender : QString();
    const auto create = room.stateEvent(u"m.room.create"_s);
    const QString creator = create ? create->sender : QString();
    // A room created by a bridge bot is joined only when that same bot invited.
    if (const Bridge* bridge = bridges::bridgeOfBot(creator)) return inviter == bridge->botUser;
    const auto privacy = core_->client->accountData(u"com.ravlen.privacy"_s);
    const GroupInvites who = group_invites::groupInvitesOf(privacy ? &privacy->content : nullptr);
    // Without a known inviter nobody vouches for the room: only "everybody" lets it in.
    if (inviter.isEmpty()) return who == GroupInvites::everybody;
    // Bridge bots and verified accounts are let in before the privacy setting is consulted.
    if (bridges::bridgeOfBot(inviter)) return true;
    if (service_accounts::isVerifiedAccount(inviter)) return true;
    // The inviter sets is_direct; it counts only where the room itself shows a two-person chat.
    if (invitationIsTwoPersonChat(room, me, inviter)) return true;
    switch (who) {
    case GroupInvites::everybody: return true;
    case GroupInvites::nobody: return false;
    // "contacts" means the inviter already has a direct room with this account.
    case GroupInvites::contacts: return matrix::room_ops::directRooms(*core_->client).contains(inviter);
    }
    return false;
}

void Session::learnUploadLimit() {
    if (flags.uploadLimitAsked) return;
    // Marked before the request, so syncs arriving while it is in flight do not ask again.
    flags.uploadLimitAsked = true;
    flagged(weak_from_this(), &Flags::uploadLimitAsked, askUploadLimit(core_->client));
}

void Session::tellClientInfo() {
    if (flags.clientInfoTold || core_->client->userId().isEmpty()) return;
    flags.clientInfoTold = true;
    const auto info = core_->clientInfo.toJson();
    const auto stored = core_->client->accountData(u"com.ravlen.client_info"_s);
    // Skips the write when the stored client info already matches.
    if (stored && stored->content == info) return;
    flagged(weak_from_this(), &Flags::clientInfoTold,
            matrix::room_ops::setAccountData(core_->client, u"com.ravlen.client_info"_s, info));
}

void Session::ensureStickerRule() {
    if (flags.stickerRuleEnsured) return;
    const auto rules = core_->pushRules->ruleSet();
    // Waits for loaded push rules and a joined bridged room. Until then the flag stays unset and
    // every sync checks again.
    if (!rules) return;
    const auto rooms = core_->client->roomList();
    const bool bridged = std::any_of(rooms.begin(), rooms.end(), [](const matrix::RoomPtr& room) {
        return room->membership == matrix::Membership::join && matrix_chat_service::bridgeRoom(*room);
    });
    if (!bridged) return;
    flags.stickerRuleEnsured = true;
    if (rules->find(matrix::PushRuleKind::underride, u"com.ravlen.sticker"_s)) return;
    flagged(weak_from_this(), &Flags::stickerRuleEnsured, putRules(core_->pushRules, {stickerRule()}));
}

void Session::ensureCallRule() {
    if (flags.callRulesEnsured) return;
    const auto rules = core_->pushRules->ruleSet();
    if (!rules) return;
    flags.callRulesEnsured = true;
    QList<matrix::PushRule> toPut;
    for (const auto& id : {u"com.ravlen.call"_s, u"com.ravlen.tg_call"_s}) {
        const auto* existing = rules->find(matrix::PushRuleKind::override, id);
        // Added when missing or disabled. Both are put in one batch.
        if (!existing || !existing->enabled) toPut.append(callRule(id));
    }
    if (toPut.isEmpty()) return;
    flagged(weak_from_this(), &Flags::callRulesEnsured, putRules(core_->pushRules, toPut));
}

void Session::ensureMentionMutes() {
    if (flags.mentionMutesEnsured) return;
    const auto rules = core_->pushRules->ruleSet();
    if (!rules) return;
    flags.mentionMutesEnsured = true;
    QSet<QString> joined;
    for (const auto& room : core_->client->roomList())
        if (room->membership == matrix::Membership::join) joined.insert(room->roomId);
    // Only joined rooms that overrideMutedChats picks from the rules are switched to
    // mentions-only.
    const QStringList chats = matrix_chat_service::overrideMutedChats(*rules, joined);
    if (chats.isEmpty()) return;
    flagged(weak_from_this(), &Flags::mentionMutesEnsured, setMentionsOnly(core_->pushRules, chats));
}

void Session::ensureDeviceName() {
    if (flags.deviceNameEnsured || core_->client->deviceId().isEmpty() || !core_->client->isSignedIn()) return;
    flags.deviceNameEnsured = true;
    flagged(weak_from_this(), &Flags::deviceNameEnsured, nameDevice(core_->client));
}

bool Session::touchesTimedMute(const matrix::SyncUpdate& sync) {
    // Only the timed-mute account data of joined rooms counts.
    for (const auto& room : sync.join)
        for (const auto& data : room.accountData)
            if (data->type == u"com.ravlen.mute"_s) return true;
    return false;
}

void Session::onSyncStatus(const matrix::SyncStatus& status) {
    auto& monitor = core_->connection();
    // Every state first closes any open timing. Only connecting opens a new one, so each span runs
    // from connecting to the next state.
    switch (status.state) {
    case matrix::SyncStatus::State::connecting:
        monitor.syncStarted(core_->client->hasSyncedBefore());
        syncOver();
        syncTimingStart_ = spans::spans().now();
        break;
    case matrix::SyncStatus::State::running:
        monitor.syncAnswered();
        monitor.syncSucceeded();
        syncOver();
        break;
    case matrix::SyncStatus::State::retrying:
        monitor.syncFailed();
        syncOver();
        break;
    case matrix::SyncStatus::State::stopped: syncOver(); break;
    }
}

void Session::syncOver() {
    if (!syncTimingStart_) return;
    // The exchange clears the start, so each span is recorded once.
    const qint64 start = *std::exchange(syncTimingStart_, std::nullopt);
    spans::spans().add(u"sdk-sync"_s, start, spans::spans().now() - start);
}
