/*
 * Gives each chat-service operation a failing default through two helpers. notBuiltYet is a
 * coroutine that throws notBuilt(operation) when it runs, and NotBuiltStream reports the same
 * failure, then its end, to each listener at the moment it listens. UnbuiltTopics adapts both
 * helpers to the UTF-16 literals its overrides pass, and every override that returns a task or a
 * stream passes its own method name as the operation. Nothing here keeps state between calls; each
 * call or listen builds a new exception.
 */
#pragma once

// The topics of the chat service that the Matrix chat service does not offer yet. Every
// operation fails clearly: a task fails with ChatException(unknown, "<operation>: not built
// yet"), a stream gives that failure and closes, and the few plain calls answer nothing.
// MatrixChatService derives from this and overrides what it offers; each topic it builds
// moves its operations out of here.

#include "data/model/chat_folders.h"
#include "data/model/chat_service.h"
#include "data/web/directory_client.h"
#include "data/bridges/instagram_bridge_client.h"
#include "data/content/scheduled.h"
#include "data/bridges/whatsapp_bridge_client.h"

#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace matrix_chat_service {

ChatException notBuilt(const QString& operation);

template <typename T>
QCoro::Task<T> notBuiltYet(QString operation) {
    // The throw happens inside the coroutine, so it is caught into the task and rethrown to
    // whoever awaits it; the call that created the task returns normally.
    throw notBuilt(operation);
    // These statements never run. The co_return makes the body a coroutine of result T, and the
    // empty optional names a T without constructing one, so T needs no default constructor.
    if constexpr (std::is_void_v<T>) {
        co_return;
    } else {
        std::optional<T> never;
        co_return std::move(*never);
    }
}

// A stream whose listener gets the failure and then the end.
template <typename T>
class NotBuiltStream final : public async::detail::StreamImpl<T> {
public:
    // The operation name is kept only to build the failure on each listen.
    explicit NotBuiltStream(QString operation) : operation_(std::move(operation)) {}
    async::Subscription listen(std::function<void(const T&)>, std::function<void(std::exception_ptr)> onError,
                               std::function<void()> onDone) override {
        // Both callbacks run synchronously inside listen, before it returns, and a missing
        // callback is skipped. onValue is never called.
        if (onError) onError(std::make_exception_ptr(notBuilt(operation_)));
        if (onDone) onDone();
        // The default-constructed subscription is returned because nothing stays attached after
        // onDone.
        return {};
    }
    // The stream reports itself closed before anyone listens, and it has no current value.
    bool isClosed() const override { return true; }
    std::optional<T> current() const override { return std::nullopt; }

private:
    QString operation_;
};

template <typename T>
async::Stream<T> notBuiltStream(QString operation) {
    // Each call builds a new stream object; none is shared between operations.
    return async::Stream<T>(std::make_shared<NotBuiltStream<T>>(std::move(operation)));
}

}  // namespace matrix_chat_service

// Each task override forwards its own method name to notBuiltYet, and each stream override
// forwards its own to notBuiltStream, so the failure names the operation that was called. The
// plain, non-task calls answer without failing.
class UnbuiltTopics : public ChatService {
protected:
    // The namespace template is named in full because inside the class the unqualified name finds
    // this member rather than the template it wraps.
    template <typename T>
    static QCoro::Task<T> notBuiltYet(const char16_t* operation) {
        return matrix_chat_service::notBuiltYet<T>(QString::fromUtf16(operation));
    }
    template <typename T>
    static async::Stream<T> notBuiltStream(const char16_t* operation) {
        return matrix_chat_service::notBuiltStream<T>(QString::fromUtf16(operation));
    }

public:
    // ---- ChatListService ------------------------------------------------------------

    // ---- TimelineService ------------------------------------------------------------

    // ---- SendingService -------------------------------------------------------------

    // ---- MediaService ---------------------------------------------------------------

    // ---- ScheduledMessagesService ---------------------------------------------------

    // ---- AttachmentService ----------------------------------------------------------

    // ---- GroupService ---------------------------------------------------------------
    void trimMemory() override {}

    // ---- LeavingService -------------------------------------------------------------

    // ---- ProfileService -------------------------------------------------------------

    // ---- DirectoryService -----------------------------------------------------------

