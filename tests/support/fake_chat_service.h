/*
 * Declares FakeChatService, one test double that derives publicly from both ChatService and
 * FakeScript, so a single object stands in for the whole service and also exposes the scripting
 * members it inherits. The operations are grouped under one banner per topic, and every one is
 * marked override, so each declaration must keep matching a virtual of ChatService or this header
 * stops compiling. Most operations hand back a Task or a Stream. A few, such as
 * setNetworkAvailable, memory, telegramStoryCached and telegramCallPeer, return plain values
 * instead. The fake can be neither copied nor moved, so a test keeps one instance and passes it by
 * reference or pointer.
 */
#pragma once

// An in-memory ChatService for tests of what sits above it, one part per topic of the
// service: every operation records its call and answers as the test scripted it (see
// FakeScript). A test of code that takes one topic passes the fake as that topic.

#include "data/bridges/instagram_bridge_client.h"
#include "data/bridges/whatsapp_bridge_client.h"
#include "data/content/scheduled.h"
#include "data/model/chat_folders.h"
#include "data/model/chat_service.h"
#include "data/web/directory_client.h"
#include "tests/support/fake_script.h"

namespace testsupport {

// Public inheritance from both bases lets a FakeChatService pointer or reference convert
// implicitly to either ChatService or FakeScript. If both bases ever declare a member with the
// same name, an unqualified use of that name on the fake becomes ambiguous and has to be qualified
// with the base it means.
class FakeChatService : public ChatService, public FakeScript {
public:
    // The constructor takes no arguments, so nothing can be scripted at construction. Whatever a
    // test needs from the fake has to be set up on the object after it exists and before the code
    // under test calls into it.
    FakeChatService() = default;
    // Declaring the copy constructor, even as deleted, stops the compiler from declaring a move
    // constructor. The fake therefore cannot be copied or moved. A helper that takes it by value
    // fails to compile, rather than working on a separate object whose calls the test never sees.
    FakeChatService(const FakeChatService&) = delete;
    // Copy assignment is deleted as well. Because no move assignment is declared, assigning from a
    // temporary fake resolves to this deleted operator and also fails to compile, so one fake's
    // state can never replace another's.
    FakeChatService& operator=(const FakeChatService&) = delete;

    // ---- SessionService -------------------------------------------------------------
    Task<void> init() override;
    Task<void> dispose() override;
    Stream<bool> loggedIn() override;
    Stream<ConnectionStatus> connectionStatus() override;
    // QString parameters are taken by value, as the overridden virtuals require. A different
    // parameter form here would stop matching, and override would reject it. Qt's implicit sharing
    // keeps these copies cheap.
    Task<void> loginWithToken(QString token) override;
    Task<void> logout() override;
    Task<void> logoutEverywhere() override;
    // This returns void rather than a Task, so a caller has nothing to await. A failure can only
    // reach the caller as an exception thrown from this call.
    void setNetworkAvailable(bool available) override;

    // ---- ChatListService ------------------------------------------------------------
    Stream<QList<ChatSummary>> watchChats() override;
    Task<QString> openSavedMessages() override;
    Task<QString> startDirectChat(QString user) override;
    Task<QList<Person>> searchPeople(QString query) override;

    // ---- TimelineService ------------------------------------------------------------
    Stream<QList<ChatMessage>> watchMessages(QString chatId) override;
    Task<OlderMessages> loadOlder(QString chatId) override;
    Task<void> markRead(QString chatId) override;
    Task<void> markReadUpTo(QString chatId, QString eventId) override;
    Task<QList<Person>> readers(QString chatId, QString eventId) override;
    Task<void> setTyping(QString chatId, bool typing) override;
    // The result is optional, so code above the fake must handle std::nullopt as well as a present
    // UnreadStart. A scripted answer can exercise either branch.
    Task<std::optional<UnreadStart>> unreadStart(QString chatId) override;

