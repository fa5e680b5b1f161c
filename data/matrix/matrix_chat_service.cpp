/*
 * Builds one shared Core from the setup and one part per topic around it, then ties the parts
 * together through Core's hooks and a few callback members, so parts reach each other only through
 * those hooks or the parts handed in at construction. Almost every public method forwards to the
 * part that owns its topic; media loads, downloads and forwarding run inside Core's guard, the
 * directory calls go to the directory web client, and the rate widget calls go to free functions
 * given Core. clientSettings extends the client's settings with extra kept room state types and a
 * one-second minimum sync interval.
 */
#include "data/matrix/matrix_chat_service.h"

#include "data/web/directory_client.h"

using namespace Qt::StringLiterals;

namespace matrix_chat_service {

ChatException notBuilt(const QString& operation) {
    // Example: notBuilt("x") gives an unknown-kind error reading "x: not built yet".
    return ChatException(ChatError::unknown, operation + u": not built yet"_s);
}

}  // namespace matrix_chat_service

// Every Setup member is moved into Core::Setup, so the setup is left emptied. MessageActions,
// Scheduled, DirectChats and ClearedHistory receive other parts as arguments, so those parts must
// already be built when the arguments are read; DirectChats even reads profile_->profiles.
MatrixChatService::MatrixChatService(Setup setup)
    : core_(Core::create(Core::Setup{std::move(setup.client), std::move(setup.cacheFolder), std::move(setup.clientInfo),
                                     std::move(setup.mediaFolder), std::move(setup.telegramContacts),
                                     std::move(setup.directRoute)})),
      session_(std::make_shared<Session>(core_)), timelines_(std::make_shared<Timelines>(core_)),
      chatList_(std::make_shared<ChatList>(core_)), people_(std::make_shared<People>(core_)),
      folders_(std::make_shared<Folders>(core_)), drafts_(std::make_shared<Drafts>(core_)),
      profile_(std::make_shared<OwnProfile>(core_)), media_(std::make_shared<Media>(core_)),
      actions_(std::make_shared<MessageActions>(core_, media_, timelines_)), pinned_(std::make_shared<Pinned>(core_)),
      scheduled_(std::make_shared<Scheduled>(core_, media_)), search_(std::make_shared<Search>(core_)),
      places_(std::make_shared<ContactsLocations>(core_)), shared_(std::make_shared<SharedMedia>(core_)),
      stickers_(std::make_shared<Stickers>(core_)), history_(std::make_shared<History>(core_)),
      groups_(std::make_shared<Groups>(core_)), direct_(std::make_shared<DirectChats>(core_, profile_->profiles)),
      incoming_(std::make_shared<Incoming>(core_)), leaving_(std::make_shared<Leaving>(core_)),
      marks_(std::make_shared<HistoryMarks>(core_)),
      cleared_(std::make_shared<ClearedHistory>(core_, timelines_, marks_)) {
    // Runs last, once every part exists, because the callbacks it installs reach the parts.
    wireParts();
}