    // ---- ContactsService ------------------------------------------------------------

    // ---- FolderService --------------------------------------------------------------

    // ---- DraftService ---------------------------------------------------------------

    // ---- PinnedMessagesService ------------------------------------------------------

    // ---- PushService ----------------------------------------------------------------
    Task<void> registerPusher(QString pushKey, bool replace, QString language) override {
        // The push key, replace flag and language are ignored; the returned task fails when
        // awaited, so no pusher is ever registered or removed.
        return notBuiltYet<void>(u"registerPusher");
    }
    Task<void> unregisterPusher(QString pushKey) override { return notBuiltYet<void>(u"unregisterPusher"); }

    // ---- MessageSearchService -------------------------------------------------------

    // ---- HistoryService -------------------------------------------------------------

    // ---- SponsoredService -----------------------------------------------------------
    Stream<std::optional<TelegramSponsored>> watchSponsored(QString chatId) override {
        // A listener never receives a sponsored value, not even an empty optional; it gets the
        // failure and then the end.
        return notBuiltStream<std::optional<TelegramSponsored>>(u"watchSponsored");
    }
    Task<void> telegramSponsoredClick(QString chatId, QString sponsoredId) override {
        return notBuiltYet<void>(u"telegramSponsoredClick");
    }
    Task<std::optional<SponsoredReport>> telegramSponsoredReport(QString chatId, QString sponsoredId,
                                                                 std::optional<QString> option) override {
        // Although the result is an optional, the task fails instead of answering nullopt, so a
        // caller cannot mistake the missing operation for an empty report.
        return notBuiltYet<std::optional<SponsoredReport>>(u"telegramSponsoredReport");
    }

    // ---- RatesService ---------------------------------------------------------------

    // ---- StickerService -------------------------------------------------------------

    // ---- TranslationService ---------------------------------------------------------

    // ---- GroupManagementService -----------------------------------------------------
    Task<QString> joinGroup(GroupLinkInfo link) override { return notBuiltYet<QString>(u"joinGroup"); }
    Task<GroupLinkInfo> checkGroupLink(QString linkText) override {
        return notBuiltYet<GroupLinkInfo>(u"checkGroupLink");
    }
    Task<void> closeGroupLink(QString chatId) override { return notBuiltYet<void>(u"closeGroupLink"); }
    Task<std::optional<TelegramChatInfo>> telegramChatInfo(QString chatId, std::optional<QString> account) override {
        return notBuiltYet<std::optional<TelegramChatInfo>>(u"telegramChatInfo");
    }
    Task<std::optional<QString>> telegramChatLink(QString chatId) override {
        return notBuiltYet<std::optional<QString>>(u"telegramChatLink");
    }
    Task<std::optional<TelegramMembers>> telegramChatMembers(QString chatId, int limit,
                                                             TelegramMembersQuery query) override {
        return notBuiltYet<std::optional<TelegramMembers>>(u"telegramChatMembers");
    }
    Task<std::optional<TelegramMemberProfile>> telegramMember(QString chatId, QString userId) override {
        return notBuiltYet<std::optional<TelegramMemberProfile>>(u"telegramMember");
    }
    Task<QList<TelegramMissed>> telegramAddMembers(QString chatId, QList<QString> userIds,
                                                   std::optional<QString> account) override {
        return notBuiltYet<QList<TelegramMissed>>(u"telegramAddMembers");
    }
    Task<void> telegramRemoveMember(QString chatId, TelegramPeerRef member, bool ban) override {
        return notBuiltYet<void>(u"telegramRemoveMember");
    }
    Task<void> telegramRestrictMember(QString chatId, TelegramPeerRef member, TelegramMemberRights rights,
                                      std::optional<QString> account, std::optional<QDateTime> until) override {
        return notBuiltYet<void>(u"telegramRestrictMember");
    }
    Task<void> telegramSetAdmin(QString chatId, TelegramPeerRef member, TelegramAdminRights rights,
                                TelegramAdminOptions options) override {
        return notBuiltYet<void>(u"telegramSetAdmin");
    }
    Task<void> telegramSetPermissions(QString chatId, TelegramMemberRights rights,
                                      std::optional<Duration> slowMode) override {
        return notBuiltYet<void>(u"telegramSetPermissions");
    }
    Task<void> telegramEditChat(QString chatId, TelegramChatEdit edit) override {
        return notBuiltYet<void>(u"telegramEditChat");
    }
    // No link is revoked and no string is produced; the QString result type is never filled.
    Task<QString> telegramRevokeLink(QString chatId) override { return notBuiltYet<QString>(u"telegramRevokeLink"); }