    // ---- SendingService -------------------------------------------------------------
    Task<void> sendText(QString chatId, QString text, SendTextOptions options) override;
    // The default argument on this override is bound by the static type of the call. Calling
    // editText through a FakeChatService without options uses the {} given here. Calling through a
    // ChatService reference uses whatever default ChatService declares, or requires the argument
    // if it declares none.
    Task<void> editText(QString chatId, QString eventId, QString text, QList<StyleRange> styles,
                        EditTextOptions options = {}) override;
    Task<void> hideMessage(QString chatId, QString eventId) override;
    Task<void> toggleReaction(QString chatId, QString eventId, QString key) override;
    Task<void> retrySend(QString chatId, QString localId) override;
    Task<void> sendAgentCommand(QString chatId, AgentCommand command) override;
    // Both chat ids are QString, so swapping sourceChatId and targetChatId still compiles. The
    // order here has to track ChatService's order, because the compiler cannot catch a mix-up
    // between two same-typed parameters.
    Task<void> forwardMessage(QString sourceChatId, QString messageId, QString targetChatId) override;

    // ---- MediaService ---------------------------------------------------------------
    Task<void> sendFile(QString chatId, OutgoingFile file, std::optional<QString> replyToId) override;
    Task<void> sendImage(QString chatId, OutgoingFile file, std::optional<QString> replyToId) override;
    // The duration and the waveform samples are separate parameters. Nothing in the type ties the
    // length of waveform to duration, so a test can pass any pairing, including an empty waveform.
    Task<void> sendVoice(QString chatId, OutgoingFile file, Duration duration, std::optional<QString> replyToId,
                         QList<int> waveform) override;
    // loadMedia, loadPicture and loadAvatar share one signature, from a QString uri to an optional
    // byte array. Each is its own override, and each result may be std::nullopt rather than an
    // empty array.
    Task<std::optional<QByteArray>> loadMedia(QString uri) override;
    Task<std::optional<QByteArray>> loadPicture(QString uri) override;
    Task<std::optional<QByteArray>> loadAvatar(QString uri) override;
    Task<QString> downloadMedia(QString uri) override;
    Task<Transcription> transcribeMedia(QString uri) override;
    Task<qint64> mediaCacheSize() override;
    Task<void> clearMediaCache() override;
    // byteLimit is optional, so a caller can trim by age alone by passing std::nullopt. The qint64
    // result comes back through the Task rather than directly.
    Task<qint64> trimMediaCache(Duration age, std::optional<qint64> byteLimit) override;

    // ---- ScheduledMessagesService ---------------------------------------------------
    Task<void> scheduleText(QString chatId, QString text, ScheduleAt at, QList<CustomEmoji> emoji,
                            QList<Mention> mentions, std::optional<QString> replyToId,
                            QList<StyleRange> styles) override;
    Task<void> scheduleFile(QString chatId, OutgoingFile file, ScheduleAt at,
                            std::optional<QString> replyToId) override;
    // The Task carries an optional list, so an absent answer (std::nullopt) and an empty list are
    // different results. Callers must handle both, and a scripted answer can produce either one.
    Task<std::optional<QList<ScheduledMessage>>> scheduledMessages(QString chatId) override;
    Task<void> rescheduleMessage(QString chatId, QString scheduledId, QDateTime time) override;
    Task<void> editScheduledText(QString chatId, QString scheduledId, QString text) override;
    // The ids arrive as a list, so one call may name several scheduled messages, or none. An empty
    // list is a valid argument as far as the type is concerned.
    Task<void> deleteScheduled(QString chatId, QList<QString> scheduledIds) override;
    Task<void> sendScheduledNow(QString chatId, QList<QString> scheduledIds) override;

    // ---- AttachmentService ----------------------------------------------------------
    Task<void> sendContact(QString chatId, SharedContact contact, std::optional<QString> replyToId) override;
    Task<void> sendLocation(QString chatId, GeoPoint point, std::optional<QString> replyToId) override;
    Task<std::optional<QString>> cachedAttachment(QString chatId, QString eventId) override;
    // onProgress is passed by value alongside the ids. Any calls the fake makes to it are the only
    // progress the caller observes before the QString result arrives.
    Task<QString> downloadAttachment(QString chatId, QString eventId, ProgressCallback onProgress) override;
    Task<std::optional<QByteArray>> loadImage(QString chatId, QString eventId, LoadImageOptions options) override;