void MatrixChatService::wireParts() {
    groups_->leaving = leaving_;
    // Hooks capture weak pointers only: parts such as Leaving and Incoming hold core_, so a strong
    // capture stored in Core would keep Core and the part alive through each other.
    std::weak_ptr<Folders> folders = folders_;
    std::weak_ptr<OwnProfile> profile = profile_;
    std::weak_ptr<ChatList> chats = chatList_;
    std::weak_ptr<Incoming> incoming = incoming_;
    std::weak_ptr<Leaving> leaving = leaving_;
    std::weak_ptr<HistoryMarks> marks = marks_;
    // Each part is locked on its own, so one already released is skipped while the rest still run;
    // the own profile is fetched only while none is loaded.
    core_->parts.afterMuteEnds = [folders, profile, chats](const matrix::SyncUpdatePtr& sync) {
        if (const auto c = chats.lock()) c->recountMutedAfter(*sync);
        if (const auto f = folders.lock()) f->foldersAfterSync(sync);
        if (const auto p = profile.lock(); p && !p->ownProfile) p->refreshOwnProfile();
    };
    // Any login change forgets what ChatList found or looked for about saved messages and
    // sessions, and clears the own profile; only a change to signedIn fetches it again.
    core_->parts.loginChanged = [profile, chats](matrix::LoginState state) {
        if (const auto c = chats.lock()) {
            c->savedFound.reset();
            c->forgetSavedLook();
            c->forgetSessionLooks();
        }
        const auto p = profile.lock();
        if (!p) return;
        p->forgetOwnProfile();
        if (state == matrix::LoginState::signedIn) p->refreshOwnProfile();
    };
    // Closes the profile, the incoming announcements and the gone-chat watch; a part already
    // released is skipped.
    core_->parts.disposing = [profile, incoming, leaving] {
        if (const auto p = profile.lock()) p->close();
        if (const auto i = incoming.lock()) i->closeIncoming();
        if (const auto l = leaving.lock()) l->closeGoneChats();
    };
    // The watchers start with the session rather than at construction; watchIncoming is meant to
    // run once per session start.
    core_->parts.started = [incoming, leaving] {
        if (const auto i = incoming.lock()) i->watchIncoming();
        if (const auto l = leaving.lock()) l->watchGoneChats();
    };
    core_->parts.afterServerSync = [chats](const matrix::SyncUpdatePtr&) {
        if (const auto c = chats.lock()) c->lookForSaved();
    };
    // A released Leaving answers false, the same answer isGone gives on any doubt.
    core_->isGone = [leaving](QString chatId) -> QCoro::Task<bool> {
        const auto l = leaving.lock();
        if (!l) co_return false;
        // The lock is taken before the await, so Leaving stays alive for the whole check.
        co_return co_await l->isGone(std::move(chatId));
    };
    // One function serves ChatList and Incoming, so both see the same saved-messages room; with
    // ChatList released it answers nullopt.
    const auto savedId = [chats]() -> std::optional<QString> {
        const auto c = chats.lock();
        return c ? c->savedMessagesId() : std::nullopt;
    };
    chatList_->savedId = savedId;
    incoming_->savedId = savedId;
    // With Incoming released the correction is 0, leaving the homeserver's count as it is.
    chatList_->joinCountCorrection = [incoming](const QString& chatId) {
        const auto i = incoming.lock();
        return i ? i->joinCountCorrection(chatId) : 0;
    };
    // Awaits the unmark only while HistoryMarks is alive; otherwise the task completes at once.
    timelines_->unmarkOnRead = [marks](matrix::RoomPtr room) -> QCoro::Task<void> {
        if (const auto m = marks.lock()) co_await m->unmarkOnRead(std::move(room));
    };
    // Falls back to the room's homeserver notification count when ChatList is released.
    timelines_->unreadCountOf = [chats](const matrix::RoomSnapshot& room) {
        const auto c = chats.lock();
        return c ? c->unreadCount(room) : int(room.counts.notifications);
    };
    // Profile updates are watched from construction, unlike incoming and gone chats, which wait
    // for the started hook.
    profile_->watchProfileUpdates();
}

MatrixChatService::~MatrixChatService() = default;

const QStringList& MatrixChatService::keptStateTypes() {
    // Built once on first call and shared by every caller; these room state types are added to
    // whatever the client keeps.
    static const QStringList types = {
        u"m.room.power_levels"_s,
        u"m.bridge"_s,
        u"io.element.functional_members"_s,
        u"m.room.pinned_events"_s,
        u"com.ravlen.widget.rates"_s,
        u"com.ravlen.admin_title"_s,
        u"m.room.topic"_s,
        u"m.room.join_rules"_s,
    };
    return types;
}

matrix::ClientSettings MatrixChatService::clientSettings(matrix::ClientSettings base) {
    // Only types not already present are appended, so the base list keeps its order and gains no
    // duplicates.
    for (const auto& type : keptStateTypes())
        if (!base.keptStateTypes.contains(type)) base.keptStateTypes.append(type);
    // Overrides any minimum sync interval the base asked for.
    base.sync.minInterval = std::chrono::seconds(1);
    return base;
}

QCoro::Task<void> MatrixChatService::init() {
    // Init and the login, connection and logout calls below go to Session unchanged.
    return session_->init();
}
QCoro::Task<void> MatrixChatService::dispose() {
    // The chat feed closes at the call itself, before the caller awaits the session's dispose.
    chatList_->closeChatsFeed();
    return session_->dispose();
}
async::Stream<bool> MatrixChatService::loggedIn() {
    return session_->loggedIn();
}
async::Stream<ConnectionStatus> MatrixChatService::connectionStatus() {
    return session_->connectionStatus();
}
QCoro::Task<void> MatrixChatService::loginWithToken(QString token) {
    return session_->loginWithToken(std::move(token));
}
QCoro::Task<void> MatrixChatService::logout() {
    return session_->logout(false);
}
QCoro::Task<void> MatrixChatService::logoutEverywhere() {
    // Differs from logout only by passing true.
    return session_->logout(true);
}
void MatrixChatService::setNetworkAvailable(bool available) {
    // Network availability and retries are left to Session.
    session_->setNetworkAvailable(available);
}

