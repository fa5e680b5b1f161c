/*
 * Implements every method of the chat service interfaces by handing the call to one of three
 * generic helpers, with a topic string equal to the method's own name followed by the method's
 * arguments in their declared order. Methods returning QCoro::Task go through answer, methods
 * returning async::Stream through watch, and the three synchronous ones, setNetworkAvailable,
 * memory and trimMemory, through now; the template argument is the method's result or element
 * type. No method here keeps state or changes an argument, so what a call yields is left to those
 * helpers.
 */
#include "tests/support/fake_chat_service.h"

// The fake's topics of the own network and its web clients.

using namespace Qt::StringLiterals;

namespace testsupport {

// ---- SessionService -------------------------------------------------------------

QCoro::Task<void> FakeChatService::init() {
    // With no parameters only the topic name reaches answer; the same holds for each parameterless
    // Task method below.
    return answer<void>(u"init"_s);
}

QCoro::Task<void> FakeChatService::dispose() {
    return answer<void>(u"dispose"_s);
}

async::Stream<bool> FakeChatService::loggedIn() {
    // Streams not tied to one chat or user pass an empty QString as the second argument of watch
    // and nothing after it.
    return watch<bool>(u"loggedIn"_s, QString());
}

async::Stream<ConnectionStatus> FakeChatService::connectionStatus() {
    return watch<ConnectionStatus>(u"connectionStatus"_s, QString());
}

// Strings, lists, optionals and structs are moved into the helper, as each method uses them once;
// bools, integers and chrono durations are passed plainly.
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
    // now<void> yields void, and returning a void expression from a void function is allowed, so
    // this line only forwards the flag.
    return now<void>(u"setNetworkAvailable"_s, available);
}

// ---- ChatListService ------------------------------------------------------------

async::Stream<QList<ChatSummary>> FakeChatService::watchChats() {
    // The element type is the whole QList<ChatSummary>, so each value of this stream is a full
    // list.
    return watch<QList<ChatSummary>>(u"watchChats"_s, QString());
}

QCoro::Task<QString> FakeChatService::openSavedMessages() {
    return answer<QString>(u"openSavedMessages"_s);
}

// The user string is the only value after the topic, and the result type is the chat id string.
QCoro::Task<QString> FakeChatService::startDirectChat(QString user) {
    return answer<QString>(u"startDirectChat"_s, std::move(user));
}

QCoro::Task<QList<Person>> FakeChatService::searchPeople(QString query) {
    return answer<QList<Person>>(u"searchPeople"_s, std::move(query));
}

// ---- TimelineService ------------------------------------------------------------

async::Stream<QList<ChatMessage>> FakeChatService::watchMessages(QString chatId) {
    // Per-chat stream: chatId is the second argument of watch and is also forwarded as the call's
    // argument. It is copied rather than moved because it is named twice in one call; moving it
    // into one by-value parameter could leave the other with an emptied string, since C++ leaves
    // the order of parameter initialisation unspecified.
    return watch<QList<ChatMessage>>(u"watchMessages"_s, chatId, chatId);
}

QCoro::Task<OlderMessages> FakeChatService::loadOlder(QString chatId) {
    return answer<OlderMessages>(u"loadOlder"_s, std::move(chatId));
}

QCoro::Task<void> FakeChatService::markRead(QString chatId) {
    return answer<void>(u"markRead"_s, std::move(chatId));
}

QCoro::Task<void> FakeChatService::markReadUpTo(QString chatId, QString eventId) {
    // Two ids go through in declared order, chatId then eventId, as in readers and hideMessage.
    return answer<void>(u"markReadUpTo"_s, std::move(chatId), std::move(eventId));
}

QCoro::Task<QList<Person>> FakeChatService::readers(QString chatId, QString eventId) {
    return answer<QList<Person>>(u"readers"_s, std::move(chatId), std::move(eventId));
}

QCoro::Task<void> FakeChatService::setTyping(QString chatId, bool typing) {
    // typing is a bool and goes through unmoved, after the moved chat id.
    return answer<void>(u"setTyping"_s, std::move(chatId), typing);
}

QCoro::Task<std::optional<UnreadStart>> FakeChatService::unreadStart(QString chatId) {
    // The result is an optional, so no unread start is a valid answer distinct from any
    // UnreadStart.
    return answer<std::optional<UnreadStart>>(u"unreadStart"_s, std::move(chatId));
}

// ---- SendingService -------------------------------------------------------------