    // ---- GroupService ---------------------------------------------------------------
    Task<QString> createGroup(std::optional<OutgoingFile> picture, QList<QString> memberIds, QString name) override;
    Task<void> addMember(QString chatId, QString userId) override;
    Task<void> removeMember(QString chatId, QString userId) override;
    Task<void> leaveChat(QString chatId) override;
    Task<void> renameChat(QString chatId, QString name) override;
    Task<void> setChatAvatar(QString chatId, OutgoingFile picture) override;
    Task<void> setMuted(QString chatId, bool muted) override;
    Task<void> muteFor(QString chatId, Duration duration) override;
    // Unlike the Task-returning members, this hands back a Stream of optional details. A
    // subscriber can be given std::nullopt values as well as present ChatDetails.
    Stream<std::optional<ChatDetails>> watchChatDetails(QString chatId) override;
    Task<void> deleteTelegramChat(QString chatId, bool forEveryone) override;
    // memory and trimMemory return plain values instead of Tasks. They are answered within the
    // call itself, and code using them does not await.
    ServiceMemory memory() override;
    void trimMemory() override;

    // ---- LeavingService -------------------------------------------------------------
    Task<void> deleteChat(QString chatId) override;
    Stream<QString> goneChats() override;

    // ---- ProfileService -------------------------------------------------------------
    Task<UserProfile> getProfile(QString userId) override;
    Stream<UserProfile> watchOwnProfile() override;
    Task<void> setDisplayName(QString name) override;
    Task<void> setAbout(QString text) override;
    // The picture is optional. A caller can pass std::nullopt as a distinct case from supplying an
    // OutgoingFile, and tests of the caller can check which was sent.
    Task<void> setAvatar(std::optional<OutgoingFile> picture) override;
    Task<QList<QString>> profilePhotos(QString userId) override;
    Task<void> setMainProfilePhoto(QString photo) override;
    Task<void> deleteProfilePhoto(QString photo) override;
    Task<QList<DeviceSession>> getDevices() override;
    Task<void> renameDevice(QString deviceId, QString name) override;
    // endDevice reports a bool through its Task. Unlike renameDevice, which returns Task<void>,
    // callers here get a value to branch on.
    Task<bool> endDevice(QString deviceId) override;
    Task<void> setPresenceSharing(bool share) override;
    Stream<std::optional<UserPresence>> watchPresence(QString userId) override;
    Task<void> setActive(bool foreground) override;

    // ---- DirectoryService -----------------------------------------------------------
    Task<QList<Person>> everybody() override;
    Task<std::optional<UserIdentity>> resolveUser(QString text) override;
    // The result is a QMap keyed by QString. If userIds repeats an id, that id can appear at most
    // once among the keys, so the map can hold fewer entries than the list.
    Task<QMap<QString, UserIdentity>> getIdentities(QList<QString> userIds) override;
    Task<UserIdentity> getOwnIdentity() override;
    Task<UsernameAvailability> checkUsername(QString username) override;
    Task<UserIdentity> setUsername(QString username) override;
    Task<QList<UserIdentity>> searchUsernames(QString query) override;
    Task<QSet<QString>> verifiedPeople() override;

    // ---- ContactsService ------------------------------------------------------------
    Task<void> setContactName(QString userId, std::optional<ContactName> name) override;
    Stream<QMap<QString, ContactName>> watchContactNames() override;
    Task<void> setBlocked(QString userId, bool blocked) override;
    Stream<QSet<QString>> watchBlockedUsers() override;
    Task<void> setGroupInvites(GroupInvites who) override;
    Stream<GroupInvites> watchGroupInvites() override;

    // ---- FolderService --------------------------------------------------------------
    Stream<std::optional<ChatFolders>> watchFolders() override;
    // The change callback receives the current folders as const std::optional<ChatFolders>&. Any
    // callback passed here must cope with std::nullopt and must return a full ChatFolders value,
    // not a partial update.
    Task<void> updateFolders(std::function<ChatFolders(const std::optional<ChatFolders>&)> change) override;
    // The chat ids come as an ordered QList, so the order of the list is itself part of the
    // argument a test may check.
    Task<void> reorderPinned(QList<QString> chatIds) override;
    Task<void> setPinned(QString chatId, bool pinned) override;
    Task<void> setArchived(QString chatId, bool archived) override;

    // ---- DraftService ---------------------------------------------------------------
    Stream<QMap<QString, ChatDraft>> watchDrafts() override;
    Task<void> setDraft(QString chatId, ChatDraft draft) override;