void MatrixChatService::retryConnectionNow() {
    session_->retryNow();
}

async::Stream<QList<ChatMessage>> MatrixChatService::watchMessages(QString chatId) {
    // Watching messages and chats goes straight to Timelines and ChatList, outside the guard.
    return timelines_->watchMessages(chatId);
}
QCoro::Task<void> MatrixChatService::sendText(QString chatId, QString text, SendTextOptions options) {
    return timelines_->sendText(std::move(chatId), std::move(text), std::move(options));
}
QCoro::Task<void> MatrixChatService::editText(QString chatId, QString eventId, QString text, QList<StyleRange> styles,
                                              EditTextOptions options) {
    return timelines_->editText(std::move(chatId), std::move(eventId), std::move(text), std::move(styles),
                                std::move(options));
}
QCoro::Task<void> MatrixChatService::forwardMessage(QString sourceChatId, QString messageId, QString targetChatId) {
    // The part and the ids are copied into the work, which may run after this call returns; the
    // guard is given the target chat, where the forward lands.
    auto keep = timelines_;
    auto work = [keep, sourceChatId, messageId, targetChatId]() {
        return keep->forwardMessage(sourceChatId, messageId, targetChatId);
    };
    return core_->guard(std::move(work), chat_guard::Options{targetChatId, false});
}

async::Stream<QList<ChatSummary>> MatrixChatService::watchChats() {
    return chatList_->watchChats();
}

// ---- the directory web API, passed through: its client reports its own failures ------------

QCoro::Task<std::optional<UserIdentity>> MatrixChatService::resolveUser(QString text) {
    return core_->directory->resolve(std::move(text));
}
QCoro::Task<QMap<QString, UserIdentity>> MatrixChatService::getIdentities(QList<QString> userIds) {
    // The id list is converted to a QStringList for the directory client.
    return core_->directory->users(QStringList(userIds));
}
QCoro::Task<UsernameAvailability> MatrixChatService::checkUsername(QString username) {
    return core_->directory->checkUsername(std::move(username));
}
QCoro::Task<UserIdentity> MatrixChatService::setUsername(QString username) {
    return core_->directory->setUsername(std::move(username));
}
QCoro::Task<QList<UserIdentity>> MatrixChatService::searchUsernames(QString query) {
    return core_->directory->search(std::move(query));
}
QCoro::Task<QSet<QString>> MatrixChatService::verifiedPeople() {
    return core_->directory->verified();
}
// ---- the topic parts --------------------------------------------------------------------
// Parameters are copied into each part's own coroutine: the callers' values may go first.

QCoro::Task<void> MatrixChatService::setContactName(QString userId, std::optional<ContactName> name) {
    return people_->setContactName(std::move(userId), std::move(name));
}
QCoro::Task<void> MatrixChatService::setBlocked(QString userId, bool blocked) {
    return people_->setBlocked(std::move(userId), blocked);
}
QCoro::Task<void>
MatrixChatService::updateFolders(std::function<ChatFolders(const std::optional<ChatFolders>&)> change) {
    return folders_->updateFolders(std::move(change));
}
QCoro::Task<void> MatrixChatService::reorderPinned(QList<QString> chatIds) {
    return folders_->reorderPinned(std::move(chatIds));
}
QCoro::Task<void> MatrixChatService::setArchived(QString chatId, bool archived) {
    return folders_->setArchived(std::move(chatId), archived);
}
QCoro::Task<void> MatrixChatService::setPinned(QString chatId, bool pinned) {
    return folders_->setPinned(std::move(chatId), pinned);
}
QCoro::Task<void> MatrixChatService::setDraft(QString chatId, ChatDraft draft) {
    return drafts_->setDraft(std::move(chatId), std::move(draft));
}

// ---- media, files and acting on messages ------------------------------------------------

