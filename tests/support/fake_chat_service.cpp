#include "tests/support/fake_chat_service.h"

using namespace Qt::StringLiterals;

namespace testsupport {

QList<FakeCall> FakeChatService::callsOf(const QString& operation) const {
    QList<FakeCall> found;
    for (const auto& call : calls_)
        if (call.name == operation) found.append(call);
    return found;
}

QStringList FakeChatService::callNames() const {
    QStringList names;
    for (const auto& call : calls_) names.append(call.name);
    return names;
}

FakeGate FakeChatService::willHold(const QString& operation) {
    FakeGate gate;
    queued_[operation].push_back(Outcome{nullptr, gate.state_});
    return gate;
}

FakeChatService::Outcome FakeChatService::take(const QString& operation) {
    if (auto it = queued_.find(operation); it != queued_.end() && !it->second.empty()) {
        Outcome next = std::move(it->second.front());
        it->second.pop_front();
        return next;
    }
    if (auto it = standing_.find(operation); it != standing_.end()) return it->second;
    return {};
}

QCoro::Task<void> FakeChatService::init() {
    return answer<void>(u"init"_s);
}

QCoro::Task<void> FakeChatService::dispose() {
    return answer<void>(u"dispose"_s);
}

async::Stream<bool> FakeChatService::loggedIn() {
    return watch<bool>(u"loggedIn"_s, QString());
}

async::Stream<ConnectionStatus> FakeChatService::connectionStatus() {
    return watch<ConnectionStatus>(u"connectionStatus"_s, QString());
}

QCoro::Task<void> FakeChatService::loginWithToken(QString token) {
    return answer<void>(u"loginWithToken"_s, std::move(token));
}

QCoro::Task<void> FakeChatService::logout() {
    return answer<void>(u"logout"_s);
}

QCoro::Task<void> FakeChatService::logoutEverywhere() {
    return answer<void>(u"logoutEverywhere"_s);
}

void FakeChatService::setNetworkAvailable(bool available) {
    return now<void>(u"setNetworkAvailable"_s, available);
}

async::Stream<QList<ChatSummary>> FakeChatService::watchChats() {
    return watch<QList<ChatSummary>>(u"watchChats"_s, QString());
}

QCoro::Task<QString> FakeChatService::openSavedMessages() {
    return answer<QString>(u"openSavedMessages"_s);
}

QCoro::Task<QString> FakeChatService::startDirectChat(QString user) {
    return answer<QString>(u"startDirectChat"_s, std::move(user));
}

QCoro::Task<QList<Person>> FakeChatService::searchPeople(QString query) {
    return answer<QList<Person>>(u"searchPeople"_s, std::move(query));
}

async::Stream<QList<ChatMessage>> FakeChatService::watchMessages(QString chatId) {
    return watch<QList<ChatMessage>>(u"watchMessages"_s, chatId, chatId);
}

QCoro::Task<OlderMessages> FakeChatService::loadOlder(QString chatId) {
    return answer<OlderMessages>(u"loadOlder"_s, std::move(chatId));
}

QCoro::Task<void> FakeChatService::sendText(QString chatId, QString text, SendTextOptions options) {
    return answer<void>(u"sendText"_s, std::move(chatId), std::move(text), std::move(options));
}

QCoro::Task<void> FakeChatService::editText(QString chatId, QString eventId, QString text, QList<StyleRange> styles) {
    return answer<void>(u"editText"_s, std::move(chatId), std::move(eventId), std::move(text), std::move(styles));
}

QCoro::Task<void> FakeChatService::hideMessage(QString chatId, QString eventId) {
    return answer<void>(u"hideMessage"_s, std::move(chatId), std::move(eventId));
}

QCoro::Task<void> FakeChatService::toggleReaction(QString chatId, QString eventId, QString key) {
    return answer<void>(u"toggleReaction"_s, std::move(chatId), std::move(eventId), std::move(key));
}

QCoro::Task<void> FakeChatService::markRead(QString chatId) {
    return answer<void>(u"markRead"_s, std::move(chatId));
}

QCoro::Task<void> FakeChatService::markReadUpTo(QString chatId, QString eventId) {
    return answer<void>(u"markReadUpTo"_s, std::move(chatId), std::move(eventId));
}

QCoro::Task<QList<Person>> FakeChatService::readers(QString chatId, QString eventId) {
    return answer<QList<Person>>(u"readers"_s, std::move(chatId), std::move(eventId));
}

QCoro::Task<void> FakeChatService::retrySend(QString chatId, QString localId) {
    return answer<void>(u"retrySend"_s, std::move(chatId), std::move(localId));
}

QCoro::Task<void> FakeChatService::setTyping(QString chatId, bool typing) {
    return answer<void>(u"setTyping"_s, std::move(chatId), typing);
}

QCoro::Task<std::optional<UnreadStart>> FakeChatService::unreadStart(QString chatId) {
    return answer<std::optional<UnreadStart>>(u"unreadStart"_s, std::move(chatId));
}

QCoro::Task<void> FakeChatService::sendAgentCommand(QString chatId, AgentCommand command) {
    return answer<void>(u"sendAgentCommand"_s, std::move(chatId), std::move(command));
}

QCoro::Task<void> FakeChatService::forwardMessage(QString sourceChatId, QString messageId, QString targetChatId) {
    return answer<void>(u"forwardMessage"_s, std::move(sourceChatId), std::move(messageId), std::move(targetChatId));
}

QCoro::Task<void> FakeChatService::sendFile(QString chatId, OutgoingFile file, std::optional<QString> replyToId) {
    return answer<void>(u"sendFile"_s, std::move(chatId), std::move(file), std::move(replyToId));
}

QCoro::Task<void> FakeChatService::sendImage(QString chatId, OutgoingFile file, std::optional<QString> replyToId) {
    return answer<void>(u"sendImage"_s, std::move(chatId), std::move(file), std::move(replyToId));
}

QCoro::Task<void> FakeChatService::sendVoice(QString chatId, OutgoingFile file, std::chrono::milliseconds duration, std::optional<QString> replyToId, QList<int> waveform) {
    return answer<void>(u"sendVoice"_s, std::move(chatId), std::move(file), duration, std::move(replyToId), std::move(waveform));
}

QCoro::Task<std::optional<QByteArray>> FakeChatService::loadMedia(QString uri) {
    return answer<std::optional<QByteArray>>(u"loadMedia"_s, std::move(uri));
}

QCoro::Task<std::optional<QByteArray>> FakeChatService::loadPicture(QString uri) {
    return answer<std::optional<QByteArray>>(u"loadPicture"_s, std::move(uri));
}

QCoro::Task<std::optional<QByteArray>> FakeChatService::loadAvatar(QString uri) {
    return answer<std::optional<QByteArray>>(u"loadAvatar"_s, std::move(uri));
}

QCoro::Task<QString> FakeChatService::downloadMedia(QString uri) {
    return answer<QString>(u"downloadMedia"_s, std::move(uri));
}

QCoro::Task<Transcription> FakeChatService::transcribeMedia(QString uri) {
    return answer<Transcription>(u"transcribeMedia"_s, std::move(uri));
}

QCoro::Task<qint64> FakeChatService::mediaCacheSize() {
    return answer<qint64>(u"mediaCacheSize"_s);
}

QCoro::Task<void> FakeChatService::clearMediaCache() {
    return answer<void>(u"clearMediaCache"_s);
}

QCoro::Task<qint64> FakeChatService::trimMediaCache(std::chrono::milliseconds age, std::optional<qint64> byteLimit) {
    return answer<qint64>(u"trimMediaCache"_s, age, std::move(byteLimit));
}

QCoro::Task<void> FakeChatService::scheduleText(QString chatId, QString text, ScheduleAt at, QList<CustomEmoji> emoji, QList<Mention> mentions, std::optional<QString> replyToId, QList<StyleRange> styles) {
    return answer<void>(u"scheduleText"_s, std::move(chatId), std::move(text), std::move(at), std::move(emoji), std::move(mentions), std::move(replyToId), std::move(styles));
}

QCoro::Task<void> FakeChatService::scheduleFile(QString chatId, OutgoingFile file, ScheduleAt at, std::optional<QString> replyToId) {
    return answer<void>(u"scheduleFile"_s, std::move(chatId), std::move(file), std::move(at), std::move(replyToId));
}

QCoro::Task<std::optional<QList<ScheduledMessage>>> FakeChatService::scheduledMessages(QString chatId) {
    return answer<std::optional<QList<ScheduledMessage>>>(u"scheduledMessages"_s, std::move(chatId));
}

QCoro::Task<void> FakeChatService::rescheduleMessage(QString chatId, QString scheduledId, QDateTime time) {
    return answer<void>(u"rescheduleMessage"_s, std::move(chatId), std::move(scheduledId), std::move(time));
}

QCoro::Task<void> FakeChatService::editScheduledText(QString chatId, QString scheduledId, QString text) {
    return answer<void>(u"editScheduledText"_s, std::move(chatId), std::move(scheduledId), std::move(text));
}

QCoro::Task<void> FakeChatService::deleteScheduled(QString chatId, QList<QString> scheduledIds) {
    return answer<void>(u"deleteScheduled"_s, std::move(chatId), std::move(scheduledIds));
}

QCoro::Task<void> FakeChatService::sendScheduledNow(QString chatId, QList<QString> scheduledIds) {
    return answer<void>(u"sendScheduledNow"_s, std::move(chatId), std::move(scheduledIds));
}

QCoro::Task<void> FakeChatService::sendContact(QString chatId, SharedContact contact, std::optional<QString> replyToId) {
    return answer<void>(u"sendContact"_s, std::move(chatId), std::move(contact), std::move(replyToId));
}

QCoro::Task<void> FakeChatService::sendLocation(QString chatId, GeoPoint point, std::optional<QString> replyToId) {
    return answer<void>(u"sendLocation"_s, std::move(chatId), std::move(point), std::move(replyToId));
}

QCoro::Task<std::optional<QString>> FakeChatService::cachedAttachment(QString chatId, QString eventId) {
    return answer<std::optional<QString>>(u"cachedAttachment"_s, std::move(chatId), std::move(eventId));
}

QCoro::Task<QString> FakeChatService::downloadAttachment(QString chatId, QString eventId, ProgressCallback onProgress) {
    return answer<QString>(u"downloadAttachment"_s, std::move(chatId), std::move(eventId), std::move(onProgress));
}

QCoro::Task<std::optional<QByteArray>> FakeChatService::loadImage(QString chatId, QString eventId, LoadImageOptions options) {
    return answer<std::optional<QByteArray>>(u"loadImage"_s, std::move(chatId), std::move(eventId), std::move(options));
}

QCoro::Task<QString> FakeChatService::createGroup(std::optional<OutgoingFile> picture, QList<QString> memberIds, QString name) {
    return answer<QString>(u"createGroup"_s, std::move(picture), std::move(memberIds), std::move(name));
}

QCoro::Task<void> FakeChatService::addMember(QString chatId, QString userId) {
    return answer<void>(u"addMember"_s, std::move(chatId), std::move(userId));
}

QCoro::Task<void> FakeChatService::removeMember(QString chatId, QString userId) {
    return answer<void>(u"removeMember"_s, std::move(chatId), std::move(userId));
}

QCoro::Task<void> FakeChatService::leaveChat(QString chatId) {
    return answer<void>(u"leaveChat"_s, std::move(chatId));
}

QCoro::Task<void> FakeChatService::renameChat(QString chatId, QString name) {
    return answer<void>(u"renameChat"_s, std::move(chatId), std::move(name));
}

QCoro::Task<void> FakeChatService::setChatAvatar(QString chatId, OutgoingFile picture) {
    return answer<void>(u"setChatAvatar"_s, std::move(chatId), std::move(picture));
}

QCoro::Task<void> FakeChatService::setMuted(QString chatId, bool muted) {
    return answer<void>(u"setMuted"_s, std::move(chatId), muted);
}

QCoro::Task<void> FakeChatService::muteFor(QString chatId, std::chrono::milliseconds duration) {
    return answer<void>(u"muteFor"_s, std::move(chatId), duration);
}

async::Stream<std::optional<ChatDetails>> FakeChatService::watchChatDetails(QString chatId) {
    return watch<std::optional<ChatDetails>>(u"watchChatDetails"_s, chatId, chatId);
}

QCoro::Task<void> FakeChatService::deleteTelegramChat(QString chatId, bool forEveryone) {
    return answer<void>(u"deleteTelegramChat"_s, std::move(chatId), forEveryone);
}

ServiceMemory FakeChatService::memory() {
    return now<ServiceMemory>(u"memory"_s);
}

void FakeChatService::trimMemory() {
    return now<void>(u"trimMemory"_s);
}

QCoro::Task<void> FakeChatService::deleteChat(QString chatId) {
    return answer<void>(u"deleteChat"_s, std::move(chatId));
}

async::Stream<QString> FakeChatService::goneChats() {
    return watch<QString>(u"goneChats"_s, QString());
}

QCoro::Task<UserProfile> FakeChatService::getProfile(QString userId) {
    return answer<UserProfile>(u"getProfile"_s, std::move(userId));
}

async::Stream<UserProfile> FakeChatService::watchOwnProfile() {
    return watch<UserProfile>(u"watchOwnProfile"_s, QString());
}

QCoro::Task<void> FakeChatService::setDisplayName(QString name) {
    return answer<void>(u"setDisplayName"_s, std::move(name));
}

QCoro::Task<void> FakeChatService::setAbout(QString text) {
    return answer<void>(u"setAbout"_s, std::move(text));
}

QCoro::Task<void> FakeChatService::setAvatar(OutgoingFile picture) {
    return answer<void>(u"setAvatar"_s, std::move(picture));
}

QCoro::Task<QList<QString>> FakeChatService::profilePhotos(QString userId) {
    return answer<QList<QString>>(u"profilePhotos"_s, std::move(userId));
}

QCoro::Task<void> FakeChatService::setMainProfilePhoto(QString photo) {
    return answer<void>(u"setMainProfilePhoto"_s, std::move(photo));
}

QCoro::Task<void> FakeChatService::deleteProfilePhoto(QString photo) {
    return answer<void>(u"deleteProfilePhoto"_s, std::move(photo));
}

QCoro::Task<QList<DeviceSession>> FakeChatService::getDevices() {
    return answer<QList<DeviceSession>>(u"getDevices"_s);
}

QCoro::Task<void> FakeChatService::renameDevice(QString deviceId, QString name) {
    return answer<void>(u"renameDevice"_s, std::move(deviceId), std::move(name));
}

QCoro::Task<bool> FakeChatService::endDevice(QString deviceId) {
    return answer<bool>(u"endDevice"_s, std::move(deviceId));
}

QCoro::Task<void> FakeChatService::setPresenceSharing(bool share) {
    return answer<void>(u"setPresenceSharing"_s, share);
}

async::Stream<std::optional<UserPresence>> FakeChatService::watchPresence(QString userId) {
    return watch<std::optional<UserPresence>>(u"watchPresence"_s, userId, userId);
}

QCoro::Task<void> FakeChatService::setActive(bool foreground) {
    return answer<void>(u"setActive"_s, foreground);
}

QCoro::Task<QList<Person>> FakeChatService::everybody() {
    return answer<QList<Person>>(u"everybody"_s);
}

QCoro::Task<std::optional<UserIdentity>> FakeChatService::resolveUser(QString text) {
    return answer<std::optional<UserIdentity>>(u"resolveUser"_s, std::move(text));
}

QCoro::Task<QMap<QString, UserIdentity>> FakeChatService::getIdentities(QList<QString> userIds) {
    return answer<QMap<QString, UserIdentity>>(u"getIdentities"_s, std::move(userIds));
}

QCoro::Task<UserIdentity> FakeChatService::getOwnIdentity() {
    return answer<UserIdentity>(u"getOwnIdentity"_s);
}

QCoro::Task<UsernameAvailability> FakeChatService::checkUsername(QString username) {
    return answer<UsernameAvailability>(u"checkUsername"_s, std::move(username));
}

QCoro::Task<UserIdentity> FakeChatService::setUsername(QString username) {
    return answer<UserIdentity>(u"setUsername"_s, std::move(username));
}

QCoro::Task<QList<UserIdentity>> FakeChatService::searchUsernames(QString query) {
    return answer<QList<UserIdentity>>(u"searchUsernames"_s, std::move(query));
}

QCoro::Task<QSet<QString>> FakeChatService::verifiedPeople() {
    return answer<QSet<QString>>(u"verifiedPeople"_s);
}

QCoro::Task<void> FakeChatService::setContactName(QString userId, std::optional<ContactName> name) {
    return answer<void>(u"setContactName"_s, std::move(userId), std::move(name));
}

async::Stream<QMap<QString, ContactName>> FakeChatService::watchContactNames() {
    return watch<QMap<QString, ContactName>>(u"watchContactNames"_s, QString());
}

QCoro::Task<void> FakeChatService::setBlocked(QString userId, bool blocked) {
    return answer<void>(u"setBlocked"_s, std::move(userId), blocked);
}

async::Stream<QSet<QString>> FakeChatService::watchBlockedUsers() {
    return watch<QSet<QString>>(u"watchBlockedUsers"_s, QString());
}

QCoro::Task<void> FakeChatService::setGroupInvites(GroupInvites who) {
    return answer<void>(u"setGroupInvites"_s, std::move(who));
}

async::Stream<GroupInvites> FakeChatService::watchGroupInvites() {
    return watch<GroupInvites>(u"watchGroupInvites"_s, QString());
}

async::Stream<std::optional<ChatFolders>> FakeChatService::watchFolders() {
    return watch<std::optional<ChatFolders>>(u"watchFolders"_s, QString());
}

QCoro::Task<void> FakeChatService::updateFolders(std::function<ChatFolders(const std::optional<ChatFolders>&)> change) {
    return answer<void>(u"updateFolders"_s, std::move(change));
}

QCoro::Task<void> FakeChatService::reorderPinned(QList<QString> chatIds) {
    return answer<void>(u"reorderPinned"_s, std::move(chatIds));
}

async::Stream<QMap<QString, ChatDraft>> FakeChatService::watchDrafts() {
    return watch<QMap<QString, ChatDraft>>(u"watchDrafts"_s, QString());
}

QCoro::Task<void> FakeChatService::setDraft(QString chatId, ChatDraft draft) {
    return answer<void>(u"setDraft"_s, std::move(chatId), std::move(draft));
}

QCoro::Task<void> FakeChatService::setMessagePinned(QString chatId, QString eventId, bool pinned) {
    return answer<void>(u"setMessagePinned"_s, std::move(chatId), std::move(eventId), pinned);
}

QCoro::Task<void> FakeChatService::unpinAllMessages(QString chatId) {
    return answer<void>(u"unpinAllMessages"_s, std::move(chatId));
}

async::Stream<PinnedMessages> FakeChatService::watchPinnedMessages(QString chatId) {
    return watch<PinnedMessages>(u"watchPinnedMessages"_s, chatId, chatId);
}

QCoro::Task<void> FakeChatService::registerPusher(QString pushKey, bool replace, QString language) {
    return answer<void>(u"registerPusher"_s, std::move(pushKey), replace, std::move(language));
}

QCoro::Task<void> FakeChatService::unregisterPusher(QString pushKey) {
    return answer<void>(u"unregisterPusher"_s, std::move(pushKey));
}

QCoro::Task<FoundMessages> FakeChatService::searchMessages(QString chatId, QString query, std::optional<QString> senderId, std::optional<QString> next) {
    return answer<FoundMessages>(u"searchMessages"_s, std::move(chatId), std::move(query), std::move(senderId), std::move(next));
}

QCoro::Task<FoundInChats> FakeChatService::searchAllMessages(QString query, std::optional<QString> continuation) {
    return answer<FoundInChats>(u"searchAllMessages"_s, std::move(query), std::move(continuation));
}

QCoro::Task<std::optional<QString>> FakeChatService::messageSince(QString chatId, QDateTime time) {
    return answer<std::optional<QString>>(u"messageSince"_s, std::move(chatId), std::move(time));
}

QCoro::Task<SharedPage> FakeChatService::loadShared(QString chatId, std::optional<QString> from, bool links) {
    return answer<SharedPage>(u"loadShared"_s, std::move(chatId), std::move(from), links);
}

async::Stream<IncomingMessage> FakeChatService::incomingMessages() {
    return watch<IncomingMessage>(u"incomingMessages"_s, QString());
}

QCoro::Task<bool> FakeChatService::clearHistory(QString chatId, bool forEveryone) {
    return answer<bool>(u"clearHistory"_s, std::move(chatId), forEveryone);
}

QCoro::Task<void> FakeChatService::markUnread(QString chatId, bool unread) {
    return answer<void>(u"markUnread"_s, std::move(chatId), unread);
}

QCoro::Task<std::optional<LinkPreview>> FakeChatService::linkPreview(QString url) {
    return answer<std::optional<LinkPreview>>(u"linkPreview"_s, std::move(url));
}

async::Stream<std::optional<TelegramSponsored>> FakeChatService::watchSponsored(QString chatId) {
    return watch<std::optional<TelegramSponsored>>(u"watchSponsored"_s, chatId, chatId);
}

QCoro::Task<void> FakeChatService::telegramSponsoredSeen(QString chatId, QString sponsoredId) {
    return answer<void>(u"telegramSponsoredSeen"_s, std::move(chatId), std::move(sponsoredId));
}

QCoro::Task<void> FakeChatService::telegramSponsoredClick(QString chatId, QString sponsoredId) {
    return answer<void>(u"telegramSponsoredClick"_s, std::move(chatId), std::move(sponsoredId));
}

QCoro::Task<std::optional<SponsoredReport>> FakeChatService::telegramSponsoredReport(QString chatId, QString sponsoredId, std::optional<QString> option) {
    return answer<std::optional<SponsoredReport>>(u"telegramSponsoredReport"_s, std::move(chatId), std::move(sponsoredId), std::move(option));
}

async::Stream<std::optional<RatesWidget>> FakeChatService::watchRatesWidget(QString chatId) {
    return watch<std::optional<RatesWidget>>(u"watchRatesWidget"_s, chatId, chatId);
}

QCoro::Task<void> FakeChatService::refreshRatesWidget(QString chatId) {
    return answer<void>(u"refreshRatesWidget"_s, std::move(chatId));
}

QCoro::Task<RateHistory> FakeChatService::rateHistory(QString chatId, QString coin, RateRange range) {
    return answer<RateHistory>(u"rateHistory"_s, std::move(chatId), std::move(coin), std::move(range));
}

QCoro::Task<StickerShelf> FakeChatService::stickerShelf() {
    return answer<StickerShelf>(u"stickerShelf"_s);
}

QCoro::Task<void> FakeChatService::saveStickerShelf(StickerShelf shelf) {
    return answer<void>(u"saveStickerShelf"_s, std::move(shelf));
}

QCoro::Task<StickerPackState> FakeChatService::stickerPack(QString packName) {
    return answer<StickerPackState>(u"stickerPack"_s, std::move(packName));
}

QCoro::Task<StickerCatalog> FakeChatService::stickerCatalog() {
    return answer<StickerCatalog>(u"stickerCatalog"_s);
}

QCoro::Task<StickerPackState> FakeChatService::addStickerPack(QString packName) {
    return answer<StickerPackState>(u"addStickerPack"_s, std::move(packName));
}

QCoro::Task<void> FakeChatService::sendSticker(QString chatId, Sticker sticker, std::optional<QString> replyToId) {
    return answer<void>(u"sendSticker"_s, std::move(chatId), std::move(sticker), std::move(replyToId));
}

QCoro::Task<void> FakeChatService::sendGif(QString chatId, WebGif gif, std::optional<QString> replyToId) {
    return answer<void>(u"sendGif"_s, std::move(chatId), std::move(gif), std::move(replyToId));
}

QCoro::Task<GifConfig> FakeChatService::gifConfig(bool refresh) {
    return answer<GifConfig>(u"gifConfig"_s, refresh);
}

QCoro::Task<QMap<QString, Sticker>> FakeChatService::animatedEmojiStickers() {
    return answer<QMap<QString, Sticker>>(u"animatedEmojiStickers"_s);
}

QCoro::Task<Translation> FakeChatService::translate(QString text, QString targetLanguage) {
    return answer<Translation>(u"translate"_s, std::move(text), std::move(targetLanguage));
}

QCoro::Task<QString> FakeChatService::joinGroup(GroupLinkInfo link) {
    return answer<QString>(u"joinGroup"_s, std::move(link));
}

QCoro::Task<GroupLinkInfo> FakeChatService::checkGroupLink(QString linkText) {
    return answer<GroupLinkInfo>(u"checkGroupLink"_s, std::move(linkText));
}

QCoro::Task<void> FakeChatService::closeGroupLink(QString chatId) {
    return answer<void>(u"closeGroupLink"_s, std::move(chatId));
}

QCoro::Task<std::optional<TelegramChatInfo>> FakeChatService::telegramChatInfo(QString chatId, std::optional<QString> account) {
    return answer<std::optional<TelegramChatInfo>>(u"telegramChatInfo"_s, std::move(chatId), std::move(account));
}

QCoro::Task<std::optional<QString>> FakeChatService::telegramChatLink(QString chatId) {
    return answer<std::optional<QString>>(u"telegramChatLink"_s, std::move(chatId));
}

QCoro::Task<std::optional<TelegramMembers>> FakeChatService::telegramChatMembers(QString chatId, int limit, TelegramMembersQuery query) {
    return answer<std::optional<TelegramMembers>>(u"telegramChatMembers"_s, std::move(chatId), limit, std::move(query));
}

QCoro::Task<std::optional<TelegramMemberProfile>> FakeChatService::telegramMember(QString chatId, QString userId) {
    return answer<std::optional<TelegramMemberProfile>>(u"telegramMember"_s, std::move(chatId), std::move(userId));
}

QCoro::Task<QList<TelegramMissed>> FakeChatService::telegramAddMembers(QString chatId, QList<QString> userIds, std::optional<QString> account) {
    return answer<QList<TelegramMissed>>(u"telegramAddMembers"_s, std::move(chatId), std::move(userIds), std::move(account));
}

QCoro::Task<void> FakeChatService::telegramRemoveMember(QString chatId, TelegramPeerRef member, bool ban) {
    return answer<void>(u"telegramRemoveMember"_s, std::move(chatId), std::move(member), ban);
}

QCoro::Task<void> FakeChatService::telegramRestrictMember(QString chatId, TelegramPeerRef member, TelegramMemberRights rights, std::optional<QString> account, std::optional<QDateTime> until) {
    return answer<void>(u"telegramRestrictMember"_s, std::move(chatId), std::move(member), std::move(rights), std::move(account), std::move(until));
}

QCoro::Task<void> FakeChatService::telegramSetAdmin(QString chatId, TelegramPeerRef member, TelegramAdminRights rights, TelegramAdminOptions options) {
    return answer<void>(u"telegramSetAdmin"_s, std::move(chatId), std::move(member), std::move(rights), std::move(options));
}

QCoro::Task<void> FakeChatService::telegramSetPermissions(QString chatId, TelegramMemberRights rights, std::optional<std::chrono::milliseconds> slowMode) {
    return answer<void>(u"telegramSetPermissions"_s, std::move(chatId), std::move(rights), std::move(slowMode));
}

QCoro::Task<void> FakeChatService::telegramEditChat(QString chatId, TelegramChatEdit edit) {
    return answer<void>(u"telegramEditChat"_s, std::move(chatId), std::move(edit));
}

QCoro::Task<QString> FakeChatService::telegramRevokeLink(QString chatId) {
    return answer<QString>(u"telegramRevokeLink"_s, std::move(chatId));
}

QCoro::Task<TelegramStep> FakeChatService::telegramStart(std::optional<QString> reconnectId) {
    return answer<TelegramStep>(u"telegramStart"_s, std::move(reconnectId));
}

QCoro::Task<TelegramStep> FakeChatService::telegramSubmit(TelegramStep step, QString input) {
    return answer<TelegramStep>(u"telegramSubmit"_s, std::move(step), std::move(input));
}

QCoro::Task<void> FakeChatService::telegramCancel(TelegramStep step) {
    return answer<void>(u"telegramCancel"_s, std::move(step));
}

QCoro::Task<BridgeStatus> FakeChatService::telegramStatus() {
    return answer<BridgeStatus>(u"telegramStatus"_s);
}

QCoro::Task<void> FakeChatService::telegramDisconnect(QString loginId) {
    return answer<void>(u"telegramDisconnect"_s, std::move(loginId));
}

QCoro::Task<void> FakeChatService::telegramEnsureBridgeDevice() {
    return answer<void>(u"telegramEnsureBridgeDevice"_s);
}

QCoro::Task<TelegramFolders> FakeChatService::telegramFolders(std::optional<QString> account) {
    return answer<TelegramFolders>(u"telegramFolders"_s, std::move(account));
}

QCoro::Task<TelegramFolderPull> FakeChatService::telegramPullFolder(int folderId, std::optional<QString> account) {
    return answer<TelegramFolderPull>(u"telegramPullFolder"_s, folderId, std::move(account));
}

QCoro::Task<bool> FakeChatService::telegramRefreshContacts(QList<QString> accounts) {
    return answer<bool>(u"telegramRefreshContacts"_s, std::move(accounts));
}

QCoro::Task<QList<EmojiGroup>> FakeChatService::telegramEmojiGroups() {
    return answer<QList<EmojiGroup>>(u"telegramEmojiGroups"_s);
}

QCoro::Task<TelegramStickerSets> FakeChatService::telegramStickerSets(std::optional<QString> account) {
    return answer<TelegramStickerSets>(u"telegramStickerSets"_s, std::move(account));
}

QCoro::Task<TelegramExport> FakeChatService::telegramExport(QString chatId, std::optional<QString> account) {
    return answer<TelegramExport>(u"telegramExport"_s, std::move(chatId), std::move(account));
}

QCoro::Task<TelegramExport> FakeChatService::telegramExportState(std::optional<QString> account) {
    return answer<TelegramExport>(u"telegramExportState"_s, std::move(account));
}

QCoro::Task<TelegramExport> FakeChatService::telegramExportStop(std::optional<QString> account) {
    return answer<TelegramExport>(u"telegramExportStop"_s, std::move(account));
}

QCoro::Task<WhatsAppStep> FakeChatService::whatsappStart(std::optional<QString> reconnectId) {
    return answer<WhatsAppStep>(u"whatsappStart"_s, std::move(reconnectId));
}

QCoro::Task<WhatsAppStep> FakeChatService::whatsappSubmitPhone(WhatsAppStep step, QString phone) {
    return answer<WhatsAppStep>(u"whatsappSubmitPhone"_s, std::move(step), std::move(phone));
}

QCoro::Task<void> FakeChatService::whatsappCancel(WhatsAppStep step) {
    return answer<void>(u"whatsappCancel"_s, std::move(step));
}

QCoro::Task<BridgeStatus> FakeChatService::whatsappStatus() {
    return answer<BridgeStatus>(u"whatsappStatus"_s);
}

QCoro::Task<void> FakeChatService::whatsappDisconnect(QString loginId) {
    return answer<void>(u"whatsappDisconnect"_s, std::move(loginId));
}

QCoro::Task<void> FakeChatService::whatsappEnsureBridgeDevice() {
    return answer<void>(u"whatsappEnsureBridgeDevice"_s);
}

QCoro::Task<InstagramStep> FakeChatService::instagramStart(std::optional<QString> loginId) {
    return answer<InstagramStep>(u"instagramStart"_s, std::move(loginId));
}

QCoro::Task<InstagramStep> FakeChatService::instagramSubmit(InstagramStep step, InstagramWebSession session) {
    return answer<InstagramStep>(u"instagramSubmit"_s, std::move(step), std::move(session));
}

QCoro::Task<void> FakeChatService::instagramCancel(InstagramStep step) {
    return answer<void>(u"instagramCancel"_s, std::move(step));
}

QCoro::Task<BridgeStatus> FakeChatService::instagramStatus() {
    return answer<BridgeStatus>(u"instagramStatus"_s);
}

QCoro::Task<void> FakeChatService::instagramDisconnect(QString loginId) {
    return answer<void>(u"instagramDisconnect"_s, std::move(loginId));
}

QCoro::Task<void> FakeChatService::instagramEnsureBridgeDevice() {
    return answer<void>(u"instagramEnsureBridgeDevice"_s);
}

QCoro::Task<std::shared_ptr<InstagramProxy>> FakeChatService::instagramProxy() {
    return answer<std::shared_ptr<InstagramProxy>>(u"instagramProxy"_s);
}

QCoro::Task<void> FakeChatService::loadInstagramVideo(QString eventId) {
    return answer<void>(u"loadInstagramVideo"_s, std::move(eventId));
}

QCoro::Task<std::optional<QList<PollResults>>> FakeChatService::telegramPollResults(QString chatId, QList<QString> eventIds, std::optional<QString> account) {
    return answer<std::optional<QList<PollResults>>>(u"telegramPollResults"_s, std::move(chatId), std::move(eventIds), std::move(account));
}

QCoro::Task<PollResults> FakeChatService::telegramVote(QString chatId, QString eventId, QList<QString> options, std::optional<QString> account) {
    return answer<PollResults>(u"telegramVote"_s, std::move(chatId), std::move(eventId), std::move(options), std::move(account));
}

QCoro::Task<void> FakeChatService::telegramMuteChat(QString chatId, bool muted, std::optional<QDateTime> until) {
    return answer<void>(u"telegramMuteChat"_s, std::move(chatId), muted, std::move(until));
}

QCoro::Task<TelegramCreated> FakeChatService::telegramCreateChat(std::optional<QString> account, QString title, TelegramNewChat kind, QList<QString> memberIds, QString about) {
    return answer<TelegramCreated>(u"telegramCreateChat"_s, std::move(account), std::move(title), std::move(kind), std::move(memberIds), std::move(about));
}

QCoro::Task<std::optional<QString>> FakeChatService::telegramCreateTopic(QString chatId, QString title) {
    return answer<std::optional<QString>>(u"telegramCreateTopic"_s, std::move(chatId), std::move(title));
}

QCoro::Task<void> FakeChatService::telegramEditTopic(QString chatId, std::optional<QString> account, TelegramTopicEdit edit) {
    return answer<void>(u"telegramEditTopic"_s, std::move(chatId), std::move(account), std::move(edit));
}

QCoro::Task<std::optional<TelegramLinkInfo>> FakeChatService::telegramCheckLink(QString link, std::optional<QString> account) {
    return answer<std::optional<TelegramLinkInfo>>(u"telegramCheckLink"_s, std::move(link), std::move(account));
}

QCoro::Task<TelegramJoin> FakeChatService::telegramJoinLink(QString link, std::optional<QString> account) {
    return answer<TelegramJoin>(u"telegramJoinLink"_s, std::move(link), std::move(account));
}

QCoro::Task<std::optional<TelegramVoters>> FakeChatService::telegramPollVoters(QString chatId, QString eventId, QString option, int limit, std::optional<QString> offset, std::optional<QString> account) {
    return answer<std::optional<TelegramVoters>>(u"telegramPollVoters"_s, std::move(chatId), std::move(eventId), std::move(option), limit, std::move(offset), std::move(account));
}

QCoro::Task<std::optional<QList<ChatBot>>> FakeChatService::telegramCommands(QString chatId, std::optional<QString> account) {
    return answer<std::optional<QList<ChatBot>>>(u"telegramCommands"_s, std::move(chatId), std::move(account));
}

QCoro::Task<BotCallbackAnswer> FakeChatService::telegramBotCallback(QString chatId, QString eventId, TelegramButton button, std::optional<QString> account) {
    return answer<BotCallbackAnswer>(u"telegramBotCallback"_s, std::move(chatId), std::move(eventId), std::move(button), std::move(account));
}

QCoro::Task<void> FakeChatService::telegramCreatePoll(QString chatId, NewPoll poll, std::optional<QString> account, std::optional<QString> replyToId) {
    return answer<void>(u"telegramCreatePoll"_s, std::move(chatId), std::move(poll), std::move(account), std::move(replyToId));
}

QCoro::Task<QList<Reaction>> FakeChatService::telegramReactComment(QString chatId, QString postEventId, int commentId, QString reaction, std::optional<QString> account) {
    return answer<QList<Reaction>>(u"telegramReactComment"_s, std::move(chatId), std::move(postEventId), commentId, std::move(reaction), std::move(account));
}

QCoro::Task<std::optional<QString>> FakeChatService::telegramUploadCommentFile(OutgoingFile file, QString chatId, ProgressCallback onProgress) {
    return answer<std::optional<QString>>(u"telegramUploadCommentFile"_s, std::move(file), std::move(chatId), std::move(onProgress));
}

QCoro::Task<std::optional<VideoStream>> FakeChatService::videoStream(QString chatId, QString eventId) {
    return answer<std::optional<VideoStream>>(u"videoStream"_s, std::move(chatId), std::move(eventId));
}

QCoro::Task<void> FakeChatService::cancelDownload(QString eventId) {
    return answer<void>(u"cancelDownload"_s, std::move(eventId));
}

QCoro::Task<void> FakeChatService::deleteMessage(QString chatId, QString eventId) {
    return answer<void>(u"deleteMessage"_s, std::move(chatId), std::move(eventId));
}

QCoro::Task<std::optional<ChatMessage>> FakeChatService::messageById(QString chatId, QString eventId) {
    return answer<std::optional<ChatMessage>>(u"messageById"_s, std::move(chatId), std::move(eventId));
}

QCoro::Task<TelegramBotStart> FakeChatService::telegramOpenBot(QString username, std::optional<QString> account) {
    return answer<TelegramBotStart>(u"telegramOpenBot"_s, std::move(username), std::move(account));
}

QCoro::Task<TelegramBotStart> FakeChatService::telegramStartBot(std::optional<QString> account, QString startText, TelegramBotTarget target) {
    return answer<TelegramBotStart>(u"telegramStartBot"_s, std::move(account), std::move(startText), std::move(target));
}

QCoro::Task<void> FakeChatService::telegramBlockBot(QString chatId, std::optional<QString> account) {
    return answer<void>(u"telegramBlockBot"_s, std::move(chatId), std::move(account));
}

QCoro::Task<std::optional<QByteArray>> FakeChatService::telegramBotPhoto(QString botPeer, std::optional<QString> account) {
    return answer<std::optional<QByteArray>>(u"telegramBotPhoto"_s, std::move(botPeer), std::move(account));
}

QCoro::Task<BotUrlAuth> FakeChatService::telegramBotUrlAuth(QString chatId, QString eventId, TelegramButton button, std::optional<QString> account, bool confirm, bool writeAccess) {
    return answer<BotUrlAuth>(u"telegramBotUrlAuth"_s, std::move(chatId), std::move(eventId), std::move(button), std::move(account), confirm, writeAccess);
}

QCoro::Task<std::optional<QUrl>> FakeChatService::telegramBotPlainUrl(QString chatId, QString eventId, TelegramButton button, std::optional<QString> account) {
    return answer<std::optional<QUrl>>(u"telegramBotPlainUrl"_s, std::move(chatId), std::move(eventId), std::move(button), std::move(account));
}

QCoro::Task<InlineResults> FakeChatService::telegramInlineQuery(QString chatId, QString botUsername, QString query, std::optional<QString> account, QString offset) {
    return answer<InlineResults>(u"telegramInlineQuery"_s, std::move(chatId), std::move(botUsername), std::move(query), std::move(account), std::move(offset));
}

QCoro::Task<void> FakeChatService::telegramInlineSend(QString chatId, QString queryId, QString resultId, std::optional<QString> account, std::optional<QString> replyToId) {
    return answer<void>(u"telegramInlineSend"_s, std::move(chatId), std::move(queryId), std::move(resultId), std::move(account), std::move(replyToId));
}

QCoro::Task<std::optional<QByteArray>> FakeChatService::telegramInlineThumb(QString queryId, QString resultId, std::optional<QString> account) {
    return answer<std::optional<QByteArray>>(u"telegramInlineThumb"_s, std::move(queryId), std::move(resultId), std::move(account));
}

QCoro::Task<void> FakeChatService::telegramShareContact(QString chatId, std::optional<QString> account) {
    return answer<void>(u"telegramShareContact"_s, std::move(chatId), std::move(account));
}

QCoro::Task<CommentsPage> FakeChatService::telegramComments(QString chatId, QString postEventId, std::optional<QString> account, std::optional<int> after, std::optional<int> before) {
    return answer<CommentsPage>(u"telegramComments"_s, std::move(chatId), std::move(postEventId), std::move(account), std::move(after), std::move(before));
}

QCoro::Task<TelegramComment> FakeChatService::telegramSendComment(QString chatId, QString postEventId, std::optional<int> replyToComment, QString text, std::optional<CommentUpload> upload, std::optional<QString> account) {
    return answer<TelegramComment>(u"telegramSendComment"_s, std::move(chatId), std::move(postEventId), std::move(replyToComment), std::move(text), std::move(upload), std::move(account));
}

QCoro::Task<void> FakeChatService::telegramReadComments(QString chatId, QString postEventId, int lastReadComment, std::optional<QString> account) {
    return answer<void>(u"telegramReadComments"_s, std::move(chatId), std::move(postEventId), lastReadComment, std::move(account));
}

QCoro::Task<void> FakeChatService::telegramJoinComments(QString chatId, QString postEventId, std::optional<QString> account) {
    return answer<void>(u"telegramJoinComments"_s, std::move(chatId), std::move(postEventId), std::move(account));
}

QCoro::Task<std::optional<QList<PostCounters>>> FakeChatService::telegramPostCounters(QString chatId, QList<QString> postEventIds, std::optional<QString> account) {
    return answer<std::optional<QList<PostCounters>>>(u"telegramPostCounters"_s, std::move(chatId), std::move(postEventIds), std::move(account));
}

QCoro::Task<TelegramStories> FakeChatService::telegramHiddenStories(std::optional<QString> account) {
    return answer<TelegramStories>(u"telegramHiddenStories"_s, std::move(account));
}

QCoro::Task<void> FakeChatService::telegramHideStories(qint64 peer, bool hidden, std::optional<QString> account) {
    return answer<void>(u"telegramHideStories"_s, peer, hidden, std::move(account));
}

QCoro::Task<TelegramStories> FakeChatService::telegramStories(std::optional<QString> account) {
    return answer<TelegramStories>(u"telegramStories"_s, std::move(account));
}

QCoro::Task<TelegramStoryPeer> FakeChatService::telegramStory(qint64 peer, int storyId, std::optional<QString> account) {
    return answer<TelegramStoryPeer>(u"telegramStory"_s, peer, storyId, std::move(account));
}

QCoro::Task<TelegramStoryPeer> FakeChatService::telegramPeerStories(qint64 peer, std::optional<QString> account) {
    return answer<TelegramStoryPeer>(u"telegramPeerStories"_s, peer, std::move(account));
}

QCoro::Task<void> FakeChatService::telegramReadStories(qint64 peer, int upToStoryId, std::optional<QString> account) {
    return answer<void>(u"telegramReadStories"_s, peer, upToStoryId, std::move(account));
}

QCoro::Task<void> FakeChatService::telegramReactStory(qint64 peer, int storyId, QString emoji, std::optional<QString> account) {
    return answer<void>(u"telegramReactStory"_s, peer, storyId, std::move(emoji), std::move(account));
}

QCoro::Task<void> FakeChatService::telegramReplyStory(qint64 peer, int storyId, QString text, std::optional<QString> account) {
    return answer<void>(u"telegramReplyStory"_s, peer, storyId, std::move(text), std::move(account));
}

QCoro::Task<std::optional<bool>> FakeChatService::telegramStoryMuted(qint64 peer, std::optional<QString> account) {
    return answer<std::optional<bool>>(u"telegramStoryMuted"_s, peer, std::move(account));
}

QCoro::Task<std::optional<bool>> FakeChatService::telegramSetStoryMuted(qint64 peer, bool muted, std::optional<QString> account) {
    return answer<std::optional<bool>>(u"telegramSetStoryMuted"_s, peer, muted, std::move(account));
}

QCoro::Task<QByteArray> FakeChatService::telegramStoryPhoto(qint64 peer, int storyId, std::optional<QString> account) {
    return answer<QByteArray>(u"telegramStoryPhoto"_s, peer, storyId, std::move(account));
}

QCoro::Task<QByteArray> FakeChatService::telegramStoryThumb(qint64 peer, int storyId, std::optional<QString> account) {
    return answer<QByteArray>(u"telegramStoryThumb"_s, peer, storyId, std::move(account));
}

QCoro::Task<QString> FakeChatService::telegramStoryFile(qint64 peer, int storyId, std::optional<QString> account) {
    return answer<QString>(u"telegramStoryFile"_s, peer, storyId, std::move(account));
}

QCoro::Task<std::optional<VideoStream>> FakeChatService::telegramStoryStream(qint64 peer, int storyId, std::optional<QString> account) {
    return answer<std::optional<VideoStream>>(u"telegramStoryStream"_s, peer, storyId, std::move(account));
}

void FakeChatService::telegramStoryStreamDone(qint64 peer, int storyId) {
    return now<void>(u"telegramStoryStreamDone"_s, peer, storyId);
}

bool FakeChatService::telegramStoryCached(qint64 peer, int storyId) {
    return now<bool>(u"telegramStoryCached"_s, peer, storyId);
}

QCoro::Task<void> FakeChatService::telegramPreloadStory(qint64 peer, int storyId, std::optional<QString> account) {
    return answer<void>(u"telegramPreloadStory"_s, peer, storyId, std::move(account));
}

QCoro::Task<void> FakeChatService::telegramPreloadStoryThumb(qint64 peer, int storyId, std::optional<QString> account) {
    return answer<void>(u"telegramPreloadStoryThumb"_s, peer, storyId, std::move(account));
}

QCoro::Task<int> FakeChatService::telegramPostStory(StoryDraft draft, std::optional<QString> account, ProgressCallback progress) {
    return answer<int>(u"telegramPostStory"_s, std::move(draft), std::move(account), std::move(progress));
}

QCoro::Task<QList<int>> FakeChatService::telegramDeleteStories(QList<int> storyIds, std::optional<QString> account) {
    return answer<QList<int>>(u"telegramDeleteStories"_s, std::move(storyIds), std::move(account));
}

QCoro::Task<TelegramStoryPeer> FakeChatService::telegramSelfStories(std::optional<QString> account) {
    return answer<TelegramStoryPeer>(u"telegramSelfStories"_s, std::move(account));
}

QCoro::Task<StoryViewsPage> FakeChatService::telegramStoryViews(int storyId, std::optional<QString> account, std::optional<QString> nextOffset) {
    return answer<StoryViewsPage>(u"telegramStoryViews"_s, storyId, std::move(account), std::move(nextOffset));
}

QCoro::Task<StoryCanSend> FakeChatService::telegramCanSendStory(std::optional<QString> account) {
    return answer<StoryCanSend>(u"telegramCanSendStory"_s, std::move(account));
}

QCoro::Task<void> FakeChatService::telegramEditStoryPrivacy(int storyId, StoryPrivacy privacy, std::optional<QString> account) {
    return answer<void>(u"telegramEditStoryPrivacy"_s, storyId, std::move(privacy), std::move(account));
}

QCoro::Task<QList<int>> FakeChatService::telegramToggleStoriesPinned(QList<int> storyIds, bool pinned, std::optional<QString> account) {
    return answer<QList<int>>(u"telegramToggleStoriesPinned"_s, std::move(storyIds), pinned, std::move(account));
}

QCoro::Task<QList<StoryPerson>> FakeChatService::telegramCloseFriends(std::optional<QString> account) {
    return answer<QList<StoryPerson>>(u"telegramCloseFriends"_s, std::move(account));
}

QCoro::Task<QList<StoryPerson>> FakeChatService::telegramSetCloseFriends(QList<qint64> peers, std::optional<QString> account) {
    return answer<QList<StoryPerson>>(u"telegramSetCloseFriends"_s, std::move(peers), std::move(account));
}

QCoro::Task<std::optional<bool>> FakeChatService::telegramStoriesMutedAll(std::optional<bool> muted) {
    return answer<std::optional<bool>>(u"telegramStoriesMutedAll"_s, std::move(muted));
}

async::Stream<TelegramCallRing> FakeChatService::telegramCallRings() {
    return watch<TelegramCallRing>(u"telegramCallRings"_s, QString());
}

std::optional<TelegramCallPeer> FakeChatService::telegramCallPeer(QString chatId) {
    return now<std::optional<TelegramCallPeer>>(u"telegramCallPeer"_s, std::move(chatId));
}

QCoro::Task<bool> FakeChatService::isAdmin() {
    return answer<bool>(u"isAdmin"_s);
}

QCoro::Task<AdminSummary> FakeChatService::adminSummary() {
    return answer<AdminSummary>(u"adminSummary"_s);
}

QCoro::Task<AdminPeoplePage> FakeChatService::adminPeople(std::optional<QString> query, std::optional<QString> cursor, AdminSort sort) {
    return answer<AdminPeoplePage>(u"adminPeople"_s, std::move(query), std::move(cursor), std::move(sort));
}

QCoro::Task<AdminPerson> FakeChatService::adminPerson(qint64 personId) {
    return answer<AdminPerson>(u"adminPerson"_s, personId);
}

QCoro::Task<AdminPerson> FakeChatService::adminAct(qint64 personId, AdminAction action) {
    return answer<AdminPerson>(u"adminAct"_s, personId, std::move(action));
}

QCoro::Task<AdminJournal> FakeChatService::adminJournal(qint64 personId) {
    return answer<AdminJournal>(u"adminJournal"_s, personId);
}

QCoro::Task<AdminLogPage> FakeChatService::adminLog(std::optional<QString> cursor) {
    return answer<AdminLogPage>(u"adminLog"_s, std::move(cursor));
}

QCoro::Task<QList<AdminServiceAccount>> FakeChatService::adminServiceAccounts() {
    return answer<QList<AdminServiceAccount>>(u"adminServiceAccounts"_s);
}

QCoro::Task<AdminServiceAccount> FakeChatService::adminSetServiceAvatar(QString accountKey, std::optional<OutgoingFile> picture) {
    return answer<AdminServiceAccount>(u"adminSetServiceAvatar"_s, std::move(accountKey), std::move(picture));
}

QCoro::Task<AdminServiceAccount> FakeChatService::adminSetServiceHidden(QString accountKey, bool hidden) {
    return answer<AdminServiceAccount>(u"adminSetServiceHidden"_s, std::move(accountKey), hidden);
}

}  // namespace testsupport