    // ---- PinnedMessagesService ------------------------------------------------------
    Task<void> setMessagePinned(QString chatId, QString eventId, bool pinned) override;
    Task<void> unpinAllMessages(QString chatId) override;
    Stream<PinnedMessages> watchPinnedMessages(QString chatId) override;

    // ---- PushService ----------------------------------------------------------------
    Task<void> registerPusher(QString pushKey, bool replace, QString language) override;
    Task<void> unregisterPusher(QString pushKey) override;

    // ---- MessageSearchService -------------------------------------------------------
    Task<FoundMessages> searchMessages(QString chatId, QString query, std::optional<QString> senderId,
                                       std::optional<QString> next) override;
    Task<FoundInChats> searchAllMessages(QString query, std::optional<QString> continuation) override;
    Task<std::optional<QString>> messageSince(QString chatId, QDateTime time) override;

    // ---- HistoryService -------------------------------------------------------------
    Task<SharedPage> loadShared(QString chatId, std::optional<QString> from, bool links) override;
    Stream<IncomingMessage> incomingMessages() override;
    // clearHistory returns a bool, while markUnread below returns Task<void>. Only the former
    // gives callers a result to check.
    Task<bool> clearHistory(QString chatId, bool forEveryone) override;
    Task<void> markUnread(QString chatId, bool unread) override;
    Task<std::optional<LinkPreview>> linkPreview(QString url) override;

    // ---- SponsoredService -----------------------------------------------------------
    Stream<std::optional<TelegramSponsored>> watchSponsored(QString chatId) override;
    Task<void> telegramSponsoredSeen(QString chatId, QString sponsoredId) override;
    Task<void> telegramSponsoredClick(QString chatId, QString sponsoredId) override;
    // Both option and the result are optional. A call without an option and an answer of
    // std::nullopt are each cases that callers and tests handle separately.
    Task<std::optional<SponsoredReport>> telegramSponsoredReport(QString chatId, QString sponsoredId,
                                                                 std::optional<QString> option) override;

    // ---- RatesService ---------------------------------------------------------------
    Stream<std::optional<RatesWidget>> watchRatesWidget(QString chatId) override;
    Task<void> refreshRatesWidget(QString chatId) override;
    Task<RateHistory> rateHistory(QString chatId, QString coin, RateRange range) override;

    // ---- StickerService -------------------------------------------------------------
    Task<StickerShelf> stickerShelf() override;
    Task<void> saveStickerShelf(StickerShelf shelf) override;
    Task<StickerPackState> stickerPack(QString packName) override;
    Task<StickerCatalog> stickerCatalog() override;
    Task<StickerPackState> addStickerPack(QString packName) override;
    Task<void> sendSticker(QString chatId, Sticker sticker, std::optional<QString> replyToId) override;
    Task<void> sendGif(QString chatId, WebGif gif, std::optional<QString> replyToId) override;
    Task<GifConfig> gifConfig(bool refresh) override;
    // animatedEmojiStickers answers with a QMap keyed by QString, so each key maps to at most one
    // Sticker.
    Task<QMap<QString, Sticker>> animatedEmojiStickers() override;

    // ---- TranslationService ---------------------------------------------------------
    Task<Translation> translate(QString text, QString targetLanguage) override;

    // ---- GroupManagementService -----------------------------------------------------
    Task<QString> joinGroup(GroupLinkInfo link) override;
    Task<GroupLinkInfo> checkGroupLink(QString linkText) override;
    Task<void> closeGroupLink(QString chatId) override;
    Task<std::optional<TelegramChatInfo>> telegramChatInfo(QString chatId, std::optional<QString> account) override;
    Task<std::optional<QString>> telegramChatLink(QString chatId) override;
    Task<std::optional<TelegramMembers>> telegramChatMembers(QString chatId, int limit,
                                                             TelegramMembersQuery query) override;
    Task<std::optional<TelegramMemberProfile>> telegramMember(QString chatId, QString userId) override;
    // This returns a list of TelegramMissed rather than void. A caller adding several userIds can
    // get back entries for some of them while the call as a whole still completes.
    Task<QList<TelegramMissed>> telegramAddMembers(QString chatId, QList<QString> userIds,
                                                   std::optional<QString> account) override;
    Task<void> telegramRemoveMember(QString chatId, TelegramPeerRef member, bool ban) override;
    // until is an optional QDateTime. Passing std::nullopt is a separate case from passing a time,
    // and account is likewise optional.
    Task<void> telegramRestrictMember(QString chatId, TelegramPeerRef member, TelegramMemberRights rights,
                                      std::optional<QString> account, std::optional<QDateTime> until) override;
    Task<void> telegramSetAdmin(QString chatId, TelegramPeerRef member, TelegramAdminRights rights,
                                TelegramAdminOptions options) override;
    Task<void> telegramSetPermissions(QString chatId, TelegramMemberRights rights,
                                      std::optional<Duration> slowMode) override;
    Task<void> telegramEditChat(QString chatId, TelegramChatEdit edit) override;
    Task<QString> telegramRevokeLink(QString chatId) override;