namespace {

// Runs a Media operation under the guard, the chat's when it acts on one.
template <typename Work>
auto guarded(Core& core, Work work, std::optional<QString> chatId = std::nullopt) {
    // Without a chat id the work is guarded with no chat, as for loads by URI; the second option
    // is false here as in forwardMessage.
    return core.guard(std::move(work), chat_guard::Options{std::move(chatId), false});
}

}  // namespace

// Sending files goes to Media without the guard, unlike loads and downloads.
QCoro::Task<void> MatrixChatService::sendFile(QString chatId, OutgoingFile file, std::optional<QString> replyToId) {
    return media_->sendFile(std::move(chatId), std::move(file), std::move(replyToId));
}

QCoro::Task<void> MatrixChatService::sendImage(QString chatId, OutgoingFile file, std::optional<QString> replyToId) {
    return media_->sendImage(std::move(chatId), std::move(file), std::move(replyToId));
}

QCoro::Task<std::optional<QByteArray>> MatrixChatService::loadMedia(QString uri) {
    // Copies of the Media pointer and the URI go into the work, so both outlive this call.
    auto media = media_;
    return guarded(*core_, [media, uri] { return media->loadMedia(uri); });
}

QCoro::Task<std::optional<QByteArray>> MatrixChatService::loadPicture(QString uri) {
    auto media = media_;
    return guarded(*core_, [media, uri] { return media->loadPicture(uri); });
}

QCoro::Task<std::optional<QByteArray>> MatrixChatService::loadAvatar(QString uri) {
    auto media = media_;
    return guarded(*core_, [media, uri] { return media->loadAvatar(uri); });
}

QCoro::Task<QString> MatrixChatService::downloadMedia(QString uri) {
    auto media = media_;
    return guarded(*core_, [media, uri] { return media->downloadMedia(uri); });
}

// Cache size, clearing and trimming go to Media without the guard.
QCoro::Task<qint64> MatrixChatService::mediaCacheSize() {
    return media_->mediaCacheSize();
}
QCoro::Task<void> MatrixChatService::clearMediaCache() {
    return media_->clearMediaCache();
}

QCoro::Task<qint64> MatrixChatService::trimMediaCache(Duration age, std::optional<qint64> byteLimit) {
    return media_->trimMediaCache(age, byteLimit);
}

QCoro::Task<std::optional<QString>> MatrixChatService::cachedAttachment(QString chatId, QString eventId) {
    // The chat id is passed twice: into the work, and to the guard so it acts for that chat.
    auto media = media_;
    return guarded(
        *core_, [media, chatId, eventId] { return media->cachedAttachment(chatId, eventId); }, chatId);
}

QCoro::Task<QString> MatrixChatService::downloadAttachment(QString chatId, QString eventId,
                                                           ProgressCallback onProgress) {
    auto media = media_;
    return guarded(
        *core_, [media, chatId, eventId, onProgress] { return media->downloadAttachment(chatId, eventId, onProgress); },
        chatId);
}

QCoro::Task<std::optional<QByteArray>> MatrixChatService::loadImage(QString chatId, QString eventId,
                                                                    LoadImageOptions options) {
    auto media = media_;
    return guarded(
        *core_, [media, chatId, eventId, options] { return media->loadImage(chatId, eventId, options); }, chatId);
}

QCoro::Task<void> MatrixChatService::cancelDownload(QString eventId) {
    // The cancel happens in the coroutine body and nothing is awaited, so the task carries only
    // its completion.
    media_->cancelDownload(eventId);
    co_return;
}

QCoro::Task<void> MatrixChatService::toggleReaction(QString chatId, QString eventId, QString key) {
    // Message actions pass straight to MessageActions, which was built with Media and Timelines.
    return actions_->toggleReaction(std::move(chatId), std::move(eventId), std::move(key));
}

QCoro::Task<void> MatrixChatService::hideMessage(QString chatId, QString eventId) {
    return actions_->hideMessage(std::move(chatId), std::move(eventId));
}

QCoro::Task<void> MatrixChatService::deleteMessage(QString chatId, QString eventId) {
    return actions_->deleteMessage(std::move(chatId), std::move(eventId));
}

QCoro::Task<void> MatrixChatService::retrySend(QString chatId, QString localId) {
    return actions_->retrySend(std::move(chatId), std::move(localId));
}

// ---- pins, schedules, search, contacts and places, rates, shared media, stickers ---------

