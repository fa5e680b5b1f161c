#pragma once

// An in-memory ChatService for tests of what sits above it: it records every call
// with its arguments, answers each operation as the test scripted it (a value, a
// failure, a computed answer, or a call held until the test lets it go), and gives
// streams the test pushes events into. An operation with nothing scripted gives its
// empty result (a default-constructed value, nothing for an optional).

#include "data/chat_folders.h"
#include "data/chat_service.h"
#include "data/directory_client.h"
#include "data/instagram_bridge_client.h"
#include "data/scheduled.h"
#include "data/whatsapp_bridge_client.h"
#include "platform/async/promise.h"
#include "platform/async/stream.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <any>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace testsupport {

// One call: the operation's name and its arguments in the interface's order.
struct FakeCall {
    QString name;
    std::vector<std::any> args;

    // The argument at `index` as a T; std::bad_any_cast when it is not one.
    template <typename T>
    const T& arg(std::size_t index) const {
        return std::any_cast<const T&>(args.at(index));
    }
};

// A call held by FakeChatService::willHold: it waits until the test opens or fails it.
class FakeGate {
public:
    // Whether the held call has been made and is waiting.
    bool reached() const { return state_->reached; }
    // The call goes on and gives its empty result.
    void open() { state_->promise.resolve(true); }
    template <typename E>
    void fail(E failure) {
        state_->promise.reject(std::make_exception_ptr(std::move(failure)));
    }

private:
    friend class FakeChatService;
    struct State {
        bool reached = false;
        async::Promise<bool> promise;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class FakeChatService : public ChatService {
public:
    FakeChatService() = default;
    FakeChatService(const FakeChatService&) = delete;
    FakeChatService& operator=(const FakeChatService&) = delete;

    // ---- What was called -------------------------------------------------------

    const QList<FakeCall>& calls() const { return calls_; }
    QList<FakeCall> callsOf(const QString& operation) const;
    QStringList callNames() const;
    void clearCalls() { calls_.clear(); }

    // ---- Scripted answers --------------------------------------------------------
    // Queued answers of an operation are used one per call, in order; after them the
    // standing answer (always...), else the empty result. A value of the wrong type
    // fails the call with std::logic_error.

    template <typename T>
    void willReturn(const QString& operation, T value) {
        queued_[operation].push_back(Outcome{valueAnswer(std::move(value)), nullptr});
    }
    template <typename E>
    void willFail(const QString& operation, E failure) {
        queued_[operation].push_back(Outcome{failureAnswer(std::move(failure)), nullptr});
    }
    // `answer` takes the FakeCall and returns the result (or nothing, for an operation
    // without one); it may throw to fail the call. Give it the result type
    // (`-> QString`): a string concatenation is not a QString.
    template <typename F>
    void willAnswer(const QString& operation, F answer) {
        queued_[operation].push_back(Outcome{computedAnswer(std::move(answer)), nullptr});
    }
    // The next call waits for the gate; once opened it gives the empty result.
    FakeGate willHold(const QString& operation);

    template <typename T>
    void alwaysReturn(const QString& operation, T value) {
        standing_[operation] = Outcome{valueAnswer(std::move(value)), nullptr};
    }
    template <typename E>
    void alwaysFail(const QString& operation, E failure) {
        standing_[operation] = Outcome{failureAnswer(std::move(failure)), nullptr};
    }
    template <typename F>
    void alwaysAnswer(const QString& operation, F answer) {
        standing_[operation] = Outcome{computedAnswer(std::move(answer)), nullptr};
    }

    // ---- Streams -----------------------------------------------------------------
    // One stream per operation and key (the chat id or user id the operation takes,
    // empty for the others), shared by every call of it: a test pushes into it.

    template <typename T>
    async::StreamController<T>& controller(const QString& operation, const QString& key = {}) {
        auto& slot = streams_[{operation, key}];
        if (!slot.has_value()) slot = std::make_shared<async::StreamController<T>>();
        auto* held = std::any_cast<std::shared_ptr<async::StreamController<T>>>(&slot);
        if (!held) throw std::logic_error("FakeChatService: stream of another type for " + operation.toStdString());
        return **held;
    }
    // Makes the stream hold a current value that every new listener gets at once;
    // call it before the stream is listened to.
    template <typename T>
    void seed(const QString& operation, const QString& key, T value) {
        streams_[{operation, key}] = std::make_shared<async::StreamController<T>>(std::move(value));
    }
    template <typename T>
    void push(const QString& operation, const QString& key, T value) {
        controller<T>(operation, key).add(std::move(value));
    }
    template <typename T>
    void push(const QString& operation, T value) {
        push<T>(operation, QString(), std::move(value));
    }
    template <typename T, typename E>
    void pushError(const QString& operation, const QString& key, E failure) {
        controller<T>(operation, key).addError(std::make_exception_ptr(std::move(failure)));
    }
    template <typename T>
    void closeStream(const QString& operation, const QString& key = {}) {
        controller<T>(operation, key).close();
    }
    template <typename T>
    bool isListened(const QString& operation, const QString& key = {}) {
        return controller<T>(operation, key).hasListeners();
    }

    // ---- ChatService ---------------------------------------------------------------

    Task<void> init() override;
    Task<void> dispose() override;
    Stream<bool> loggedIn() override;
    Stream<ConnectionStatus> connectionStatus() override;
    Task<void> loginWithToken(QString token) override;
    Task<void> logout() override;
    Task<void> logoutEverywhere() override;
    void setNetworkAvailable(bool available) override;
    Stream<QList<ChatSummary>> watchChats() override;
    Task<QString> openSavedMessages() override;
    Task<QString> startDirectChat(QString user) override;
    Task<QList<Person>> searchPeople(QString query) override;
    Stream<QList<ChatMessage>> watchMessages(QString chatId) override;
    Task<OlderMessages> loadOlder(QString chatId) override;
    Task<void> sendText(QString chatId, QString text, SendTextOptions options) override;
    Task<void> editText(QString chatId, QString eventId, QString text, QList<StyleRange> styles) override;
    Task<void> hideMessage(QString chatId, QString eventId) override;
    Task<void> toggleReaction(QString chatId, QString eventId, QString key) override;
    Task<void> markRead(QString chatId) override;
    Task<void> markReadUpTo(QString chatId, QString eventId) override;
    Task<QList<Person>> readers(QString chatId, QString eventId) override;
    Task<void> retrySend(QString chatId, QString localId) override;
    Task<void> setTyping(QString chatId, bool typing) override;
    Task<std::optional<UnreadStart>> unreadStart(QString chatId) override;
    Task<void> sendAgentCommand(QString chatId, AgentCommand command) override;
    Task<void> forwardMessage(QString sourceChatId, QString messageId, QString targetChatId) override;
    Task<void> sendFile(QString chatId, OutgoingFile file, std::optional<QString> replyToId) override;
    Task<void> sendImage(QString chatId, OutgoingFile file, std::optional<QString> replyToId) override;
    Task<void> sendVoice(QString chatId, OutgoingFile file, Duration duration, std::optional<QString> replyToId, QList<int> waveform) override;
    Task<std::optional<QByteArray>> loadMedia(QString uri) override;
    Task<std::optional<QByteArray>> loadPicture(QString uri) override;
    Task<std::optional<QByteArray>> loadAvatar(QString uri) override;
    Task<QString> downloadMedia(QString uri) override;
    Task<Transcription> transcribeMedia(QString uri) override;
    Task<qint64> mediaCacheSize() override;
    Task<void> clearMediaCache() override;
    Task<qint64> trimMediaCache(Duration age, std::optional<qint64> byteLimit) override;
    Task<void> scheduleText(QString chatId, QString text, ScheduleAt at, QList<CustomEmoji> emoji, QList<Mention> mentions, std::optional<QString> replyToId, QList<StyleRange> styles) override;
    Task<void> scheduleFile(QString chatId, OutgoingFile file, ScheduleAt at, std::optional<QString> replyToId) override;
    Task<std::optional<QList<ScheduledMessage>>> scheduledMessages(QString chatId) override;
    Task<void> rescheduleMessage(QString chatId, QString scheduledId, QDateTime time) override;
    Task<void> editScheduledText(QString chatId, QString scheduledId, QString text) override;
    Task<void> deleteScheduled(QString chatId, QList<QString> scheduledIds) override;
    Task<void> sendScheduledNow(QString chatId, QList<QString> scheduledIds) override;
    Task<void> sendContact(QString chatId, SharedContact contact, std::optional<QString> replyToId) override;
    Task<void> sendLocation(QString chatId, GeoPoint point, std::optional<QString> replyToId) override;
    Task<std::optional<QString>> cachedAttachment(QString chatId, QString eventId) override;
    Task<QString> downloadAttachment(QString chatId, QString eventId, ProgressCallback onProgress) override;
    Task<std::optional<QByteArray>> loadImage(QString chatId, QString eventId, LoadImageOptions options) override;
    Task<QString> createGroup(std::optional<OutgoingFile> picture, QList<QString> memberIds, QString name) override;
    Task<void> addMember(QString chatId, QString userId) override;
    Task<void> removeMember(QString chatId, QString userId) override;
    Task<void> leaveChat(QString chatId) override;
    Task<void> renameChat(QString chatId, QString name) override;
    Task<void> setChatAvatar(QString chatId, OutgoingFile picture) override;
    Task<void> setMuted(QString chatId, bool muted) override;
    Task<void> muteFor(QString chatId, Duration duration) override;
    Stream<std::optional<ChatDetails>> watchChatDetails(QString chatId) override;
    Task<void> deleteTelegramChat(QString chatId, bool forEveryone) override;
    ServiceMemory memory() override;
    void trimMemory() override;
    Task<void> deleteChat(QString chatId) override;
    Stream<QString> goneChats() override;
    Task<UserProfile> getProfile(QString userId) override;
    Stream<UserProfile> watchOwnProfile() override;
    Task<void> setDisplayName(QString name) override;
    Task<void> setAbout(QString text) override;
    Task<void> setAvatar(OutgoingFile picture) override;
    Task<QList<QString>> profilePhotos(QString userId) override;
    Task<void> setMainProfilePhoto(QString photo) override;
    Task<void> deleteProfilePhoto(QString photo) override;
    Task<QList<DeviceSession>> getDevices() override;
    Task<void> renameDevice(QString deviceId, QString name) override;
    Task<bool> endDevice(QString deviceId) override;
    Task<void> setPresenceSharing(bool share) override;
    Stream<std::optional<UserPresence>> watchPresence(QString userId) override;
    Task<void> setActive(bool foreground) override;
    Task<QList<Person>> everybody() override;
    Task<std::optional<UserIdentity>> resolveUser(QString text) override;
    Task<QMap<QString, UserIdentity>> getIdentities(QList<QString> userIds) override;
    Task<UserIdentity> getOwnIdentity() override;
    Task<UsernameAvailability> checkUsername(QString username) override;
    Task<UserIdentity> setUsername(QString username) override;
    Task<QList<UserIdentity>> searchUsernames(QString query) override;
    Task<QSet<QString>> verifiedPeople() override;
    Task<void> setContactName(QString userId, std::optional<ContactName> name) override;
    Stream<QMap<QString, ContactName>> watchContactNames() override;
    Task<void> setBlocked(QString userId, bool blocked) override;
    Stream<QSet<QString>> watchBlockedUsers() override;
    Task<void> setGroupInvites(GroupInvites who) override;
    Stream<GroupInvites> watchGroupInvites() override;
    Stream<std::optional<ChatFolders>> watchFolders() override;
    Task<void> updateFolders(std::function<ChatFolders(const std::optional<ChatFolders>&)> change) override;
    Task<void> reorderPinned(QList<QString> chatIds) override;
    Stream<QMap<QString, ChatDraft>> watchDrafts() override;
    Task<void> setDraft(QString chatId, ChatDraft draft) override;
    Task<void> setMessagePinned(QString chatId, QString eventId, bool pinned) override;
    Task<void> unpinAllMessages(QString chatId) override;
    Stream<PinnedMessages> watchPinnedMessages(QString chatId) override;
    Task<void> registerPusher(QString pushKey, bool replace, QString language) override;
    Task<void> unregisterPusher(QString pushKey) override;
    Task<FoundMessages> searchMessages(QString chatId, QString query, std::optional<QString> senderId, std::optional<QString> next) override;
    Task<FoundInChats> searchAllMessages(QString query, std::optional<QString> continuation) override;
    Task<std::optional<QString>> messageSince(QString chatId, QDateTime time) override;
    Task<SharedPage> loadShared(QString chatId, std::optional<QString> from, bool links) override;
    Stream<IncomingMessage> incomingMessages() override;
    Task<bool> clearHistory(QString chatId, bool forEveryone) override;
    Task<void> markUnread(QString chatId, bool unread) override;
    Task<std::optional<LinkPreview>> linkPreview(QString url) override;
    Stream<std::optional<TelegramSponsored>> watchSponsored(QString chatId) override;
    Task<void> telegramSponsoredSeen(QString chatId, QString sponsoredId) override;
    Task<void> telegramSponsoredClick(QString chatId, QString sponsoredId) override;
    Task<std::optional<SponsoredReport>> telegramSponsoredReport(QString chatId, QString sponsoredId, std::optional<QString> option) override;
    Stream<std::optional<RatesWidget>> watchRatesWidget(QString chatId) override;
    Task<void> refreshRatesWidget(QString chatId) override;
    Task<RateHistory> rateHistory(QString chatId, QString coin, RateRange range) override;
    Task<StickerShelf> stickerShelf() override;
    Task<void> saveStickerShelf(StickerShelf shelf) override;
    Task<StickerPackState> stickerPack(QString packName) override;
    Task<StickerCatalog> stickerCatalog() override;
    Task<StickerPackState> addStickerPack(QString packName) override;
    Task<void> sendSticker(QString chatId, Sticker sticker, std::optional<QString> replyToId) override;
    Task<void> sendGif(QString chatId, WebGif gif, std::optional<QString> replyToId) override;
    Task<GifConfig> gifConfig(bool refresh) override;
    Task<QMap<QString, Sticker>> animatedEmojiStickers() override;
    Task<Translation> translate(QString text, QString targetLanguage) override;
    Task<QString> joinGroup(GroupLinkInfo link) override;
    Task<GroupLinkInfo> checkGroupLink(QString linkText) override;
    Task<void> closeGroupLink(QString chatId) override;
    Task<std::optional<TelegramChatInfo>> telegramChatInfo(QString chatId, std::optional<QString> account) override;
    Task<std::optional<QString>> telegramChatLink(QString chatId) override;
    Task<std::optional<TelegramMembers>> telegramChatMembers(QString chatId, int limit, TelegramMembersQuery query) override;
    Task<std::optional<TelegramMemberProfile>> telegramMember(QString chatId, QString userId) override;
    Task<QList<TelegramMissed>> telegramAddMembers(QString chatId, QList<QString> userIds, std::optional<QString> account) override;
    Task<void> telegramRemoveMember(QString chatId, TelegramPeerRef member, bool ban) override;
    Task<void> telegramRestrictMember(QString chatId, TelegramPeerRef member, TelegramMemberRights rights, std::optional<QString> account, std::optional<QDateTime> until) override;
    Task<void> telegramSetAdmin(QString chatId, TelegramPeerRef member, TelegramAdminRights rights, TelegramAdminOptions options) override;
    Task<void> telegramSetPermissions(QString chatId, TelegramMemberRights rights, std::optional<Duration> slowMode) override;
    Task<void> telegramEditChat(QString chatId, TelegramChatEdit edit) override;
    Task<QString> telegramRevokeLink(QString chatId) override;
    Task<TelegramStep> telegramStart(std::optional<QString> reconnectId) override;
    Task<TelegramStep> telegramSubmit(TelegramStep step, QString input) override;
    Task<void> telegramCancel(TelegramStep step) override;
    Task<BridgeStatus> telegramStatus() override;
    Task<void> telegramDisconnect(QString loginId) override;
    Task<void> telegramEnsureBridgeDevice() override;
    Task<TelegramFolders> telegramFolders(std::optional<QString> account) override;
    Task<TelegramFolderPull> telegramPullFolder(int folderId, std::optional<QString> account) override;
    Task<bool> telegramRefreshContacts(QList<QString> accounts) override;
    Task<QList<EmojiGroup>> telegramEmojiGroups() override;
    Task<TelegramStickerSets> telegramStickerSets(std::optional<QString> account) override;
    Task<TelegramExport> telegramExport(QString chatId, std::optional<QString> account) override;
    Task<TelegramExport> telegramExportState(std::optional<QString> account) override;
    Task<TelegramExport> telegramExportStop(std::optional<QString> account) override;
    Task<WhatsAppStep> whatsappStart(std::optional<QString> reconnectId) override;
    Task<WhatsAppStep> whatsappSubmitPhone(WhatsAppStep step, QString phone) override;
    Task<void> whatsappCancel(WhatsAppStep step) override;
    Task<BridgeStatus> whatsappStatus() override;
    Task<void> whatsappDisconnect(QString loginId) override;
    Task<void> whatsappEnsureBridgeDevice() override;
    Task<InstagramStep> instagramStart(std::optional<QString> loginId) override;
    Task<InstagramStep> instagramSubmit(InstagramStep step, InstagramWebSession session) override;
    Task<void> instagramCancel(InstagramStep step) override;
    Task<BridgeStatus> instagramStatus() override;
    Task<void> instagramDisconnect(QString loginId) override;
    Task<void> instagramEnsureBridgeDevice() override;
    Task<std::shared_ptr<InstagramProxy>> instagramProxy() override;
    Task<void> loadInstagramVideo(QString eventId) override;
    Task<std::optional<QList<PollResults>>> telegramPollResults(QString chatId, QList<QString> eventIds, std::optional<QString> account) override;
    Task<PollResults> telegramVote(QString chatId, QString eventId, QList<QString> options, std::optional<QString> account) override;
    Task<void> telegramMuteChat(QString chatId, bool muted, std::optional<QDateTime> until) override;
    Task<TelegramCreated> telegramCreateChat(std::optional<QString> account, QString title, TelegramNewChat kind, QList<QString> memberIds, QString about) override;
    Task<std::optional<QString>> telegramCreateTopic(QString chatId, QString title) override;
    Task<void> telegramEditTopic(QString chatId, std::optional<QString> account, TelegramTopicEdit edit) override;
    Task<std::optional<TelegramLinkInfo>> telegramCheckLink(QString link, std::optional<QString> account) override;
    Task<TelegramJoin> telegramJoinLink(QString link, std::optional<QString> account) override;
    Task<std::optional<TelegramVoters>> telegramPollVoters(QString chatId, QString eventId, QString option, int limit, std::optional<QString> offset, std::optional<QString> account) override;
    Task<std::optional<QList<ChatBot>>> telegramCommands(QString chatId, std::optional<QString> account) override;
    Task<BotCallbackAnswer> telegramBotCallback(QString chatId, QString eventId, TelegramButton button, std::optional<QString> account) override;
    Task<void> telegramCreatePoll(QString chatId, NewPoll poll, std::optional<QString> account, std::optional<QString> replyToId) override;
    Task<QList<Reaction>> telegramReactComment(QString chatId, QString postEventId, int commentId, QString reaction, std::optional<QString> account) override;
    Task<std::optional<QString>> telegramUploadCommentFile(OutgoingFile file, QString chatId, ProgressCallback onProgress) override;
    Task<std::optional<VideoStream>> videoStream(QString chatId, QString eventId) override;
    Task<void> cancelDownload(QString eventId) override;
    Task<void> deleteMessage(QString chatId, QString eventId) override;
    Task<std::optional<ChatMessage>> messageById(QString chatId, QString eventId) override;
    Task<TelegramBotStart> telegramOpenBot(QString username, std::optional<QString> account) override;
    Task<TelegramBotStart> telegramStartBot(std::optional<QString> account, QString startText, TelegramBotTarget target) override;
    Task<void> telegramBlockBot(QString chatId, std::optional<QString> account) override;
    Task<std::optional<QByteArray>> telegramBotPhoto(QString botPeer, std::optional<QString> account) override;
    Task<BotUrlAuth> telegramBotUrlAuth(QString chatId, QString eventId, TelegramButton button, std::optional<QString> account, bool confirm, bool writeAccess) override;
    Task<std::optional<QUrl>> telegramBotPlainUrl(QString chatId, QString eventId, TelegramButton button, std::optional<QString> account) override;
    Task<InlineResults> telegramInlineQuery(QString chatId, QString botUsername, QString query, std::optional<QString> account, QString offset) override;
    Task<void> telegramInlineSend(QString chatId, QString queryId, QString resultId, std::optional<QString> account, std::optional<QString> replyToId) override;
    Task<std::optional<QByteArray>> telegramInlineThumb(QString queryId, QString resultId, std::optional<QString> account) override;
    Task<void> telegramShareContact(QString chatId, std::optional<QString> account) override;
    Task<CommentsPage> telegramComments(QString chatId, QString postEventId, std::optional<QString> account, std::optional<int> after, std::optional<int> before) override;
    Task<TelegramComment> telegramSendComment(QString chatId, QString postEventId, std::optional<int> replyToComment, QString text, std::optional<CommentUpload> upload, std::optional<QString> account) override;
    Task<void> telegramReadComments(QString chatId, QString postEventId, int lastReadComment, std::optional<QString> account) override;
    Task<void> telegramJoinComments(QString chatId, QString postEventId, std::optional<QString> account) override;
    Task<std::optional<QList<PostCounters>>> telegramPostCounters(QString chatId, QList<QString> postEventIds, std::optional<QString> account) override;
    Task<TelegramStories> telegramHiddenStories(std::optional<QString> account) override;
    Task<void> telegramHideStories(qint64 peer, bool hidden, std::optional<QString> account) override;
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
    Task<std::optional<VideoStream>> telegramStoryStream(qint64 peer, int storyId, std::optional<QString> account) override;
    void telegramStoryStreamDone(qint64 peer, int storyId) override;
    bool telegramStoryCached(qint64 peer, int storyId) override;
    Task<void> telegramPreloadStory(qint64 peer, int storyId, std::optional<QString> account) override;
    Task<void> telegramPreloadStoryThumb(qint64 peer, int storyId, std::optional<QString> account) override;
    Task<int> telegramPostStory(StoryDraft draft, std::optional<QString> account, ProgressCallback progress) override;
    Task<QList<int>> telegramDeleteStories(QList<int> storyIds, std::optional<QString> account) override;
    Task<TelegramStoryPeer> telegramSelfStories(std::optional<QString> account) override;
    Task<StoryViewsPage> telegramStoryViews(int storyId, std::optional<QString> account, std::optional<QString> nextOffset) override;
    Task<StoryCanSend> telegramCanSendStory(std::optional<QString> account) override;
    Task<void> telegramEditStoryPrivacy(int storyId, StoryPrivacy privacy, std::optional<QString> account) override;
    Task<QList<int>> telegramToggleStoriesPinned(QList<int> storyIds, bool pinned, std::optional<QString> account) override;
    Task<QList<StoryPerson>> telegramCloseFriends(std::optional<QString> account) override;
    Task<QList<StoryPerson>> telegramSetCloseFriends(QList<qint64> peers, std::optional<QString> account) override;
    Task<std::optional<bool>> telegramStoriesMutedAll(std::optional<bool> muted) override;
    Stream<TelegramCallRing> telegramCallRings() override;
    std::optional<TelegramCallPeer> telegramCallPeer(QString chatId) override;
    Task<bool> isAdmin() override;
    Task<AdminSummary> adminSummary() override;
    Task<AdminPeoplePage> adminPeople(std::optional<QString> query, std::optional<QString> cursor, AdminSort sort) override;
    Task<AdminPerson> adminPerson(qint64 personId) override;
    Task<AdminPerson> adminAct(qint64 personId, AdminAction action) override;
    Task<AdminJournal> adminJournal(qint64 personId) override;
    Task<AdminLogPage> adminLog(std::optional<QString> cursor) override;
    Task<QList<AdminServiceAccount>> adminServiceAccounts() override;
    Task<AdminServiceAccount> adminSetServiceAvatar(QString accountKey, std::optional<OutgoingFile> picture) override;
    Task<AdminServiceAccount> adminSetServiceHidden(QString accountKey, bool hidden) override;

private:
    using Answer = std::function<std::any(const FakeCall&)>;
    struct Outcome {
        Answer answer;  // none: the empty result
        std::shared_ptr<FakeGate::State> gate;
    };

    template <typename T>
    static Answer valueAnswer(T value) {
        return [value = std::move(value)](const FakeCall&) { return std::any(value); };
    }
    template <typename E>
    static Answer failureAnswer(E failure) {
        return [failure = std::move(failure)](const FakeCall&) -> std::any { throw failure; };
    }
    template <typename F>
    static Answer computedAnswer(F answer) {
        return [answer = std::move(answer)](const FakeCall& call) -> std::any {
            if constexpr (std::is_void_v<std::invoke_result_t<F&, const FakeCall&>>) {
                answer(call);
                return {};
            } else {
                return std::any(answer(call));
            }
        };
    }

    template <typename... A>
    FakeCall record(QString name, A... args) {
        FakeCall call{std::move(name), {}};
        call.args.reserve(sizeof...(A));
        (call.args.emplace_back(std::move(args)), ...);
        calls_.append(call);
        return call;
    }

    Outcome take(const QString& operation);

    template <typename T>
    static T resultOf(const Outcome& outcome, const FakeCall& call) {
        if constexpr (std::is_void_v<T>) {
            if (outcome.answer) outcome.answer(call);
        } else {
            if (!outcome.answer) return T{};
            std::any result = outcome.answer(call);
            if (auto* value = std::any_cast<T>(&result)) return std::move(*value);
            throw std::logic_error("FakeChatService: scripted answer of another type for " + call.name.toStdString());
        }
    }

    template <typename T, typename... A>
    QCoro::Task<T> answer(QString name, A... args) {
        const FakeCall call = record(std::move(name), std::move(args)...);
        const Outcome outcome = take(call.name);
        if (outcome.gate) {
            outcome.gate->reached = true;
            co_await outcome.gate->promise;
        }
        if constexpr (std::is_void_v<T>) {
            resultOf<void>(outcome, call);
            co_return;
        } else {
            co_return resultOf<T>(outcome, call);
        }
    }

    template <typename T, typename... A>
    T now(QString name, A... args) {
        const FakeCall call = record(std::move(name), std::move(args)...);
        return resultOf<T>(take(call.name), call);
    }

    template <typename T, typename... A>
    async::Stream<T> watch(QString name, QString key, A... args) {
        record(name, std::move(args)...);
        return controller<T>(name, key).stream();
    }

    QList<FakeCall> calls_;
    std::map<QString, std::deque<Outcome>> queued_;
    std::map<QString, Outcome> standing_;
    std::map<std::pair<QString, QString>, std::any> streams_;
};

}  // namespace testsupport