    // ---- TelegramAccountService -----------------------------------------------------
    Task<TelegramStep> telegramStart(std::optional<QString> reconnectId) override;
    Task<TelegramStep> telegramSubmit(TelegramStep step, QString input) override;
    Task<void> telegramCancel(TelegramStep step) override;
    Task<BridgeStatus> telegramStatus() override;
    Task<void> telegramDisconnect(QString loginId) override;
    Task<void> telegramEnsureBridgeDevice() override;
    Task<TelegramFolders> telegramFolders(std::optional<QString> account) override;
    Task<TelegramFolderPull> telegramPullFolder(QString folderId, std::optional<QString> account) override;
    Task<bool> telegramRefreshContacts(QList<QString> accounts) override;
    Task<QList<EmojiGroup>> telegramEmojiGroups() override;
    Task<TelegramStickerSets> telegramStickerSets(std::optional<QString> account) override;
    Task<TelegramExport> telegramExport(QString chatId, std::optional<QString> account) override;
    Task<TelegramExport> telegramExportState(std::optional<QString> account) override;
    Task<TelegramExport> telegramExportStop(std::optional<QString> account) override;

    // ---- WhatsAppAccountService -----------------------------------------------------
    Task<WhatsAppStep> whatsappStart(std::optional<QString> reconnectId) override;
    Task<WhatsAppStep> whatsappSubmitPhone(WhatsAppStep step, QString phone) override;
    Task<void> whatsappCancel(WhatsAppStep step) override;
    Task<BridgeStatus> whatsappStatus() override;
    Task<void> whatsappDisconnect(QString loginId) override;
    Task<void> whatsappEnsureBridgeDevice() override;

    // ---- InstagramAccountService ----------------------------------------------------
    Task<InstagramStep> instagramStart(std::optional<QString> loginId) override;
    Task<InstagramStep> instagramSubmit(InstagramStep step, InstagramWebSession session) override;
    Task<void> instagramCancel(InstagramStep step) override;
    Task<BridgeStatus> instagramStatus() override;
    Task<void> instagramDisconnect(QString loginId) override;
    Task<void> instagramEnsureBridgeDevice() override;
    // The proxy comes back in a std::shared_ptr, so the caller and any other holder share
    // ownership. The InstagramProxy lives until the last shared_ptr to it is released.
    Task<std::shared_ptr<InstagramProxy>> instagramProxy() override;
    Task<void> loadInstagramVideo(QString eventId) override;

    // ---- TelegramChatService --------------------------------------------------------
    Task<std::optional<QList<PollResults>>> telegramPollResults(QString chatId, QList<QString> eventIds,
                                                                std::optional<QString> account) override;
    Task<PollResults> telegramVote(QString chatId, QString eventId, QList<QString> options,
                                   std::optional<QString> account) override;
    // until is an optional QDateTime, so the caller can mute with or without an end time.
    Task<void> telegramMuteChat(QString chatId, bool muted, std::optional<QDateTime> until) override;
    Task<TelegramCreated> telegramCreateChat(std::optional<QString> account, QString title, TelegramNewChat kind,
                                             QList<QString> memberIds, QString about) override;
    Task<std::optional<QString>> telegramCreateTopic(QString chatId, QString title) override;
    Task<void> telegramEditTopic(QString chatId, std::optional<QString> account, TelegramTopicEdit edit) override;
    Task<std::optional<TelegramLinkInfo>> telegramCheckLink(QString link, std::optional<QString> account) override;
    Task<TelegramJoin> telegramJoinLink(QString link, std::optional<QString> account) override;
    Task<std::optional<TelegramVoters>> telegramPollVoters(QString chatId, QString eventId, QString option, int limit,
                                                           std::optional<QString> offset,
                                                           std::optional<QString> account) override;