async::Stream<PinnedMessages> MatrixChatService::watchPinnedMessages(QString chatId) {
    // Pins, schedules, search, contacts and locations, shared media and stickers each go to their
    // own part with moved arguments.
    return pinned_->watchPinnedMessages(std::move(chatId));
}
QCoro::Task<void> MatrixChatService::setMessagePinned(QString chatId, QString eventId, bool pinned) {
    return pinned_->setMessagePinned(std::move(chatId), std::move(eventId), pinned);
}
QCoro::Task<std::optional<QList<ScheduledMessage>>> MatrixChatService::scheduledMessages(QString chatId) {
    return scheduled_->scheduledMessages(std::move(chatId));
}
QCoro::Task<void> MatrixChatService::scheduleText(QString chatId, QString text, ScheduleAt at, QList<CustomEmoji> emoji,
                                                  QList<Mention> mentions, std::optional<QString> replyToId,
                                                  QList<StyleRange> styles) {
    return scheduled_->scheduleText(std::move(chatId), std::move(text), std::move(at), std::move(emoji),
                                    std::move(mentions), std::move(replyToId), std::move(styles));
}
QCoro::Task<void> MatrixChatService::scheduleFile(QString chatId, OutgoingFile file, ScheduleAt at,
                                                  std::optional<QString> replyToId) {
    return scheduled_->scheduleFile(std::move(chatId), std::move(file), std::move(at), std::move(replyToId));
}
QCoro::Task<FoundInChats> MatrixChatService::searchAllMessages(QString query, std::optional<QString> continuation) {
    return search_->searchAllMessages(std::move(query), std::move(continuation));
}
QCoro::Task<std::optional<QString>> MatrixChatService::messageSince(QString chatId, QDateTime time) {
    return search_->messageSince(std::move(chatId), std::move(time));
}
QCoro::Task<void> MatrixChatService::sendContact(QString chatId, SharedContact contact,
                                                 std::optional<QString> replyToId) {
    return places_->sendContact(std::move(chatId), std::move(contact), std::move(replyToId));
}
QCoro::Task<void> MatrixChatService::sendLocation(QString chatId, GeoPoint point, std::optional<QString> replyToId) {
    return places_->sendLocation(std::move(chatId), point, std::move(replyToId));
}
async::Stream<std::optional<RatesWidget>> MatrixChatService::watchRatesWidget(QString chatId) {
    // Rate widget calls go to free functions handed Core rather than to a part.
    return matrix_chat_service::watchRatesWidget(core_, std::move(chatId));
}
QCoro::Task<void> MatrixChatService::refreshRatesWidget(QString chatId) {
    return matrix_chat_service::refreshRatesWidget(core_, std::move(chatId));
}
QCoro::Task<RateHistory> MatrixChatService::rateHistory(QString chatId, QString coin, RateRange range) {
    return matrix_chat_service::rateHistory(core_, std::move(chatId), std::move(coin), range);
}
QCoro::Task<SharedPage> MatrixChatService::loadShared(QString chatId, std::optional<QString> from, bool links) {
    return shared_->loadShared(std::move(chatId), std::move(from), links);
}
QCoro::Task<StickerShelf> MatrixChatService::stickerShelf() {
    // stickerShelf answers synchronously, so its value is wrapped in a coroutine with co_return.
    co_return stickers_->stickerShelf();
}
QCoro::Task<void> MatrixChatService::saveStickerShelf(StickerShelf shelf) {
    return stickers_->saveStickerShelf(std::move(shelf));
}
QCoro::Task<StickerPackState> MatrixChatService::stickerPack(QString packName) {
    return stickers_->stickerPack(std::move(packName));
}
QCoro::Task<StickerCatalog> MatrixChatService::stickerCatalog() {
    return stickers_->stickerCatalog();
}
QCoro::Task<StickerPackState> MatrixChatService::addStickerPack(QString packName) {
    return stickers_->addStickerPack(std::move(packName));
}
QCoro::Task<GifConfig> MatrixChatService::gifConfig(bool refresh) {
    return stickers_->gifConfig(refresh);
}
QCoro::Task<QMap<QString, Sticker>> MatrixChatService::animatedEmojiStickers() {
    return stickers_->animatedEmojiStickers();
}
QCoro::Task<Translation> MatrixChatService::translate(QString text, QString targetLanguage) {
    return stickers_->translate(std::move(text), std::move(targetLanguage));
}