QCoro::Task<void> FakeChatService::sendText(QString chatId, QString text, SendTextOptions options) {
    return answer<void>(u"sendText"_s, std::move(chatId), std::move(text), std::move(options));
}

QCoro::Task<void> FakeChatService::editText(QString chatId, QString eventId, QString text, QList<StyleRange> styles,
                                            EditTextOptions options) {
    // Five values follow the topic, styles and options last, matching the parameters.
    return answer<void>(u"editText"_s, std::move(chatId), std::move(eventId), std::move(text), std::move(styles),
                        std::move(options));
}

QCoro::Task<void> FakeChatService::hideMessage(QString chatId, QString eventId) {
    return answer<void>(u"hideMessage"_s, std::move(chatId), std::move(eventId));
}

QCoro::Task<void> FakeChatService::toggleReaction(QString chatId, QString eventId, QString key) {
    return answer<void>(u"toggleReaction"_s, std::move(chatId), std::move(eventId), std::move(key));
}

QCoro::Task<void> FakeChatService::retrySend(QString chatId, QString localId) {
    return answer<void>(u"retrySend"_s, std::move(chatId), std::move(localId));
}

QCoro::Task<void> FakeChatService::sendAgentCommand(QString chatId, AgentCommand command) {
    return answer<void>(u"sendAgentCommand"_s, std::move(chatId), std::move(command));
}

QCoro::Task<void> FakeChatService::forwardMessage(QString sourceChatId, QString messageId, QString targetChatId) {
    return answer<void>(u"forwardMessage"_s, std::move(sourceChatId), std::move(messageId), std::move(targetChatId));
}

// ---- MediaService ---------------------------------------------------------------

QCoro::Task<void> FakeChatService::sendFile(QString chatId, OutgoingFile file, std::optional<QString> replyToId) {
    // sendFile and sendImage have the same parameters; only the topic string tells them apart.
    return answer<void>(u"sendFile"_s, std::move(chatId), std::move(file), std::move(replyToId));
}

QCoro::Task<void> FakeChatService::sendImage(QString chatId, OutgoingFile file, std::optional<QString> replyToId) {
    return answer<void>(u"sendImage"_s, std::move(chatId), std::move(file), std::move(replyToId));
}

QCoro::Task<void> FakeChatService::sendVoice(QString chatId, OutgoingFile file, std::chrono::milliseconds duration,
                                             std::optional<QString> replyToId, QList<int> waveform) {
    // duration is a std::chrono::milliseconds and is passed plainly like the other scalars;
    // waveform, last among the parameters, is last here too.
    return answer<void>(u"sendVoice"_s, std::move(chatId), std::move(file), duration, std::move(replyToId),
                        std::move(waveform));
}

// loadMedia, loadPicture and loadAvatar share one signature and result type; only the topic name
// separates them.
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
    // age is passed plainly and byteLimit moved; an empty byteLimit is forwarded as an empty
    // optional, not dropped.
    return answer<qint64>(u"trimMediaCache"_s, age, std::move(byteLimit));
}

// ---- ScheduledMessagesService ---------------------------------------------------

QCoro::Task<void> FakeChatService::scheduleText(QString chatId, QString text, ScheduleAt at, QList<CustomEmoji> emoji,
                                                QList<Mention> mentions, std::optional<QString> replyToId,
                                                QList<StyleRange> styles) {
    // Seven values follow the topic, in declared order from chatId to styles; the optional
    // replyToId goes through even when empty.
    return answer<void>(u"scheduleText"_s, std::move(chatId), std::move(text), std::move(at), std::move(emoji),
                        std::move(mentions), std::move(replyToId), std::move(styles));
}

QCoro::Task<void> FakeChatService::scheduleFile(QString chatId, OutgoingFile file, ScheduleAt at,
                                                std::optional<QString> replyToId) {
    return answer<void>(u"scheduleFile"_s, std::move(chatId), std::move(file), std::move(at), std::move(replyToId));
}

QCoro::Task<std::optional<QList<ScheduledMessage>>> FakeChatService::scheduledMessages(QString chatId) {
    // The optional around the list keeps an absent answer distinct from an empty list.
    return answer<std::optional<QList<ScheduledMessage>>>(u"scheduledMessages"_s, std::move(chatId));
}

QCoro::Task<void> FakeChatService::rescheduleMessage(QString chatId, QString scheduledId, QDateTime time) {
    return answer<void>(u"rescheduleMessage"_s, std::move(chatId), std::move(scheduledId), std::move(time));
}