    // ---- MessageActionService -------------------------------------------------------
    Task<std::optional<QList<ChatBot>>> telegramCommands(QString chatId, std::optional<QString> account) override;
    Task<BotCallbackAnswer> telegramBotCallback(QString chatId, QString eventId, TelegramButton button,
                                                std::optional<QString> account) override;
    Task<void> telegramCreatePoll(QString chatId, NewPoll poll, std::optional<QString> account,
                                  std::optional<QString> replyToId) override;
    Task<QList<Reaction>> telegramReactComment(QString chatId, QString postEventId, int commentId, QString reaction,
                                               std::optional<QString> account) override;
    // Here the file comes before chatId, unlike most sending members, which take chatId first. The
    // order must stay as ChatService declares it.
    Task<std::optional<QString>> telegramUploadCommentFile(OutgoingFile file, QString chatId,
                                                           ProgressCallback onProgress) override;
    Task<std::optional<VideoStream>> videoStream(QString chatId, QString eventId) override;
    Task<void> cancelDownload(QString eventId) override;
    Task<void> deleteMessage(QString chatId, QString eventId) override;
    Task<std::optional<ChatMessage>> messageById(QString chatId, QString eventId) override;

    // ---- BotService -----------------------------------------------------------------
    Task<TelegramBotStart> telegramOpenBot(QString username, std::optional<QString> account) override;
    Task<TelegramBotStart> telegramStartBot(std::optional<QString> account, QString startText,
                                            TelegramBotTarget target) override;
    Task<void> telegramBlockBot(QString chatId, std::optional<QString> account) override;
    Task<std::optional<QByteArray>> telegramBotPhoto(QString botPeer, std::optional<QString> account) override;
    Task<BotUrlAuth> telegramBotUrlAuth(QString chatId, QString eventId, TelegramButton button,
                                        std::optional<QString> account, bool confirm, bool writeAccess) override;
    Task<std::optional<QUrl>> telegramBotPlainUrl(QString chatId, QString eventId, TelegramButton button,
                                                  std::optional<QString> account) override;
    Task<InlineResults> telegramInlineQuery(QString chatId, QString botUsername, QString query,
                                            std::optional<QString> account, QString offset) override;
    Task<void> telegramInlineSend(QString chatId, QString queryId, QString resultId, std::optional<QString> account,
                                  std::optional<QString> replyToId) override;
    Task<std::optional<QByteArray>> telegramInlineThumb(QString queryId, QString resultId,
                                                        std::optional<QString> account) override;
    Task<void> telegramShareContact(QString chatId, std::optional<QString> account) override;

    // ---- CommentService -------------------------------------------------------------
    Task<CommentsPage> telegramComments(QString chatId, QString postEventId, std::optional<QString> account,
                                        std::optional<int> after, std::optional<int> before) override;
    Task<TelegramComment> telegramSendComment(QString chatId, QString postEventId, std::optional<int> replyToComment,
                                              QString text, std::optional<CommentUpload> upload,
                                              std::optional<QString> account) override;
    Task<void> telegramReadComments(QString chatId, QString postEventId, int lastReadComment,
                                    std::optional<QString> account) override;
    Task<void> telegramJoinComments(QString chatId, QString postEventId, std::optional<QString> account) override;
    Task<std::optional<QList<PostCounters>>> telegramPostCounters(QString chatId, QList<QString> postEventIds,
                                                                  std::optional<QString> account) override;
    Task<TelegramStories> telegramHiddenStories(std::optional<QString> account) override;
    // Stories are addressed by a qint64 peer and an int story id rather than by QString chat ids.
    // A value of the wrong width converts implicitly, so mismatched arguments can compile.
    Task<void> telegramHideStories(qint64 peer, bool hidden, std::optional<QString> account) override;