    // ---- TelegramAccountService -----------------------------------------------------
    Task<TelegramStep> telegramStart(std::optional<QString> reconnectId) override {
        // The login steps fail from the first step, so a login flow cannot get past telegramStart,
        // and submit or cancel are never reached with a real step.
        return notBuiltYet<TelegramStep>(u"telegramStart");
    }
    Task<TelegramStep> telegramSubmit(TelegramStep step, QString input) override {
        return notBuiltYet<TelegramStep>(u"telegramSubmit");
    }
    Task<void> telegramCancel(TelegramStep step) override { return notBuiltYet<void>(u"telegramCancel"); }
    // The bridge status is not reported as disconnected; the task fails instead, so callers must
    // handle the exception rather than read a status.
    Task<BridgeStatus> telegramStatus() override { return notBuiltYet<BridgeStatus>(u"telegramStatus"); }
    Task<void> telegramDisconnect(QString loginId) override { return notBuiltYet<void>(u"telegramDisconnect"); }
    Task<void> telegramEnsureBridgeDevice() override { return notBuiltYet<void>(u"telegramEnsureBridgeDevice"); }
    Task<TelegramFolders> telegramFolders(std::optional<QString> account) override {
        return notBuiltYet<TelegramFolders>(u"telegramFolders");
    }
    Task<TelegramFolderPull> telegramPullFolder(QString folderId, std::optional<QString> account) override {
        return notBuiltYet<TelegramFolderPull>(u"telegramPullFolder");
    }
    // The bool result is never produced, so a caller cannot tell whether contacts were refreshed;
    // the await throws.
    Task<bool> telegramRefreshContacts(QList<QString> accounts) override {
        return notBuiltYet<bool>(u"telegramRefreshContacts");
    }
    Task<QList<EmojiGroup>> telegramEmojiGroups() override {
        return notBuiltYet<QList<EmojiGroup>>(u"telegramEmojiGroups");
    }
    Task<TelegramStickerSets> telegramStickerSets(std::optional<QString> account) override {
        return notBuiltYet<TelegramStickerSets>(u"telegramStickerSets");
    }
    // Starting, polling and stopping an export all fail the same way, so no export state is ever
    // returned.
    Task<TelegramExport> telegramExport(QString chatId, std::optional<QString> account) override {
        return notBuiltYet<TelegramExport>(u"telegramExport");
    }
    Task<TelegramExport> telegramExportState(std::optional<QString> account) override {
        return notBuiltYet<TelegramExport>(u"telegramExportState");
    }
    Task<TelegramExport> telegramExportStop(std::optional<QString> account) override {
        return notBuiltYet<TelegramExport>(u"telegramExportStop");
    }

    // ---- WhatsAppAccountService -----------------------------------------------------
    Task<WhatsAppStep> whatsappStart(std::optional<QString> reconnectId) override {
        // The WhatsApp login flow fails at its first step, as the Telegram one does, and the phone
        // number passed to whatsappSubmitPhone is ignored.
        return notBuiltYet<WhatsAppStep>(u"whatsappStart");
    }
    Task<WhatsAppStep> whatsappSubmitPhone(WhatsAppStep step, QString phone) override {
        return notBuiltYet<WhatsAppStep>(u"whatsappSubmitPhone");
    }
    Task<void> whatsappCancel(WhatsAppStep step) override { return notBuiltYet<void>(u"whatsappCancel"); }
    Task<BridgeStatus> whatsappStatus() override { return notBuiltYet<BridgeStatus>(u"whatsappStatus"); }
    Task<void> whatsappDisconnect(QString loginId) override { return notBuiltYet<void>(u"whatsappDisconnect"); }
    Task<void> whatsappEnsureBridgeDevice() override { return notBuiltYet<void>(u"whatsappEnsureBridgeDevice"); }