QCoro::Task<void> FakeChatService::editScheduledText(QString chatId, QString scheduledId, QString text) {
    return answer<void>(u"editScheduledText"_s, std::move(chatId), std::move(scheduledId), std::move(text));
}

QCoro::Task<void> FakeChatService::deleteScheduled(QString chatId, QList<QString> scheduledIds) {
    // deleteScheduled and sendScheduledNow take the same chat id and id list; only the topic name
    // differs.
    return answer<void>(u"deleteScheduled"_s, std::move(chatId), std::move(scheduledIds));
}

QCoro::Task<void> FakeChatService::sendScheduledNow(QString chatId, QList<QString> scheduledIds) {
    return answer<void>(u"sendScheduledNow"_s, std::move(chatId), std::move(scheduledIds));
}

// ---- AttachmentService ----------------------------------------------------------

QCoro::Task<void> FakeChatService::sendContact(QString chatId, SharedContact contact,
                                               std::optional<QString> replyToId) {
    return answer<void>(u"sendContact"_s, std::move(chatId), std::move(contact), std::move(replyToId));
}

QCoro::Task<void> FakeChatService::sendLocation(QString chatId, GeoPoint point, std::optional<QString> replyToId) {
    return answer<void>(u"sendLocation"_s, std::move(chatId), std::move(point), std::move(replyToId));
}

QCoro::Task<std::optional<QString>> FakeChatService::cachedAttachment(QString chatId, QString eventId) {
    return answer<std::optional<QString>>(u"cachedAttachment"_s, std::move(chatId), std::move(eventId));
}

QCoro::Task<QString> FakeChatService::downloadAttachment(QString chatId, QString eventId, ProgressCallback onProgress) {
    // The progress callback is moved into the helper like any other argument; this method never
    // calls it.
    return answer<QString>(u"downloadAttachment"_s, std::move(chatId), std::move(eventId), std::move(onProgress));
}

QCoro::Task<std::optional<QByteArray>> FakeChatService::loadImage(QString chatId, QString eventId,
                                                                  LoadImageOptions options) {
    return answer<std::optional<QByteArray>>(u"loadImage"_s, std::move(chatId), std::move(eventId), std::move(options));
}

// ---- GroupService ---------------------------------------------------------------

QCoro::Task<QString> FakeChatService::createGroup(std::optional<OutgoingFile> picture, QList<QString> memberIds,
                                                  QString name) {
    // The optional picture comes first here because it is first among the parameters; the order
    // always follows the declaration.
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
    // Keyed by chatId in the same way as watchMessages, with the same reason for copying it.
    return watch<std::optional<ChatDetails>>(u"watchChatDetails"_s, chatId, chatId);
}

QCoro::Task<void> FakeChatService::deleteTelegramChat(QString chatId, bool forEveryone) {
    return answer<void>(u"deleteTelegramChat"_s, std::move(chatId), forEveryone);
}

ServiceMemory FakeChatService::memory() {
    // Synchronous: the ServiceMemory comes straight from now<ServiceMemory>, with no Task in
    // between.
    return now<ServiceMemory>(u"memory"_s);
}

void FakeChatService::trimMemory() {
    return now<void>(u"trimMemory"_s);
}

// ---- LeavingService -------------------------------------------------------------

QCoro::Task<void> FakeChatService::deleteChat(QString chatId) {
    return answer<void>(u"deleteChat"_s, std::move(chatId));
}

async::Stream<QString> FakeChatService::goneChats() {
    // Unkeyed stream whose values are single chat id strings, not lists.
    return watch<QString>(u"goneChats"_s, QString());
}

// ---- ProfileService -------------------------------------------------------------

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

QCoro::Task<void> FakeChatService::setAvatar(std::optional<OutgoingFile> picture) {
    // An empty optional picture is passed on unchanged.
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
    // The result is a bool, unlike the other device calls, which return nothing.
    return answer<bool>(u"endDevice"_s, std::move(deviceId));
}

QCoro::Task<void> FakeChatService::setPresenceSharing(bool share) {
    return answer<void>(u"setPresenceSharing"_s, share);
}

async::Stream<std::optional<UserPresence>> FakeChatService::watchPresence(QString userId) {
    // Keyed by the user id instead of a chat id; the copying rule of watchMessages applies.
    return watch<std::optional<UserPresence>>(u"watchPresence"_s, userId, userId);
}