    // ---- StoryService ---------------------------------------------------------------
    Task<TelegramStories> telegramStories(std::optional<QString> account) override;
    Task<TelegramStoryPeer> telegramStory(qint64 peer, int storyId, std::optional<QString> account) override;
    Task<TelegramStoryPeer> telegramPeerStories(qint64 peer, std::optional<QString> account) override;
    Task<void> telegramReadStories(qint64 peer, int upToStoryId, std::optional<QString> account) override;
    Task<void> telegramReactStory(qint64 peer, int storyId, QString emoji, std::optional<QString> account) override;
    Task<void> telegramReplyStory(qint64 peer, int storyId, QString text, std::optional<QString> account) override;
    Task<std::optional<bool>> telegramStoryMuted(qint64 peer, std::optional<QString> account) override;
    Task<std::optional<bool>> telegramSetStoryMuted(qint64 peer, bool muted, std::optional<QString> account) override;
    Task<QByteArray> telegramStoryPhoto(qint64 peer, int storyId, std::optional<QString> account) override;
    Task<QByteArray> telegramStoryThumb(qint64 peer, int storyId, std::optional<QString> account) override;
    Task<QString> telegramStoryFile(qint64 peer, int storyId, std::optional<QString> account) override;
    Task<std::optional<VideoStream>> telegramStoryStream(qint64 peer, int storyId,
                                                         std::optional<QString> account) override;
    // telegramStoryStreamDone returns void and telegramStoryCached returns bool directly. Neither
    // yields a Task, so both are answered within the call and can be used where nothing is
    // awaited.
    void telegramStoryStreamDone(qint64 peer, int storyId) override;
    bool telegramStoryCached(qint64 peer, int storyId) override;
    Task<void> telegramPreloadStory(qint64 peer, int storyId, std::optional<QString> account) override;
    Task<void> telegramPreloadStoryThumb(qint64 peer, int storyId, std::optional<QString> account) override;
    // The story id comes back as an int through the Task, while progress is passed in by value and
    // may be invoked before the result is ready.
    Task<int> telegramPostStory(StoryDraft draft, std::optional<QString> account, ProgressCallback progress) override;
    Task<QList<int>> telegramDeleteStories(QList<int> storyIds, std::optional<QString> account) override;
    Task<TelegramStoryPeer> telegramSelfStories(std::optional<QString> account) override;
    Task<StoryViewsPage> telegramStoryViews(int storyId, std::optional<QString> account,
                                            std::optional<QString> nextOffset) override;
    Task<StoryCanSend> telegramCanSendStory(std::optional<QString> account) override;
    Task<void> telegramEditStoryPrivacy(int storyId, StoryPrivacy privacy, std::optional<QString> account) override;
    Task<QList<int>> telegramToggleStoriesPinned(QList<int> storyIds, bool pinned,
                                                 std::optional<QString> account) override;
    Task<QList<StoryPerson>> telegramCloseFriends(std::optional<QString> account) override;
    Task<QList<StoryPerson>> telegramSetCloseFriends(QList<qint64> peers, std::optional<QString> account) override;
    // Both the argument and the result are std::optional<bool>, so each has three states (absent,
    // true, false), and callers must treat std::nullopt apart from false.
    Task<std::optional<bool>> telegramStoriesMutedAll(std::optional<bool> muted) override;

    // ---- TelegramCallService --------------------------------------------------------
    Stream<TelegramCallRing> telegramCallRings() override;
    // This returns a plain optional rather than a Task or Stream, so the answer is available as
    // soon as the call returns.
    std::optional<TelegramCallPeer> telegramCallPeer(QString chatId) override;

    // ---- AdminService ---------------------------------------------------------------
    Task<bool> isAdmin() override;
    Task<AdminSummary> adminSummary() override;
    Task<AdminPeoplePage> adminPeople(std::optional<QString> query, std::optional<QString> cursor,
                                      AdminSort sort) override;
    Task<AdminPerson> adminPerson(qint64 personId) override;
    // adminAct answers with an AdminPerson, so a caller gets the person back from the same call
    // that applies the action.
    Task<AdminPerson> adminAct(qint64 personId, AdminAction action) override;
    Task<AdminJournal> adminJournal(qint64 personId) override;
    Task<AdminLogPage> adminLog(std::optional<QString> cursor) override;
    Task<QList<AdminServiceAccount>> adminServiceAccounts() override;
    // std::nullopt for picture is a different argument from supplying an OutgoingFile. The call
    // answers with the resulting AdminServiceAccount either way.
    Task<AdminServiceAccount> adminSetServiceAvatar(QString accountKey, std::optional<OutgoingFile> picture) override;
    Task<AdminServiceAccount> adminSetServiceHidden(QString accountKey, bool hidden) override;
};

}  // namespace testsupport