    // ---- InstagramAccountService ----------------------------------------------------
    Task<InstagramStep> instagramStart(std::optional<QString> loginId) override {
        // The Instagram login, status, disconnect and proxy calls all fail on await; the web
        // session passed to instagramSubmit is not read.
        return notBuiltYet<InstagramStep>(u"instagramStart");
    }
    Task<InstagramStep> instagramSubmit(InstagramStep step, InstagramWebSession session) override {
        return notBuiltYet<InstagramStep>(u"instagramSubmit");
    }
    Task<void> instagramCancel(InstagramStep step) override { return notBuiltYet<void>(u"instagramCancel"); }
    Task<BridgeStatus> instagramStatus() override { return notBuiltYet<BridgeStatus>(u"instagramStatus"); }
    Task<void> instagramDisconnect(QString loginId) override { return notBuiltYet<void>(u"instagramDisconnect"); }
    Task<void> instagramEnsureBridgeDevice() override { return notBuiltYet<void>(u"instagramEnsureBridgeDevice"); }
    Task<std::shared_ptr<InstagramProxy>> instagramProxy() override {
        // No proxy object is created, so the shared pointer result never exists, null or
        // otherwise.
        return notBuiltYet<std::shared_ptr<InstagramProxy>>(u"instagramProxy");
    }
    // The event id is ignored and no video is loaded.
    Task<void> loadInstagramVideo(QString eventId) override { return notBuiltYet<void>(u"loadInstagramVideo"); }

    // ---- TelegramChatService --------------------------------------------------------
    Task<std::optional<QList<PollResults>>> telegramPollResults(QString chatId, QList<QString> eventIds,
                                                                std::optional<QString> account) override {
        // Poll results, votes, muting, chat and topic creation, and link checks all fail on await;
        // account arguments are not used to pick anything.
        return notBuiltYet<std::optional<QList<PollResults>>>(u"telegramPollResults");
    }
    Task<PollResults> telegramVote(QString chatId, QString eventId, QList<QString> options,
                                   std::optional<QString> account) override {
        return notBuiltYet<PollResults>(u"telegramVote");
    }
    Task<void> telegramMuteChat(QString chatId, bool muted, std::optional<QDateTime> until) override {
        return notBuiltYet<void>(u"telegramMuteChat");
    }
    Task<TelegramCreated> telegramCreateChat(std::optional<QString> account, QString title, TelegramNewChat kind,
                                             QList<QString> memberIds, QString about) override {
        return notBuiltYet<TelegramCreated>(u"telegramCreateChat");
    }
    Task<std::optional<QString>> telegramCreateTopic(QString chatId, QString title) override {
        return notBuiltYet<std::optional<QString>>(u"telegramCreateTopic");
    }
    Task<void> telegramEditTopic(QString chatId, std::optional<QString> account, TelegramTopicEdit edit) override {
        return notBuiltYet<void>(u"telegramEditTopic");
    }
    Task<std::optional<TelegramLinkInfo>> telegramCheckLink(QString link, std::optional<QString> account) override {
        return notBuiltYet<std::optional<TelegramLinkInfo>>(u"telegramCheckLink");
    }
    Task<TelegramJoin> telegramJoinLink(QString link, std::optional<QString> account) override {
        return notBuiltYet<TelegramJoin>(u"telegramJoinLink");
    }
    Task<std::optional<TelegramVoters>> telegramPollVoters(QString chatId, QString eventId, QString option, int limit,
                                                           std::optional<QString> offset,
                                                           std::optional<QString> account) override {
        return notBuiltYet<std::optional<TelegramVoters>>(u"telegramPollVoters");
    }