QCoro::Task<void> FakeChatService::setActive(bool foreground) {
    return answer<void>(u"setActive"_s, foreground);
}

// ---- DirectoryService -----------------------------------------------------------

QCoro::Task<QList<Person>> FakeChatService::everybody() {
    return answer<QList<Person>>(u"everybody"_s);
}

QCoro::Task<std::optional<UserIdentity>> FakeChatService::resolveUser(QString text) {
    return answer<std::optional<UserIdentity>>(u"resolveUser"_s, std::move(text));
}

QCoro::Task<QMap<QString, UserIdentity>> FakeChatService::getIdentities(QList<QString> userIds) {
    // The whole id list goes to answer in one call, and the answer is a map, one identity per key.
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

// ---- ContactsService ------------------------------------------------------------

QCoro::Task<void> FakeChatService::setContactName(QString userId, std::optional<ContactName> name) {
    // An empty optional name is forwarded unchanged.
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

// ---- FolderService --------------------------------------------------------------

async::Stream<std::optional<ChatFolders>> FakeChatService::watchFolders() {
    return watch<std::optional<ChatFolders>>(u"watchFolders"_s, QString());
}

QCoro::Task<void> FakeChatService::updateFolders(std::function<ChatFolders(const std::optional<ChatFolders>&)> change) {
    // The change function itself is forwarded, not applied; this method never calls it on any
    // folders.
    return answer<void>(u"updateFolders"_s, std::move(change));
}

QCoro::Task<void> FakeChatService::reorderPinned(QList<QString> chatIds) {
    return answer<void>(u"reorderPinned"_s, std::move(chatIds));
}

QCoro::Task<void> FakeChatService::setPinned(QString chatId, bool pinned) {
    return answer<void>(u"setPinned"_s, std::move(chatId), pinned);
}

QCoro::Task<void> FakeChatService::setArchived(QString chatId, bool archived) {
    return answer<void>(u"setArchived"_s, std::move(chatId), archived);
}

// ---- DraftService ---------------------------------------------------------------

async::Stream<QMap<QString, ChatDraft>> FakeChatService::watchDrafts() {
    return watch<QMap<QString, ChatDraft>>(u"watchDrafts"_s, QString());
}

QCoro::Task<void> FakeChatService::setDraft(QString chatId, ChatDraft draft) {
    return answer<void>(u"setDraft"_s, std::move(chatId), std::move(draft));
}

// ---- PinnedMessagesService ------------------------------------------------------

QCoro::Task<void> FakeChatService::setMessagePinned(QString chatId, QString eventId, bool pinned) {
    return answer<void>(u"setMessagePinned"_s, std::move(chatId), std::move(eventId), pinned);
}

QCoro::Task<void> FakeChatService::unpinAllMessages(QString chatId) {
    return answer<void>(u"unpinAllMessages"_s, std::move(chatId));
}

async::Stream<PinnedMessages> FakeChatService::watchPinnedMessages(QString chatId) {
    // Keyed by chatId like the other per-chat streams.
    return watch<PinnedMessages>(u"watchPinnedMessages"_s, chatId, chatId);
}

// ---- PushService ----------------------------------------------------------------

QCoro::Task<void> FakeChatService::registerPusher(QString pushKey, bool replace, QString language) {
    return answer<void>(u"registerPusher"_s, std::move(pushKey), replace, std::move(language));
}

QCoro::Task<void> FakeChatService::unregisterPusher(QString pushKey) {
    return answer<void>(u"unregisterPusher"_s, std::move(pushKey));
}

// ---- MessageSearchService -------------------------------------------------------

QCoro::Task<FoundMessages> FakeChatService::searchMessages(QString chatId, QString query,
                                                           std::optional<QString> senderId,
                                                           std::optional<QString> next) {
    // senderId and next are forwarded as they are, empty or not.
    return answer<FoundMessages>(u"searchMessages"_s, std::move(chatId), std::move(query), std::move(senderId),
                                 std::move(next));
}

QCoro::Task<FoundInChats> FakeChatService::searchAllMessages(QString query, std::optional<QString> continuation) {
    return answer<FoundInChats>(u"searchAllMessages"_s, std::move(query), std::move(continuation));
}

QCoro::Task<std::optional<QString>> FakeChatService::messageSince(QString chatId, QDateTime time) {
    return answer<std::optional<QString>>(u"messageSince"_s, std::move(chatId), std::move(time));
}

// ---- HistoryService -------------------------------------------------------------

QCoro::Task<SharedPage> FakeChatService::loadShared(QString chatId, std::optional<QString> from, bool links) {
    return answer<SharedPage>(u"loadShared"_s, std::move(chatId), std::move(from), links);
}

async::Stream<IncomingMessage> FakeChatService::incomingMessages() {
    // Unkeyed stream giving one IncomingMessage per value.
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

// ---- SponsoredService -----------------------------------------------------------

async::Stream<std::optional<TelegramSponsored>> FakeChatService::watchSponsored(QString chatId) {
    // Keyed by chatId; the element is optional, so a chat may have nothing to show.
    return watch<std::optional<TelegramSponsored>>(u"watchSponsored"_s, chatId, chatId);
}

QCoro::Task<void> FakeChatService::telegramSponsoredSeen(QString chatId, QString sponsoredId) {
    return answer<void>(u"telegramSponsoredSeen"_s, std::move(chatId), std::move(sponsoredId));
}

QCoro::Task<void> FakeChatService::telegramSponsoredClick(QString chatId, QString sponsoredId) {
    return answer<void>(u"telegramSponsoredClick"_s, std::move(chatId), std::move(sponsoredId));
}

QCoro::Task<std::optional<SponsoredReport>>
FakeChatService::telegramSponsoredReport(QString chatId, QString sponsoredId, std::optional<QString> option) {
    // option is forwarded even when empty, after the chat and sponsored ids.
    return answer<std::optional<SponsoredReport>>(u"telegramSponsoredReport"_s, std::move(chatId),
                                                  std::move(sponsoredId), std::move(option));
}

// ---- RatesService ---------------------------------------------------------------

async::Stream<std::optional<RatesWidget>> FakeChatService::watchRatesWidget(QString chatId) {
    return watch<std::optional<RatesWidget>>(u"watchRatesWidget"_s, chatId, chatId);
}

QCoro::Task<void> FakeChatService::refreshRatesWidget(QString chatId) {
    return answer<void>(u"refreshRatesWidget"_s, std::move(chatId));
}

// range is moved along with the chat id and coin, in declared order.
QCoro::Task<RateHistory> FakeChatService::rateHistory(QString chatId, QString coin, RateRange range) {
    return answer<RateHistory>(u"rateHistory"_s, std::move(chatId), std::move(coin), std::move(range));
}

// ---- StickerService -------------------------------------------------------------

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
    // refresh is the only value after the topic.
    return answer<GifConfig>(u"gifConfig"_s, refresh);
}

QCoro::Task<QMap<QString, Sticker>> FakeChatService::animatedEmojiStickers() {
    return answer<QMap<QString, Sticker>>(u"animatedEmojiStickers"_s);
}

// ---- TranslationService ---------------------------------------------------------

QCoro::Task<Translation> FakeChatService::translate(QString text, QString targetLanguage) {
    return answer<Translation>(u"translate"_s, std::move(text), std::move(targetLanguage));
}

// ---- AdminService ---------------------------------------------------------------

QCoro::Task<bool> FakeChatService::isAdmin() {
    return answer<bool>(u"isAdmin"_s);
}

QCoro::Task<AdminSummary> FakeChatService::adminSummary() {
    return answer<AdminSummary>(u"adminSummary"_s);
}

QCoro::Task<AdminPeoplePage> FakeChatService::adminPeople(std::optional<QString> query, std::optional<QString> cursor,
                                                          AdminSort sort) {
    // The two optionals and the sort value go through in declared order.
    return answer<AdminPeoplePage>(u"adminPeople"_s, std::move(query), std::move(cursor), std::move(sort));
}

QCoro::Task<AdminPerson> FakeChatService::adminPerson(qint64 personId) {
    // personId is a qint64 and passed plainly, as in adminAct and adminJournal.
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

QCoro::Task<AdminServiceAccount> FakeChatService::adminSetServiceAvatar(QString accountKey,
                                                                        std::optional<OutgoingFile> picture) {
    return answer<AdminServiceAccount>(u"adminSetServiceAvatar"_s, std::move(accountKey), std::move(picture));
}

QCoro::Task<AdminServiceAccount> FakeChatService::adminSetServiceHidden(QString accountKey, bool hidden) {
    // accountKey then hidden, matching adminSetServiceAvatar, which puts the key first as well.
    return answer<AdminServiceAccount>(u"adminSetServiceHidden"_s, std::move(accountKey), hidden);
}

}  // namespace testsupport
