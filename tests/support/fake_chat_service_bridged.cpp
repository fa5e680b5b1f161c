/*
 * Supplies the test double's versions of the bridged-chat and bridged-account calls: group links,
 * Telegram chat administration, the Telegram, WhatsApp and Instagram login flows, Telegram polls,
 * bots, comments, stories and call lookups. None of these methods does work of its own. Each
 * passes a string key equal to its own name to one of three helpers, followed by its parameters in
 * declared order. Coroutine methods use answer<T>, the three synchronous ones use now<T>, and the
 * call-ring stream uses watch<T>. Whatever a method yields therefore comes entirely from those
 * helpers, and this file keeps no state between calls.
 */
#include "tests/support/fake_chat_service.h"

// The fake's topics of bridged chats and accounts.

using namespace Qt::StringLiterals;

namespace testsupport {

// ---- GroupManagementService -----------------------------------------------------

QCoro::Task<QString> FakeChatService::joinGroup(GroupLinkInfo link) {
    // Every parameter in this file arrives by value, so std::move hands it on to answer without a
    // second copy. The caller's own object was already copied or moved into the parameter at the
    // call site.
    return answer<QString>(u"joinGroup"_s, std::move(link));
}

// The link text is forwarded exactly as given, with no parsing, trimming or validation here. Any
// rejection of a malformed link has to come from what answer yields for this key.
QCoro::Task<GroupLinkInfo> FakeChatService::checkGroupLink(QString linkText) {
    return answer<GroupLinkInfo>(u"checkGroupLink"_s, std::move(linkText));
}

// The result is a void task, so a caller learns only completion or failure, and only from the task
// that answer produces.
QCoro::Task<void> FakeChatService::closeGroupLink(QString chatId) {
    return answer<void>(u"closeGroupLink"_s, std::move(chatId));
}

// The optional account is passed along unchanged whether it is set or nullopt. The fake never
// substitutes a default account.
QCoro::Task<std::optional<TelegramChatInfo>> FakeChatService::telegramChatInfo(QString chatId,
                                                                               std::optional<QString> account) {
    // answer is instantiated with exactly the optional type the task yields, so an empty optional
    // is as valid a result as a filled one.
    return answer<std::optional<TelegramChatInfo>>(u"telegramChatInfo"_s, std::move(chatId), std::move(account));
}

// Only the chat id is forwarded. Unlike most Telegram calls in this file, this one takes no
// account parameter.
QCoro::Task<std::optional<QString>> FakeChatService::telegramChatLink(QString chatId) {
    return answer<std::optional<QString>>(u"telegramChatLink"_s, std::move(chatId));
}

// The int limit is copied with no clamping, so zero or a negative number reaches answer exactly as
// the caller wrote it.
QCoro::Task<std::optional<TelegramMembers>> FakeChatService::telegramChatMembers(QString chatId, int limit,
                                                                                 TelegramMembersQuery query) {
    // The arguments keep signature order (chatId, limit, query). Reordering them here would change
    // the argument list answer sees for this key.
    return answer<std::optional<TelegramMembers>>(u"telegramChatMembers"_s, std::move(chatId), limit, std::move(query));
}

// The member is identified by a plain string id here. The remove, restrict and admin calls below
// take a TelegramPeerRef for the same role instead.
QCoro::Task<std::optional<TelegramMemberProfile>> FakeChatService::telegramMember(QString chatId, QString userId) {
    return answer<std::optional<TelegramMemberProfile>>(u"telegramMember"_s, std::move(chatId), std::move(userId));
}

QCoro::Task<QList<TelegramMissed>> FakeChatService::telegramAddMembers(QString chatId, QList<QString> userIds,
                                                                       std::optional<QString> account) {
    // An empty userIds list is still forwarded rather than short-circuited. The TelegramMissed
    // list that comes back is returned untouched.
    return answer<QList<TelegramMissed>>(u"telegramAddMembers"_s, std::move(chatId), std::move(userIds),
                                         std::move(account));
}

// ban is a bool taken by value. Scalars such as this bool and the int and qint64 arguments further
// down are passed without std::move because moving them would copy anyway.
QCoro::Task<void> FakeChatService::telegramRemoveMember(QString chatId, TelegramPeerRef member, bool ban) {
    return answer<void>(u"telegramRemoveMember"_s, std::move(chatId), std::move(member), ban);
}

// until is optional. A nullopt reaches answer as nullopt, and no default expiry is computed here.
QCoro::Task<void> FakeChatService::telegramRestrictMember(QString chatId, TelegramPeerRef member,
                                                          TelegramMemberRights rights, std::optional<QString> account,
                                                          std::optional<QDateTime> until) {
    // Five arguments are forwarded in signature order: chatId, member, rights, account, until.
    return answer<void>(u"telegramRestrictMember"_s, std::move(chatId), std::move(member), std::move(rights),
                        std::move(account), std::move(until));
}

// Admin rights and admin options are distinct types, and both go to answer in the order declared.
QCoro::Task<void> FakeChatService::telegramSetAdmin(QString chatId, TelegramPeerRef member, TelegramAdminRights rights,
                                                    TelegramAdminOptions options) {
    return answer<void>(u"telegramSetAdmin"_s, std::move(chatId), std::move(member), std::move(rights),
                        std::move(options));
}

QCoro::Task<void> FakeChatService::telegramSetPermissions(QString chatId, TelegramMemberRights rights,
                                                          std::optional<std::chrono::milliseconds> slowMode) {
    // slowMode is an optional std::chrono::milliseconds. nullopt and a zero duration are different
    // values, and each is forwarded unchanged.
    return answer<void>(u"telegramSetPermissions"_s, std::move(chatId), std::move(rights), std::move(slowMode));
}

QCoro::Task<void> FakeChatService::telegramEditChat(QString chatId, TelegramChatEdit edit) {
    // The whole TelegramChatEdit bundle is moved in as one argument. No field of it is inspected
    // here.
    return answer<void>(u"telegramEditChat"_s, std::move(chatId), std::move(edit));
}

QCoro::Task<QString> FakeChatService::telegramRevokeLink(QString chatId) {
    // The task yields a QString, which is taken directly from answer for this key.
    return answer<QString>(u"telegramRevokeLink"_s, std::move(chatId));
}

// ---- TelegramAccountService -----------------------------------------------------

QCoro::Task<TelegramStep> FakeChatService::telegramStart(std::optional<QString> reconnectId) {
    // reconnectId being nullopt or set is the only input. The step object returned is what later
    // submit and cancel calls receive back.
    return answer<TelegramStep>(u"telegramStart"_s, std::move(reconnectId));
}

QCoro::Task<TelegramStep> FakeChatService::telegramSubmit(TelegramStep step, QString input) {
    // These login methods store nothing between calls, so the step the caller passes back is the
    // only link this code carries from one submit to the next.
    return answer<TelegramStep>(u"telegramSubmit"_s, std::move(step), std::move(input));
}

QCoro::Task<void> FakeChatService::telegramCancel(TelegramStep step) {
    // Cancel takes the step by value and yields nothing. No local flow state is cleared here,
    // because none is kept.
    return answer<void>(u"telegramCancel"_s, std::move(step));
}

QCoro::Task<BridgeStatus> FakeChatService::telegramStatus() {
    // No arguments follow the key, so every status query reaches answer in the same form.
    return answer<BridgeStatus>(u"telegramStatus"_s);
}

QCoro::Task<void> FakeChatService::telegramDisconnect(QString loginId) {
    // The login id is forwarded unchanged. Disconnecting an unknown id is not checked here.
    return answer<void>(u"telegramDisconnect"_s, std::move(loginId));
}

QCoro::Task<void> FakeChatService::telegramEnsureBridgeDevice() {
    // The key is the only argument, and the call yields a void task.
    return answer<void>(u"telegramEnsureBridgeDevice"_s);
}

QCoro::Task<TelegramFolders> FakeChatService::telegramFolders(std::optional<QString> account) {
    // account may be nullopt, and the TelegramFolders value is whatever answer yields.
    return answer<TelegramFolders>(u"telegramFolders"_s, std::move(account));
}

QCoro::Task<TelegramFolderPull> FakeChatService::telegramPullFolder(QString folderId, std::optional<QString> account) {
    // folderId comes first, then the optional account, matching the signature.
    return answer<TelegramFolderPull>(u"telegramPullFolder"_s, folderId, std::move(account));
}

QCoro::Task<bool> FakeChatService::telegramRefreshContacts(QList<QString> accounts) {
    // The list of accounts goes as one argument, and an empty list is not special-cased. The bool
    // result comes straight from answer.
    return answer<bool>(u"telegramRefreshContacts"_s, std::move(accounts));
}

QCoro::Task<QList<EmojiGroup>> FakeChatService::telegramEmojiGroups() {
    // No account parameter exists here, so the emoji groups are requested by key alone.
    return answer<QList<EmojiGroup>>(u"telegramEmojiGroups"_s);
}

QCoro::Task<TelegramStickerSets> FakeChatService::telegramStickerSets(std::optional<QString> account) {
    // The only argument is the optional account, and the TelegramStickerSets result is passed
    // through as answer yields it.
    return answer<TelegramStickerSets>(u"telegramStickerSets"_s, std::move(account));
}

QCoro::Task<TelegramExport> FakeChatService::telegramExport(QString chatId, std::optional<QString> account) {
    // Start, state and stop of an export all yield TelegramExport but use three distinct keys.
    // Each can therefore be answered on its own.
    return answer<TelegramExport>(u"telegramExport"_s, std::move(chatId), std::move(account));
}

QCoro::Task<TelegramExport> FakeChatService::telegramExportState(std::optional<QString> account) {
    // Only the optional account is forwarded, with no chat id, unlike the start call above.
    return answer<TelegramExport>(u"telegramExportState"_s, std::move(account));
}

QCoro::Task<TelegramExport> FakeChatService::telegramExportStop(std::optional<QString> account) {
    // Stop also takes only the optional account, and it returns the same TelegramExport type as
    // start and state.
    return answer<TelegramExport>(u"telegramExportStop"_s, std::move(account));
}

// ---- WhatsAppAccountService -----------------------------------------------------

QCoro::Task<WhatsAppStep> FakeChatService::whatsappStart(std::optional<QString> reconnectId) {
    // The WhatsApp flow mirrors the Telegram one: start from an optional reconnect id, and get a
    // step back.
    return answer<WhatsAppStep>(u"whatsappStart"_s, std::move(reconnectId));
}

QCoro::Task<WhatsAppStep> FakeChatService::whatsappSubmitPhone(WhatsAppStep step, QString phone) {
    // The phone number is forwarded as a raw string, with no formatting or validation applied
    // here.
    return answer<WhatsAppStep>(u"whatsappSubmitPhone"_s, std::move(step), std::move(phone));
}

QCoro::Task<void> FakeChatService::whatsappCancel(WhatsAppStep step) {
    // The step comes in by value and is moved into answer. Nothing else is released.
    return answer<void>(u"whatsappCancel"_s, std::move(step));
}

QCoro::Task<BridgeStatus> FakeChatService::whatsappStatus() {
    // This returns the same BridgeStatus type as the Telegram and Instagram status calls, but
    // under its own key.
    return answer<BridgeStatus>(u"whatsappStatus"_s);
}

QCoro::Task<void> FakeChatService::whatsappDisconnect(QString loginId) {
    // The login id goes through unchanged.
    return answer<void>(u"whatsappDisconnect"_s, std::move(loginId));
}

QCoro::Task<void> FakeChatService::whatsappEnsureBridgeDevice() {
    // The key alone is forwarded.
    return answer<void>(u"whatsappEnsureBridgeDevice"_s);
}

// ---- InstagramAccountService ----------------------------------------------------

QCoro::Task<InstagramStep> FakeChatService::instagramStart(std::optional<QString> loginId) {
    // Instagram's optional start parameter is named loginId rather than reconnectId, but it is
    // forwarded the same way.
    return answer<InstagramStep>(u"instagramStart"_s, std::move(loginId));
}

QCoro::Task<InstagramStep> FakeChatService::instagramSubmit(InstagramStep step, InstagramWebSession session) {
    // The submit input is a whole InstagramWebSession rather than a text string, and it is moved
    // in after the step.
    return answer<InstagramStep>(u"instagramSubmit"_s, std::move(step), std::move(session));
}

QCoro::Task<void> FakeChatService::instagramCancel(InstagramStep step) {
    // The step is moved into answer, and the call yields a void task.
    return answer<void>(u"instagramCancel"_s, std::move(step));
}

QCoro::Task<BridgeStatus> FakeChatService::instagramStatus() {
    // Only the key is forwarded.
    return answer<BridgeStatus>(u"instagramStatus"_s);
}

QCoro::Task<void> FakeChatService::instagramDisconnect(QString loginId) {
    // The login id is forwarded as given.
    return answer<void>(u"instagramDisconnect"_s, std::move(loginId));
}

QCoro::Task<void> FakeChatService::instagramEnsureBridgeDevice() {
    // The key alone is forwarded.
    return answer<void>(u"instagramEnsureBridgeDevice"_s);
}

QCoro::Task<std::shared_ptr<InstagramProxy>> FakeChatService::instagramProxy() {
    // The result is a std::shared_ptr, so an empty pointer is a representable outcome, and callers
    // must handle it.
    return answer<std::shared_ptr<InstagramProxy>>(u"instagramProxy"_s);
}

QCoro::Task<void> FakeChatService::loadInstagramVideo(QString eventId) {
    // Only the event id is forwarded, with no chat id, unlike videoStream further down.
    return answer<void>(u"loadInstagramVideo"_s, std::move(eventId));
}

// ---- TelegramChatService --------------------------------------------------------

QCoro::Task<std::optional<QList<PollResults>>>
FakeChatService::telegramPollResults(QString chatId, QList<QString> eventIds, std::optional<QString> account) {
    // Several event ids go in one list. The outer optional on the result lets an empty optional
    // stand apart from an empty list of results.
    return answer<std::optional<QList<PollResults>>>(u"telegramPollResults"_s, std::move(chatId), std::move(eventIds),
                                                     std::move(account));
}

QCoro::Task<PollResults> FakeChatService::telegramVote(QString chatId, QString eventId, QList<QString> options,
                                                       std::optional<QString> account) {
    // options is a list, so a single vote can carry several choices. A PollResults value, not an
    // optional, comes back.
    return answer<PollResults>(u"telegramVote"_s, std::move(chatId), std::move(eventId), std::move(options),
                               std::move(account));
}

QCoro::Task<void> FakeChatService::telegramMuteChat(QString chatId, bool muted, std::optional<QDateTime> until) {
    // muted is copied by value. until stays optional, so muting without an end time is a nullopt.
    return answer<void>(u"telegramMuteChat"_s, std::move(chatId), muted, std::move(until));
}

QCoro::Task<TelegramCreated> FakeChatService::telegramCreateChat(std::optional<QString> account, QString title,
                                                                 TelegramNewChat kind, QList<QString> memberIds,
                                                                 QString about) {
    // account is first both in the signature and in the forwarded list. memberIds and about are
    // passed even when empty.
    return answer<TelegramCreated>(u"telegramCreateChat"_s, std::move(account), std::move(title), std::move(kind),
                                   std::move(memberIds), std::move(about));
}

QCoro::Task<std::optional<QString>> FakeChatService::telegramCreateTopic(QString chatId, QString title) {
    // The optional QString result lets an empty optional be returned where no topic id results.
    return answer<std::optional<QString>>(u"telegramCreateTopic"_s, std::move(chatId), std::move(title));
}

QCoro::Task<void> FakeChatService::telegramEditTopic(QString chatId, std::optional<QString> account,
                                                     TelegramTopicEdit edit) {
    // The optional account sits between chatId and the edit bundle, in the same order as the
    // parameters.
    return answer<void>(u"telegramEditTopic"_s, std::move(chatId), std::move(account), std::move(edit));
}

QCoro::Task<std::optional<TelegramLinkInfo>> FakeChatService::telegramCheckLink(QString link,
                                                                                std::optional<QString> account) {
    // The link string comes before the account here, the reverse of telegramCreateChat's order.
    return answer<std::optional<TelegramLinkInfo>>(u"telegramCheckLink"_s, std::move(link), std::move(account));
}

QCoro::Task<TelegramJoin> FakeChatService::telegramJoinLink(QString link, std::optional<QString> account) {
    // A TelegramJoin value, not an optional, is the result, so every completed task carries a join
    // outcome.
    return answer<TelegramJoin>(u"telegramJoinLink"_s, std::move(link), std::move(account));
}

QCoro::Task<std::optional<TelegramVoters>> FakeChatService::telegramPollVoters(QString chatId, QString eventId,
                                                                               QString option, int limit,
                                                                               std::optional<QString> offset,
                                                                               std::optional<QString> account) {
    // Six arguments are forwarded in order. The optional offset is the paging cursor, and the int
    // limit is not bounded here.
    return answer<std::optional<TelegramVoters>>(u"telegramPollVoters"_s, std::move(chatId), std::move(eventId),
                                                 std::move(option), limit, std::move(offset), std::move(account));
}

// ---- MessageActionService -------------------------------------------------------

QCoro::Task<std::optional<QList<ChatBot>>> FakeChatService::telegramCommands(QString chatId,
                                                                             std::optional<QString> account) {
    // The result is an optional list of ChatBot. An empty optional and an empty list are distinct
    // outcomes.
    return answer<std::optional<QList<ChatBot>>>(u"telegramCommands"_s, std::move(chatId), std::move(account));
}

QCoro::Task<BotCallbackAnswer> FakeChatService::telegramBotCallback(QString chatId, QString eventId,
                                                                    TelegramButton button,
                                                                    std::optional<QString> account) {
    // The button arrives by value as a TelegramButton and is moved in whole, together with chat
    // and event ids.
    return answer<BotCallbackAnswer>(u"telegramBotCallback"_s, std::move(chatId), std::move(eventId), std::move(button),
                                     std::move(account));
}

QCoro::Task<void> FakeChatService::telegramCreatePoll(QString chatId, NewPoll poll, std::optional<QString> account,
                                                      std::optional<QString> replyToId) {
    // replyToId is optional and comes last. Its nullopt is forwarded as nullopt.
    return answer<void>(u"telegramCreatePoll"_s, std::move(chatId), std::move(poll), std::move(account),
                        std::move(replyToId));
}

QCoro::Task<QList<Reaction>> FakeChatService::telegramReactComment(QString chatId, QString postEventId, int commentId,
                                                                   QString reaction, std::optional<QString> account) {
    // commentId is an int copied directly, while postEventId is a string id of the parent post.
    return answer<QList<Reaction>>(u"telegramReactComment"_s, std::move(chatId), std::move(postEventId), commentId,
                                   std::move(reaction), std::move(account));
}

QCoro::Task<std::optional<QString>> FakeChatService::telegramUploadCommentFile(OutgoingFile file, QString chatId,
                                                                               ProgressCallback onProgress) {
    // onProgress is moved into answer and never invoked here. Whether the caller sees any progress
    // depends on what answer does with it.
    return answer<std::optional<QString>>(u"telegramUploadCommentFile"_s, std::move(file), std::move(chatId),
                                          std::move(onProgress));
}

QCoro::Task<std::optional<VideoStream>> FakeChatService::videoStream(QString chatId, QString eventId) {
    // Only the chat id and event id are forwarded.
    return answer<std::optional<VideoStream>>(u"videoStream"_s, std::move(chatId), std::move(eventId));
}

QCoro::Task<void> FakeChatService::cancelDownload(QString eventId) {
    // Only the event id is forwarded.
    return answer<void>(u"cancelDownload"_s, std::move(eventId));
}

QCoro::Task<void> FakeChatService::deleteMessage(QString chatId, QString eventId) {
    // Deletion yields a void task, and no local message list is touched.
    return answer<void>(u"deleteMessage"_s, std::move(chatId), std::move(eventId));
}

QCoro::Task<std::optional<ChatMessage>> FakeChatService::messageById(QString chatId, QString eventId) {
    // An empty optional is a representable result for a lookup that finds nothing.
    return answer<std::optional<ChatMessage>>(u"messageById"_s, std::move(chatId), std::move(eventId));
}

// ---- BotService -----------------------------------------------------------------

QCoro::Task<TelegramBotStart> FakeChatService::telegramOpenBot(QString username, std::optional<QString> account) {
    // The bot is named by username here, while the block and photo calls below use a chat id or
    // peer string.
    return answer<TelegramBotStart>(u"telegramOpenBot"_s, std::move(username), std::move(account));
}

QCoro::Task<TelegramBotStart> FakeChatService::telegramStartBot(std::optional<QString> account, QString startText,
                                                                TelegramBotTarget target) {
    // account comes first, then startText and target, in the same order as declared.
    return answer<TelegramBotStart>(u"telegramStartBot"_s, std::move(account), std::move(startText), std::move(target));
}

QCoro::Task<void> FakeChatService::telegramBlockBot(QString chatId, std::optional<QString> account) {
    // The chat id and the optional account are forwarded.
    return answer<void>(u"telegramBlockBot"_s, std::move(chatId), std::move(account));
}

QCoro::Task<std::optional<QByteArray>> FakeChatService::telegramBotPhoto(QString botPeer,
                                                                         std::optional<QString> account) {
    // The optional byte array result leaves room for an empty optional when no photo applies.
    return answer<std::optional<QByteArray>>(u"telegramBotPhoto"_s, std::move(botPeer), std::move(account));
}

QCoro::Task<BotUrlAuth> FakeChatService::telegramBotUrlAuth(QString chatId, QString eventId, TelegramButton button,
                                                            std::optional<QString> account, bool confirm,
                                                            bool writeAccess) {
    // confirm and writeAccess are two bools copied in signature order. Swapping them here would
    // silently swap their meaning.
    return answer<BotUrlAuth>(u"telegramBotUrlAuth"_s, std::move(chatId), std::move(eventId), std::move(button),
                              std::move(account), confirm, writeAccess);
}

QCoro::Task<std::optional<QUrl>> FakeChatService::telegramBotPlainUrl(QString chatId, QString eventId,
                                                                      TelegramButton button,
                                                                      std::optional<QString> account) {
    // The result is an optional QUrl, so an empty optional is a valid outcome.
    return answer<std::optional<QUrl>>(u"telegramBotPlainUrl"_s, std::move(chatId), std::move(eventId),
                                       std::move(button), std::move(account));
}

QCoro::Task<InlineResults> FakeChatService::telegramInlineQuery(QString chatId, QString botUsername, QString query,
                                                                std::optional<QString> account, QString offset) {
    // offset is a plain QString, not an optional, and it is the last argument. An empty offset is
    // forwarded like any other.
    return answer<InlineResults>(u"telegramInlineQuery"_s, std::move(chatId), std::move(botUsername), std::move(query),
                                 std::move(account), std::move(offset));
}

QCoro::Task<void> FakeChatService::telegramInlineSend(QString chatId, QString queryId, QString resultId,
                                                      std::optional<QString> account,
                                                      std::optional<QString> replyToId) {
    // queryId and resultId are forwarded as strings, followed by the two optionals.
    return answer<void>(u"telegramInlineSend"_s, std::move(chatId), std::move(queryId), std::move(resultId),
                        std::move(account), std::move(replyToId));
}

QCoro::Task<std::optional<QByteArray>> FakeChatService::telegramInlineThumb(QString queryId, QString resultId,
                                                                            std::optional<QString> account) {
    // The thumb is keyed by query and result ids, not by a chat id.
    return answer<std::optional<QByteArray>>(u"telegramInlineThumb"_s, std::move(queryId), std::move(resultId),
                                             std::move(account));
}

QCoro::Task<void> FakeChatService::telegramShareContact(QString chatId, std::optional<QString> account) {
    // The chat id and the optional account are forwarded.
    return answer<void>(u"telegramShareContact"_s, std::move(chatId), std::move(account));
}

// ---- CommentService -------------------------------------------------------------

QCoro::Task<CommentsPage> FakeChatService::telegramComments(QString chatId, QString postEventId,
                                                            std::optional<QString> account, std::optional<int> after,
                                                            std::optional<int> before) {
    // after and before are both optional ints. Either, both or neither can be set, and all
    // combinations reach answer unchanged.
    return answer<CommentsPage>(u"telegramComments"_s, std::move(chatId), std::move(postEventId), std::move(account),
                                std::move(after), std::move(before));
}

QCoro::Task<TelegramComment> FakeChatService::telegramSendComment(QString chatId, QString postEventId,
                                                                  std::optional<int> replyToComment, QString text,
                                                                  std::optional<CommentUpload> upload,
                                                                  std::optional<QString> account) {
    // Six arguments are forwarded. replyToComment and upload are optional, and text is passed even
    // when empty.
    return answer<TelegramComment>(u"telegramSendComment"_s, std::move(chatId), std::move(postEventId),
                                   std::move(replyToComment), std::move(text), std::move(upload), std::move(account));
}

QCoro::Task<void> FakeChatService::telegramReadComments(QString chatId, QString postEventId, int lastReadComment,
                                                        std::optional<QString> account) {
    // lastReadComment is a plain int copied by value. No ordering against earlier reads is
    // enforced here.
    return answer<void>(u"telegramReadComments"_s, std::move(chatId), std::move(postEventId), lastReadComment,
                        std::move(account));
}

QCoro::Task<void> FakeChatService::telegramJoinComments(QString chatId, QString postEventId,
                                                        std::optional<QString> account) {
    // The chat id, post event id and account are forwarded.
    return answer<void>(u"telegramJoinComments"_s, std::move(chatId), std::move(postEventId), std::move(account));
}

QCoro::Task<std::optional<QList<PostCounters>>>
FakeChatService::telegramPostCounters(QString chatId, QList<QString> postEventIds, std::optional<QString> account) {
    // Post ids are batched in one list, and the result is an optional list of PostCounters.
    return answer<std::optional<QList<PostCounters>>>(u"telegramPostCounters"_s, std::move(chatId),
                                                      std::move(postEventIds), std::move(account));
}

QCoro::Task<TelegramStories> FakeChatService::telegramHiddenStories(std::optional<QString> account) {
    // The result has the same TelegramStories type as telegramStories but uses a separate key.
    return answer<TelegramStories>(u"telegramHiddenStories"_s, std::move(account));
}

QCoro::Task<void> FakeChatService::telegramHideStories(qint64 peer, bool hidden, std::optional<QString> account) {
    // peer is a qint64 copied directly, followed by the hidden flag.
    return answer<void>(u"telegramHideStories"_s, peer, hidden, std::move(account));
}

// ---- StoryService ---------------------------------------------------------------

QCoro::Task<TelegramStories> FakeChatService::telegramStories(std::optional<QString> account) {
    // Only the optional account is forwarded.
    return answer<TelegramStories>(u"telegramStories"_s, std::move(account));
}

QCoro::Task<TelegramStoryPeer> FakeChatService::telegramStory(qint64 peer, int storyId,
                                                              std::optional<QString> account) {
    // The story is addressed by a numeric peer plus storyId, not by a chat id string.
    return answer<TelegramStoryPeer>(u"telegramStory"_s, peer, storyId, std::move(account));
}

QCoro::Task<TelegramStoryPeer> FakeChatService::telegramPeerStories(qint64 peer, std::optional<QString> account) {
    // This omits storyId and returns the same TelegramStoryPeer type as telegramStory.
    return answer<TelegramStoryPeer>(u"telegramPeerStories"_s, peer, std::move(account));
}

QCoro::Task<void> FakeChatService::telegramReadStories(qint64 peer, int upToStoryId, std::optional<QString> account) {
    // upToStoryId is forwarded as given, with no range check.
    return answer<void>(u"telegramReadStories"_s, peer, upToStoryId, std::move(account));
}

QCoro::Task<void> FakeChatService::telegramReactStory(qint64 peer, int storyId, QString emoji,
                                                      std::optional<QString> account) {
    // The emoji string is moved in after peer and storyId.
    return answer<void>(u"telegramReactStory"_s, peer, storyId, std::move(emoji), std::move(account));
}

QCoro::Task<void> FakeChatService::telegramReplyStory(qint64 peer, int storyId, QString text,
                                                      std::optional<QString> account) {
    // The reply text follows peer and storyId, in the same order as the react call.
    return answer<void>(u"telegramReplyStory"_s, peer, storyId, std::move(text), std::move(account));
}

QCoro::Task<std::optional<bool>> FakeChatService::telegramStoryMuted(qint64 peer, std::optional<QString> account) {
    // The optional bool result distinguishes unknown, as nullopt, from false.
    return answer<std::optional<bool>>(u"telegramStoryMuted"_s, peer, std::move(account));
}

QCoro::Task<std::optional<bool>> FakeChatService::telegramSetStoryMuted(qint64 peer, bool muted,
                                                                        std::optional<QString> account) {
    // muted is a plain bool going in, but the result is again an optional bool.
    return answer<std::optional<bool>>(u"telegramSetStoryMuted"_s, peer, muted, std::move(account));
}

QCoro::Task<QByteArray> FakeChatService::telegramStoryPhoto(qint64 peer, int storyId, std::optional<QString> account) {
    // The photo result is a plain QByteArray, not an optional, so an empty array is the only way
    // to carry no data.
    return answer<QByteArray>(u"telegramStoryPhoto"_s, peer, storyId, std::move(account));
}

QCoro::Task<QByteArray> FakeChatService::telegramStoryThumb(qint64 peer, int storyId, std::optional<QString> account) {
    // The signature and argument list mirror the photo call, but use a separate key.
    return answer<QByteArray>(u"telegramStoryThumb"_s, peer, storyId, std::move(account));
}

QCoro::Task<QString> FakeChatService::telegramStoryFile(qint64 peer, int storyId, std::optional<QString> account) {
    // The result is a QString rather than bytes.
    return answer<QString>(u"telegramStoryFile"_s, peer, storyId, std::move(account));
}

QCoro::Task<std::optional<VideoStream>> FakeChatService::telegramStoryStream(qint64 peer, int storyId,
                                                                             std::optional<QString> account) {
    // The optional VideoStream allows an empty result, and it pairs with telegramStoryStreamDone
    // below.
    return answer<std::optional<VideoStream>>(u"telegramStoryStream"_s, peer, storyId, std::move(account));
}

void FakeChatService::telegramStoryStreamDone(qint64 peer, int storyId) {
    // This is synchronous: now<void> is used instead of answer. Returning a void expression from a
    // void function is valid C++.
    return now<void>(u"telegramStoryStreamDone"_s, peer, storyId);
}

bool FakeChatService::telegramStoryCached(qint64 peer, int storyId) {
    // The synchronous bool comes straight from now. No cache is consulted here.
    return now<bool>(u"telegramStoryCached"_s, peer, storyId);
}

QCoro::Task<void> FakeChatService::telegramPreloadStory(qint64 peer, int storyId, std::optional<QString> account) {
    // The preload call yields a void task and forwards peer, storyId and account.
    return answer<void>(u"telegramPreloadStory"_s, peer, storyId, std::move(account));
}

QCoro::Task<void> FakeChatService::telegramPreloadStoryThumb(qint64 peer, int storyId, std::optional<QString> account) {
    // The thumb preload has the same arguments as the full preload but its own key.
    return answer<void>(u"telegramPreloadStoryThumb"_s, peer, storyId, std::move(account));
}

QCoro::Task<int> FakeChatService::telegramPostStory(StoryDraft draft, std::optional<QString> account,
                                                    ProgressCallback progress) {
    // The progress callback is moved into answer, not called here. The int result is whatever
    // answer yields.
    return answer<int>(u"telegramPostStory"_s, std::move(draft), std::move(account), std::move(progress));
}

QCoro::Task<QList<int>> FakeChatService::telegramDeleteStories(QList<int> storyIds, std::optional<QString> account) {
    // The list of ids goes in whole, and the returned list of ids is passed back untouched.
    return answer<QList<int>>(u"telegramDeleteStories"_s, std::move(storyIds), std::move(account));
}

QCoro::Task<TelegramStoryPeer> FakeChatService::telegramSelfStories(std::optional<QString> account) {
    // Only the optional account is forwarded.
    return answer<TelegramStoryPeer>(u"telegramSelfStories"_s, std::move(account));
}

QCoro::Task<StoryViewsPage> FakeChatService::telegramStoryViews(int storyId, std::optional<QString> account,
                                                                std::optional<QString> nextOffset) {
    // nextOffset is the optional paging cursor and comes last.
    return answer<StoryViewsPage>(u"telegramStoryViews"_s, storyId, std::move(account), std::move(nextOffset));
}

QCoro::Task<StoryCanSend> FakeChatService::telegramCanSendStory(std::optional<QString> account) {
    // The StoryCanSend result is passed straight through.
    return answer<StoryCanSend>(u"telegramCanSendStory"_s, std::move(account));
}

QCoro::Task<void> FakeChatService::telegramEditStoryPrivacy(int storyId, StoryPrivacy privacy,
                                                            std::optional<QString> account) {
    // The privacy value is moved in between storyId and account.
    return answer<void>(u"telegramEditStoryPrivacy"_s, storyId, std::move(privacy), std::move(account));
}

QCoro::Task<QList<int>> FakeChatService::telegramToggleStoriesPinned(QList<int> storyIds, bool pinned,
                                                                     std::optional<QString> account) {
    // pinned applies to the whole storyIds list in one call.
    return answer<QList<int>>(u"telegramToggleStoriesPinned"_s, std::move(storyIds), pinned, std::move(account));
}

QCoro::Task<QList<StoryPerson>> FakeChatService::telegramCloseFriends(std::optional<QString> account) {
    // Only the optional account is forwarded.
    return answer<QList<StoryPerson>>(u"telegramCloseFriends"_s, std::move(account));
}

QCoro::Task<QList<StoryPerson>> FakeChatService::telegramSetCloseFriends(QList<qint64> peers,
                                                                         std::optional<QString> account) {
    // The peers list of qint64 is moved in, and the result is a list of StoryPerson.
    return answer<QList<StoryPerson>>(u"telegramSetCloseFriends"_s, std::move(peers), std::move(account));
}

QCoro::Task<std::optional<bool>> FakeChatService::telegramStoriesMutedAll(std::optional<bool> muted) {
    // The optional bool argument is forwarded as-is, and the optional bool result comes back from
    // answer.
    return answer<std::optional<bool>>(u"telegramStoriesMutedAll"_s, std::move(muted));
}

// ---- TelegramCallService --------------------------------------------------------

async::Stream<TelegramCallRing> FakeChatService::telegramCallRings() {
    // This uses watch to produce an async::Stream rather than a Task. A default-constructed
    // QString is the only argument after the key.
    return watch<TelegramCallRing>(u"telegramCallRings"_s, QString());
}

std::optional<TelegramCallPeer> FakeChatService::telegramCallPeer(QString chatId) {
    // Synchronous: the optional TelegramCallPeer comes directly from now, with no coroutine
    // involved.
    return now<std::optional<TelegramCallPeer>>(u"telegramCallPeer"_s, std::move(chatId));
}

}  // namespace testsupport