    // ---- MessageActionService -------------------------------------------------------
    Task<std::optional<QList<ChatBot>>> telegramCommands(QString chatId, std::optional<QString> account) override {
        // Bot commands, callbacks, polls, comment reactions and uploads all fail on await. The
        // progress callback of telegramUploadCommentFile is never called.
        return notBuiltYet<std::optional<QList<ChatBot>>>(u"telegramCommands");
    }
    Task<BotCallbackAnswer> telegramBotCallback(QString chatId, QString eventId, TelegramButton button,
                                                std::optional<QString> account) override {
        return notBuiltYet<BotCallbackAnswer>(u"telegramBotCallback");
    }
    Task<void> telegramCreatePoll(QString chatId, NewPoll poll, std::optional<QString> account,
                                  std::optional<QString> replyToId) override {
        return notBuiltYet<void>(u"telegramCreatePoll");
    }
    Task<QList<Reaction>> telegramReactComment(QString chatId, QString postEventId, int commentId, QString reaction,
                                               std::optional<QString> account) override {
        return notBuiltYet<QList<Reaction>>(u"telegramReactComment");
    }
    Task<std::optional<QString>> telegramUploadCommentFile(OutgoingFile file, QString chatId,
                                                           ProgressCallback onProgress) override {
        return notBuiltYet<std::optional<QString>>(u"telegramUploadCommentFile");
    }
    Task<std::optional<ChatMessage>> messageById(QString chatId, QString eventId) override {
        // Failing here, instead of answering nullopt, keeps "no such message" apart from the
        // lookup being unavailable.
        return notBuiltYet<std::optional<ChatMessage>>(u"messageById");
    }

    // ---- BotService -----------------------------------------------------------------
    Task<TelegramBotStart> telegramOpenBot(QString username, std::optional<QString> account) override {
        // Every bot operation fails on await; the confirm and writeAccess flags of
        // telegramBotUrlAuth and the offset of telegramInlineQuery have no effect.
        return notBuiltYet<TelegramBotStart>(u"telegramOpenBot");
    }
    Task<TelegramBotStart> telegramStartBot(std::optional<QString> account, QString startText,
                                            TelegramBotTarget target) override {
        return notBuiltYet<TelegramBotStart>(u"telegramStartBot");
    }
    Task<void> telegramBlockBot(QString chatId, std::optional<QString> account) override {
        return notBuiltYet<void>(u"telegramBlockBot");
    }
    Task<std::optional<QByteArray>> telegramBotPhoto(QString botPeer, std::optional<QString> account) override {
        return notBuiltYet<std::optional<QByteArray>>(u"telegramBotPhoto");
    }
    Task<BotUrlAuth> telegramBotUrlAuth(QString chatId, QString eventId, TelegramButton button,
                                        std::optional<QString> account, bool confirm, bool writeAccess) override {
        return notBuiltYet<BotUrlAuth>(u"telegramBotUrlAuth");
    }
    Task<std::optional<QUrl>> telegramBotPlainUrl(QString chatId, QString eventId, TelegramButton button,
                                                  std::optional<QString> account) override {
        return notBuiltYet<std::optional<QUrl>>(u"telegramBotPlainUrl");
    }
    Task<InlineResults> telegramInlineQuery(QString chatId, QString botUsername, QString query,
                                            std::optional<QString> account, QString offset) override {
        return notBuiltYet<InlineResults>(u"telegramInlineQuery");
    }
    Task<void> telegramInlineSend(QString chatId, QString queryId, QString resultId, std::optional<QString> account,
                                  std::optional<QString> replyToId) override {
        return notBuiltYet<void>(u"telegramInlineSend");
    }
    Task<std::optional<QByteArray>> telegramInlineThumb(QString queryId, QString resultId,
                                                        std::optional<QString> account) override {
        return notBuiltYet<std::optional<QByteArray>>(u"telegramInlineThumb");
    }
    Task<void> telegramShareContact(QString chatId, std::optional<QString> account) override {
        return notBuiltYet<void>(u"telegramShareContact");
    }

    // ---- CommentService -------------------------------------------------------------
    Task<CommentsPage> telegramComments(QString chatId, QString postEventId, std::optional<QString> account,
                                        std::optional<int> after, std::optional<int> before) override {
        // Comment pages, sending, reading, joining and post counters all fail on await, whatever
        // the comment bounds passed in.
        return notBuiltYet<CommentsPage>(u"telegramComments");
    }
    Task<TelegramComment> telegramSendComment(QString chatId, QString postEventId, std::optional<int> replyToComment,
                                              QString text, std::optional<CommentUpload> upload,
                                              std::optional<QString> account) override {
        return notBuiltYet<TelegramComment>(u"telegramSendComment");
    }
    Task<void> telegramReadComments(QString chatId, QString postEventId, int lastReadComment,
                                    std::optional<QString> account) override {
        return notBuiltYet<void>(u"telegramReadComments");
    }
    Task<void> telegramJoinComments(QString chatId, QString postEventId, std::optional<QString> account) override {
        return notBuiltYet<void>(u"telegramJoinComments");
    }
    Task<std::optional<QList<PostCounters>>> telegramPostCounters(QString chatId, QList<QString> postEventIds,
                                                                  std::optional<QString> account) override {
        return notBuiltYet<std::optional<QList<PostCounters>>>(u"telegramPostCounters");
    }
    // Listing and hiding hidden stories fail the same way; the peer and hidden flag are ignored.
    Task<TelegramStories> telegramHiddenStories(std::optional<QString> account) override {
        return notBuiltYet<TelegramStories>(u"telegramHiddenStories");
    }
    Task<void> telegramHideStories(qint64 peer, bool hidden, std::optional<QString> account) override {
        return notBuiltYet<void>(u"telegramHideStories");
    }

    // ---- StoryService ---------------------------------------------------------------
    Task<TelegramStories> telegramStories(std::optional<QString> account) override {
        // Story reads, reactions, replies, media and privacy changes all fail on await; no bytes,
        // file path or stream is ever produced.
        return notBuiltYet<TelegramStories>(u"telegramStories");
    }
    Task<TelegramStoryPeer> telegramStory(qint64 peer, int storyId, std::optional<QString> account) override {
        return notBuiltYet<TelegramStoryPeer>(u"telegramStory");
    }
    Task<TelegramStoryPeer> telegramPeerStories(qint64 peer, std::optional<QString> account) override {
        return notBuiltYet<TelegramStoryPeer>(u"telegramPeerStories");
    }
    Task<void> telegramReadStories(qint64 peer, int upToStoryId, std::optional<QString> account) override {
        return notBuiltYet<void>(u"telegramReadStories");
    }
    Task<void> telegramReactStory(qint64 peer, int storyId, QString emoji, std::optional<QString> account) override {
        return notBuiltYet<void>(u"telegramReactStory");
    }
    Task<void> telegramReplyStory(qint64 peer, int storyId, QString text, std::optional<QString> account) override {
        return notBuiltYet<void>(u"telegramReplyStory");
    }
    Task<std::optional<bool>> telegramStoryMuted(qint64 peer, std::optional<QString> account) override {
        return notBuiltYet<std::optional<bool>>(u"telegramStoryMuted");
    }
    Task<std::optional<bool>> telegramSetStoryMuted(qint64 peer, bool muted, std::optional<QString> account) override {
        return notBuiltYet<std::optional<bool>>(u"telegramSetStoryMuted");
    }
    Task<QByteArray> telegramStoryPhoto(qint64 peer, int storyId, std::optional<QString> account) override {
        return notBuiltYet<QByteArray>(u"telegramStoryPhoto");
    }
    Task<QByteArray> telegramStoryThumb(qint64 peer, int storyId, std::optional<QString> account) override {
        return notBuiltYet<QByteArray>(u"telegramStoryThumb");
    }
    Task<QString> telegramStoryFile(qint64 peer, int storyId, std::optional<QString> account) override {
        return notBuiltYet<QString>(u"telegramStoryFile");
    }
    Task<std::optional<VideoStream>> telegramStoryStream(qint64 peer, int storyId,
                                                         std::optional<QString> account) override {
        return notBuiltYet<std::optional<VideoStream>>(u"telegramStoryStream");
    }
    // Empty, so ending a story stream has nothing to release.
    void telegramStoryStreamDone(qint64 peer, int storyId) override {}
    // Always false, so every story reads as not cached and callers fall back to loading it, which
    // then fails through the task operations.
    bool telegramStoryCached(qint64 peer, int storyId) override { return false; }
    Task<void> telegramPreloadStory(qint64 peer, int storyId, std::optional<QString> account) override {
        return notBuiltYet<void>(u"telegramPreloadStory");
    }
    Task<void> telegramPreloadStoryThumb(qint64 peer, int storyId, std::optional<QString> account) override {
        return notBuiltYet<void>(u"telegramPreloadStoryThumb");
    }
    // The progress callback is never called, and no story id is returned.
    Task<int> telegramPostStory(StoryDraft draft, std::optional<QString> account, ProgressCallback progress) override {
        return notBuiltYet<int>(u"telegramPostStory");
    }
    Task<QList<int>> telegramDeleteStories(QList<int> storyIds, std::optional<QString> account) override {
        return notBuiltYet<QList<int>>(u"telegramDeleteStories");
    }
    Task<TelegramStoryPeer> telegramSelfStories(std::optional<QString> account) override {
        return notBuiltYet<TelegramStoryPeer>(u"telegramSelfStories");
    }
    Task<StoryViewsPage> telegramStoryViews(int storyId, std::optional<QString> account,
                                            std::optional<QString> nextOffset) override {
        return notBuiltYet<StoryViewsPage>(u"telegramStoryViews");
    }
    Task<StoryCanSend> telegramCanSendStory(std::optional<QString> account) override {
        return notBuiltYet<StoryCanSend>(u"telegramCanSendStory");
    }
    Task<void> telegramEditStoryPrivacy(int storyId, StoryPrivacy privacy, std::optional<QString> account) override {
        return notBuiltYet<void>(u"telegramEditStoryPrivacy");
    }
    Task<QList<int>> telegramToggleStoriesPinned(QList<int> storyIds, bool pinned,
                                                 std::optional<QString> account) override {
        return notBuiltYet<QList<int>>(u"telegramToggleStoriesPinned");
    }
    Task<QList<StoryPerson>> telegramCloseFriends(std::optional<QString> account) override {
        return notBuiltYet<QList<StoryPerson>>(u"telegramCloseFriends");
    }
    Task<QList<StoryPerson>> telegramSetCloseFriends(QList<qint64> peers, std::optional<QString> account) override {
        return notBuiltYet<QList<StoryPerson>>(u"telegramSetCloseFriends");
    }
    Task<std::optional<bool>> telegramStoriesMutedAll(std::optional<bool> muted) override {
        return notBuiltYet<std::optional<bool>>(u"telegramStoriesMutedAll");
    }

    // ---- TelegramCallService --------------------------------------------------------
    Stream<TelegramCallRing> telegramCallRings() override {
        // A listener of call rings gets the failure and the end at once, so no ring is ever
        // delivered.
        return notBuiltStream<TelegramCallRing>(u"telegramCallRings");
    }
    // An empty optional for every chat, so no chat has a call peer, and the call does not fail.
    std::optional<TelegramCallPeer> telegramCallPeer(QString chatId) override { return {}; }

    // ---- AdminService ---------------------------------------------------------------
    Task<bool> isAdmin() override { return notBuiltYet<bool>(u"isAdmin"); }
    Task<AdminSummary> adminSummary() override { return notBuiltYet<AdminSummary>(u"adminSummary"); }
    Task<AdminPeoplePage> adminPeople(std::optional<QString> query, std::optional<QString> cursor,
                                      AdminSort sort) override {
        return notBuiltYet<AdminPeoplePage>(u"adminPeople");
    }
    // Person lookups and actions fail on await; the person id and the action are not used.
    Task<AdminPerson> adminPerson(qint64 personId) override { return notBuiltYet<AdminPerson>(u"adminPerson"); }
    Task<AdminPerson> adminAct(qint64 personId, AdminAction action) override {
        return notBuiltYet<AdminPerson>(u"adminAct");
    }
    Task<AdminJournal> adminJournal(qint64 personId) override { return notBuiltYet<AdminJournal>(u"adminJournal"); }
    // The cursor is ignored, so no page of the log or of the people list can be fetched.
    Task<AdminLogPage> adminLog(std::optional<QString> cursor) override {
        return notBuiltYet<AdminLogPage>(u"adminLog");
    }
    Task<QList<AdminServiceAccount>> adminServiceAccounts() override {
        return notBuiltYet<QList<AdminServiceAccount>>(u"adminServiceAccounts");
    }
    // The picture passed in is not read or uploaded, and no service account is returned or
    // changed.
    Task<AdminServiceAccount> adminSetServiceAvatar(QString accountKey, std::optional<OutgoingFile> picture) override {
        return notBuiltYet<AdminServiceAccount>(u"adminSetServiceAvatar");
    }
    Task<AdminServiceAccount> adminSetServiceHidden(QString accountKey, bool hidden) override {
        return notBuiltYet<AdminServiceAccount>(u"adminSetServiceHidden");
    }
};
