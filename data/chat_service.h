#pragma once

// The abstract chat back end: every screen, store and notifier reaches chats only
// through ChatService. The one implementation is the Matrix chat service.
//
// Conventions for every operation below:
// - A chat id is the Matrix room id, an event id the Matrix event id, a local id
//   the transaction id a message was sent with. Pictures are "mxc:" references.
//   `account` names the bridged account (ChatSummary::bridgeReceiver); absent is
//   the user's default account on that bridge.
// - A Task completes once with its result or fails by throwing ChatException;
//   nothing else crosses the interface. The failure letter after each operation:
//     G   guarded: any failure arrives as ChatException by the failure mapping;
//     G+  guarded with the chat id: failures that mean the user left become chatGone;
//     T, W, I  the Telegram, WhatsApp or Instagram bridge's guard;
//     T?  as T, but no route on the bridge gives the empty result, not telegramNoRoute;
//     C   the failure of the web API client the operation forwards to;
//     Q   quiet: never fails, gives the empty result named;
//     S   serialised and guarded: calls of one operation run one after another in
//         call order, each after the previous finished (failed or not), each
//         completing with its own outcome;
//     -   not guarded: platform failures pass through unchanged.
// - Streams named watch... are single-subscription: each call gives a new stream
//   whose work starts on listen and stops when the listener cancels; they emit the
//   first value as soon as it is known, then every change. goneChats,
//   incomingMessages and telegramCallRings are broadcast streams shared by all.
// - For a chat the client does not know, nearly every operation finishes without effect.
// - Parameters are taken by value: implementations are coroutines that outlive the call.

#include "data/bridges.h"
#include "data/chat_enums.h"
#include "data/chat_error.h"
#include "data/chat_extras.h"
#include "data/custom_emoji.h"
#include "data/drafts.h"
#include "data/identity.h"
#include "data/mentions.h"
#include "data/models.h"
#include "data/places.h"
#include "data/rates.h"
#include "data/service_records.h"
#include "data/shared_contact.h"
#include "data/shared_media.h"
#include "data/stickers.h"
#include "data/telegram_records.h"
#include "data/text_styles.h"
#include "data/unread_start.h"
#include "platform/async/stream.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Declared by their own topics; a caller that passes or reads one includes its header.
struct ChatFolders;
struct GroupLinkInfo;
class InstagramProxy;
struct ScheduleAt;
struct ScheduledMessage;
struct WhatsAppStep;
struct InstagramStep;
struct InstagramWebSession;

// Called with the fraction done, 0 to 1.
using ProgressCallback = std::function<void(double)>;

// The named arguments of ChatService::sendText.
struct SendTextOptions {
    QList<StyleRange> styles;
    QList<Mention> mentions;
    QList<CustomEmoji> emoji;  // the custom emoji of the text
    std::optional<QString> replyToId;
    std::optional<TelegramQuote> quote;  // sent only in Telegram chats and with a reply target
    bool silent = false;                 // adds com.ravlen.silent
    bool noPreview = false;              // adds com.ravlen.no_preview
};

// The named arguments of ChatService::loadImage.
struct LoadImageOptions {
    bool full = false;        // the full image rather than a preview
    bool onlyCached = false;  // nothing unless it is cached
};

// The named arguments of ChatService::telegramChatMembers.
struct TelegramMembersQuery {
    std::optional<QString> account;
    TelegramMemberFilter filter;  // all by default
    int offset = 0;
    std::optional<QString> query;
};

// The named arguments of ChatService::telegramSetAdmin.
struct TelegramAdminOptions {
    std::optional<QString> account;
    std::optional<QString> rank;
};

// The named arguments of ChatService::telegramEditChat; absent fields stay as they are.
struct TelegramChatEdit {
    std::optional<QString> about;
    std::optional<QString> account;
    std::optional<QString> username;
};

// The named arguments of ChatService::telegramEditTopic.
struct TelegramTopicEdit {
    std::optional<bool> closed;
    std::optional<QString> title;
};

// Where ChatService::telegramStartBot starts the bot: in the chat when given, else by username.
struct TelegramBotTarget {
    std::optional<QString> chatId;
    std::optional<QString> username;
};

class ChatService {
public:
    virtual ~ChatService() = default;

    template <typename T>
    using Task = QCoro::Task<T>;
    template <typename T>
    using Stream = async::Stream<T>;
    using Duration = std::chrono::milliseconds;

    // ---- Sign-in and connection ----------------------------------------------

    // Loads the stored session and starts the client without waiting for its first
    // sync; clears a signed-out client's files; sends again what an earlier run left
    // unsent; starts the watches of incoming messages and gone chats. Once at start-up. (-)
    virtual Task<void> init() = 0;
    // Stops every timer, subscription and stream; closes the clients. (-)
    virtual Task<void> dispose() = 0;
    virtual Stream<bool> loggedIn() = 0;                          // current state, then changes (-)
    virtual Stream<ConnectionStatus> connectionStatus() = 0;      // current status, then changes (-)
    // Signs in under the device name "Nolm by Ravlen Windows"; a refused token fails
    // with signInRejected. (G, signing in)
    virtual Task<void> loginWithToken(QString token) = 0;
    // Removes the push registration, signs out (failures ignored), clears the store and local files. (Q)
    virtual Task<void> logout() = 0;
    // As logout, signing out every device; falls back to this device alone. (Q)
    virtual Task<void> logoutEverywhere() = 0;
    virtual void setNetworkAvailable(bool available) = 0;  // (-)

    // ---- Chat list ---------------------------------------------------------------

    // The whole list once the first sync is done, then after every change. (-)
    virtual Stream<QList<ChatSummary>> watchChats() = 0;
    // Waits for the first sync (30 s at most), finds or creates the saved-messages chat. (G)
    virtual Task<QString> openSavedMessages() = 0;
    // `user` is a user id or a bare name; userNotFound without a profile; reuses a direct chat. (G)
    virtual Task<QString> startDirectChat(QString user) = 0;
    // Empty for a query of blanks; the user directory without the user. (G)
    virtual Task<QList<Person>> searchPeople(QString query) = 0;

    // ---- Timeline ----------------------------------------------------------------

    // Shown messages, newest first; an empty list first while the chat is unknown. (-)
    virtual Stream<QList<ChatMessage>> watchMessages(QString chatId) = 0;
    // `more` when no timeline is open; concurrent calls for one chat share a request. (Q)
    virtual Task<OlderMessages> loadOlder(QString chatId) = 0;
    // Shows at once as a local echo, sent as message markup in the chat's queue order. (G+)
    virtual Task<void> sendText(QString chatId, QString text, SendTextOptions options = {}) = 0;
    virtual Task<void> editText(QString chatId, QString eventId, QString text, QList<StyleRange> styles) = 0;  // (G+)
    // Hides the message for the user only. (G+)
    virtual Task<void> hideMessage(QString chatId, QString eventId) = 0;
    // Removes the user's reaction with the key, or adds it after those giving way;
    // network when the reaction could not be sent. (G+)
    virtual Task<void> toggleReaction(QString chatId, QString eventId, QString key) = 0;
    virtual Task<void> markRead(QString chatId) = 0;                          // (Q)
    virtual Task<void> markReadUpTo(QString chatId, QString eventId) = 0;     // never backwards (Q)
    virtual Task<QList<Person>> readers(QString chatId, QString eventId) = 0; // (G)
    virtual Task<void> retrySend(QString chatId, QString localId) = 0;        // (G+)
    virtual Task<void> setTyping(QString chatId, bool typing) = 0;            // times out after 30 s (Q)
    virtual Task<std::optional<UnreadStart>> unreadStart(QString chatId) = 0; // (Q)
    virtual Task<void> sendAgentCommand(QString chatId, AgentCommand command) = 0;  // (G+)
    // Copies the shown content with the forward mark into the target's queue; nothing
    // when either chat is unknown; unknown when the message is missing or not a
    // message or sticker. (G)
    virtual Task<void> forwardMessage(QString sourceChatId, QString messageId, QString targetChatId) = 0;

    // ---- Media -------------------------------------------------------------------

    // A video unless marked asFile; a file sent before is not uploaded again. (G+)
    virtual Task<void> sendFile(QString chatId, OutgoingFile file, std::optional<QString> replyToId) = 0;
    virtual Task<void> sendImage(QString chatId, OutgoingFile file, std::optional<QString> replyToId) = 0;  // (G+)
    virtual Task<void> sendVoice(QString chatId, OutgoingFile file, Duration duration,
                                 std::optional<QString> replyToId, QList<int> waveform) = 0;  // (G+)
    virtual Task<std::optional<QByteArray>> loadMedia(QString uri) = 0;    // cached on disk (G)
    virtual Task<std::optional<QByteArray>> loadPicture(QString uri) = 0;  // (G)
    virtual Task<std::optional<QByteArray>> loadAvatar(QString uri) = 0;   // (G)
    // The local path; unknown when the file cannot be had. (G)
    virtual Task<QString> downloadMedia(QString uri) = 0;
    // transcriptionFailed for anything but a content URI. (G)
    virtual Task<Transcription> transcribeMedia(QString uri) = 0;
    virtual Task<qint64> mediaCacheSize() = 0;  // 0 on failure (Q)
    virtual Task<void> clearMediaCache() = 0;   // (-)
    // Removes files older than the age and beyond the limit; 0 on failure. (Q)
    virtual Task<qint64> trimMediaCache(Duration age, std::optional<qint64> byteLimit) = 0;

    // ---- Scheduled messages, contacts, locations and attachments -------------
    // In a Telegram chat these go to the bridge (T), elsewhere to delayed events.

    virtual Task<void> scheduleText(QString chatId, QString text, ScheduleAt at, QList<CustomEmoji> emoji,
                                    QList<Mention> mentions, std::optional<QString> replyToId,
                                    QList<StyleRange> styles) = 0;  // (G+ or T)
    virtual Task<void> scheduleFile(QString chatId, OutgoingFile file, ScheduleAt at,
                                    std::optional<QString> replyToId) = 0;  // (G+ or T)
    // Nothing for a chat of neither the own network nor Telegram, or without the bridge's route. (G or T?)
    virtual Task<std::optional<QList<ScheduledMessage>>> scheduledMessages(QString chatId) = 0;
    virtual Task<void> rescheduleMessage(QString chatId, QString scheduledId, QDateTime time) = 0;  // (G+ or T)
    virtual Task<void> editScheduledText(QString chatId, QString scheduledId, QString text) = 0;    // (G+ or T)
    // scheduledGone when one was sent or deleted already. (G+ or T)
    virtual Task<void> deleteScheduled(QString chatId, QList<QString> scheduledIds) = 0;
    virtual Task<void> sendScheduledNow(QString chatId, QList<QString> scheduledIds) = 0;  // (G+ or T)
    virtual Task<void> sendContact(QString chatId, SharedContact contact, std::optional<QString> replyToId) = 0;  // (G+ or T)
    virtual Task<void> sendLocation(QString chatId, GeoPoint point, std::optional<QString> replyToId) = 0;  // (G+)
    // The local file when already there; nothing for a scheduled message. (Q)
    virtual Task<std::optional<QString>> cachedAttachment(QString chatId, QString eventId) = 0;
    // cancelled for a scheduled message or a cancelled download. (G)
    virtual Task<QString> downloadAttachment(QString chatId, QString eventId, ProgressCallback onProgress = {}) = 0;
    // A preview or the full image; nothing for a scheduled message. (G)
    virtual Task<std::optional<QByteArray>> loadImage(QString chatId, QString eventId, LoadImageOptions options = {}) = 0;

    // ---- Groups ------------------------------------------------------------------

    // A group of the own network with the members invited; the name is trimmed. (G)
    virtual Task<QString> createGroup(std::optional<OutgoingFile> picture, QList<QString> memberIds, QString name) = 0;
    virtual Task<void> addMember(QString chatId, QString userId) = 0;     // (G+)
    virtual Task<void> removeMember(QString chatId, QString userId) = 0;  // (G+)
    virtual Task<void> leaveChat(QString chatId) = 0;                     // (G+)
    virtual Task<void> renameChat(QString chatId, QString name) = 0;      // trimmed (G+)
    virtual Task<void> setChatAvatar(QString chatId, OutgoingFile picture) = 0;  // (G+)
    virtual Task<void> setMuted(QString chatId, bool muted) = 0;          // a forum's topics follow (G)
    virtual Task<void> muteFor(QString chatId, Duration duration) = 0;    // until now plus the duration (G)
    // Nothing when the chat is not joined. (-)
    virtual Stream<std::optional<ChatDetails>> watchChatDetails(QString chatId) = 0;
    // Asks the bridge to delete the Telegram chat, then leaves and forgets it; chatGone is success. (G+)
    virtual Task<void> deleteTelegramChat(QString chatId, bool forEveryone) = 0;
    virtual ServiceMemory memory() = 0;  // (-)
    // Lets go of every chat's members that no screen holds. (-)
    virtual void trimMemory() = 0;

    // ---- Leaving -----------------------------------------------------------------

    // Leaves and forgets the chat; chatGone is success; then forgets it on the server, unawaited. (G+)
    virtual Task<void> deleteChat(QString chatId) = 0;
    // Every chat that has gone for the user (broadcast). (-)
    virtual Stream<QString> goneChats() = 0;

    // ---- Profile and devices -----------------------------------------------------

    virtual Task<UserProfile> getProfile(QString userId) = 0;  // (G)
    virtual Stream<UserProfile> watchOwnProfile() = 0;         // (-)
    virtual Task<void> setDisplayName(QString name) = 0;       // (G)
    // Sets the profile field com.ravlen.about; an empty text removes it. (G)
    virtual Task<void> setAbout(QString text) = 0;
    virtual Task<void> setAvatar(OutgoingFile picture) = 0;                   // (G)
    virtual Task<QList<QString>> profilePhotos(QString userId) = 0;           // (G)
    virtual Task<void> setMainProfilePhoto(QString photo) = 0;                // (G)
    virtual Task<void> deleteProfilePhoto(QString photo) = 0;                 // (G)
    virtual Task<QList<DeviceSession>> getDevices() = 0;                      // current first (G)
    virtual Task<void> renameDevice(QString deviceId, QString name) = 0;      // trimmed (G)
    // notAllowed ("own device") for this device; true when the device is gone. (C)
    virtual Task<bool> endDevice(QString deviceId) = 0;
    // Stores the choice and reports presence again. (-)
    virtual Task<void> setPresenceSharing(bool share) = 0;
    virtual Stream<std::optional<UserPresence>> watchPresence(QString userId) = 0;  // (-)
    // Reports presence when the value changes. (-)
    virtual Task<void> setActive(bool foreground) = 0;

    // ---- Directory (forwarded to the directory client) -----------------------

    virtual Task<QList<Person>> everybody() = 0;                            // (C)
    virtual Task<std::optional<UserIdentity>> resolveUser(QString text) = 0;  // (C)
    virtual Task<QMap<QString, UserIdentity>> getIdentities(QList<QString> userIds) = 0;  // (C)
    virtual Task<UserIdentity> getOwnIdentity() = 0;                        // (C)
    virtual Task<UsernameAvailability> checkUsername(QString username) = 0; // (C)
    // usernameInvalid, usernameTaken or usernameChangeLimit. (C)
    virtual Task<UserIdentity> setUsername(QString username) = 0;
    virtual Task<QList<UserIdentity>> searchUsernames(QString query) = 0;   // (C)
    virtual Task<QSet<QString>> verifiedPeople() = 0;                       // (C)

    // ---- Contacts, blocking, privacy, folders and drafts ---------------------

    // An absent name removes the user's own name for the person. (S)
    virtual Task<void> setContactName(QString userId, std::optional<ContactName> name) = 0;
    virtual Stream<QMap<QString, ContactName>> watchContactNames() = 0;  // (-)
    virtual Task<void> setBlocked(QString userId, bool blocked) = 0;      // (S)
    virtual Stream<QSet<QString>> watchBlockedUsers() = 0;                // (-)
    virtual Task<void> setGroupInvites(GroupInvites who) = 0;             // (S)
    // everybody when nothing is stored. (-)
    virtual Stream<GroupInvites> watchGroupInvites() = 0;
    // Nothing until the folders are known. (-)
    virtual Stream<std::optional<ChatFolders>> watchFolders() = 0;
    // The change is applied to the latest stored folders (nothing when none) and stored. (S)
    virtual Task<void> updateFolders(std::function<ChatFolders(const std::optional<ChatFolders>&)> change) = 0;
    virtual Task<void> reorderPinned(QList<QString> chatIds) = 0;  // in the new order (G)
    virtual Stream<QMap<QString, ChatDraft>> watchDrafts() = 0;    // (-)
    // Stores the draft in the room account data; a Telegram chat's bridge also gets it,
    // its failures ignored; unknown for an unknown chat or nobody signed in. (G)
    virtual Task<void> setDraft(QString chatId, ChatDraft draft) = 0;

    // ---- Pinned messages, push and search ------------------------------------

    virtual Task<void> setMessagePinned(QString chatId, QString eventId, bool pinned) = 0;  // (G+)
    virtual Task<void> unpinAllMessages(QString chatId) = 0;                              // (G+)
    virtual Stream<PinnedMessages> watchPinnedMessages(QString chatId) = 0;               // (-)
    // `replace` removes an existing registration of the key first; signInRejected
    // when nobody is signed in. (G)
    virtual Task<void> registerPusher(QString pushKey, bool replace, QString language) = 0;
    virtual Task<void> unregisterPusher(QString pushKey) = 0;  // (G)
    // Empty for a query of blanks without a sender; `next` continues an earlier search. (G+)
    virtual Task<FoundMessages> searchMessages(QString chatId, QString query, std::optional<QString> senderId,
                                               std::optional<QString> next = std::nullopt) = 0;
    // Empty for a query of blanks. (G)
    virtual Task<FoundInChats> searchAllMessages(QString query, std::optional<QString> continuation) = 0;
    // The first message at or after the time. (G+)
    virtual Task<std::optional<QString>> messageSince(QString chatId, QDateTime time) = 0;

    // ---- Shared media, incoming messages and history marks -------------------

    // One page; `from` none for the newest; `links` only links, else media, files and voice. (G+)
    virtual Task<SharedPage> loadShared(QString chatId, std::optional<QString> from, bool links) = 0;
    // Each new message once (broadcast). (-)
    virtual Stream<IncomingMessage> incomingMessages() = 0;
    // False when nobody is signed in or the Telegram bridge refused. (G+)
    virtual Task<bool> clearHistory(QString chatId, bool forEveryone) = 0;
    virtual Task<void> markUnread(QString chatId, bool unread) = 0;  // (G+)
    // One request per URL, the answer kept; nothing without a preview. (Q)
    virtual Task<std::optional<LinkPreview>> linkPreview(QString url) = 0;
    virtual Stream<std::optional<TelegramSponsored>> watchSponsored(QString chatId) = 0;  // (-)
    virtual Task<void> telegramSponsoredSeen(QString chatId, QString sponsoredId) = 0;    // once per id (Q)
    virtual Task<void> telegramSponsoredClick(QString chatId, QString sponsoredId) = 0;   // (Q)
    // Nothing for a chat that is not a Telegram channel or on failure. (Q)
    virtual Task<std::optional<SponsoredReport>> telegramSponsoredReport(QString chatId, QString sponsoredId,
                                                                         std::optional<QString> option) = 0;

    // ---- Rates panel and stickers --------------------------------------------

    virtual Stream<std::optional<RatesWidget>> watchRatesWidget(QString chatId) = 0;  // (-)
    virtual Task<void> refreshRatesWidget(QString chatId) = 0;                        // (G+)
    virtual Task<RateHistory> rateHistory(QString chatId, QString coin, RateRange range) = 0;  // (G+)
    // The shelf kept in account data, read again only when that changed. (-)
    virtual Task<StickerShelf> stickerShelf() = 0;
    virtual Task<void> saveStickerShelf(StickerShelf shelf) = 0;          // (G)
    virtual Task<StickerPackState> stickerPack(QString packName) = 0;     // (C)
    virtual Task<StickerCatalog> stickerCatalog() = 0;                    // (C)
    virtual Task<StickerPackState> addStickerPack(QString packName) = 0;  // (C)
    virtual Task<void> sendSticker(QString chatId, Sticker sticker, std::optional<QString> replyToId) = 0;  // (G+)
    virtual Task<void> sendGif(QString chatId, WebGif gif, std::optional<QString> replyToId) = 0;          // (G+)
    virtual Task<GifConfig> gifConfig(bool refresh = false) = 0;                         // (C)
    virtual Task<QMap<QString, Sticker>> animatedEmojiStickers() = 0;                    // by emoji (C)
    virtual Task<Translation> translate(QString text, QString targetLanguage) = 0;      // (C)

    // ---- Group management, for Telegram chats and own groups -----------------
    // An own group is managed on the homeserver; `account` is used only for Telegram chats.

    virtual Task<QString> joinGroup(GroupLinkInfo link) = 0;                   // (G)
    virtual Task<GroupLinkInfo> checkGroupLink(QString linkText) = 0;          // (C)
    // Own group only (notAllowed otherwise): invite-only, the directory's link revoked. (G)
    virtual Task<void> closeGroupLink(QString chatId) = 0;
    virtual Task<std::optional<TelegramChatInfo>> telegramChatInfo(QString chatId, std::optional<QString> account) = 0;  // (T?)
    virtual Task<std::optional<QString>> telegramChatLink(QString chatId) = 0;  // (T?)
    // Nothing for a chat that is neither Telegram nor an own group; telegramMembersHidden
    // when only admins may see the list. (T)
    virtual Task<std::optional<TelegramMembers>> telegramChatMembers(QString chatId, int limit,
                                                                     TelegramMembersQuery query = {}) = 0;
    virtual Task<std::optional<TelegramMemberProfile>> telegramMember(QString chatId, QString userId) = 0;  // (T?)
    // The users who could not be added, with the reason. (T or G+)
    virtual Task<QList<TelegramMissed>> telegramAddMembers(QString chatId, QList<QString> userIds,
                                                           std::optional<QString> account = std::nullopt) = 0;
    virtual Task<void> telegramRemoveMember(QString chatId, TelegramPeerRef member, bool ban) = 0;  // (T or G+)
    // In an own group, full rights lift a ban. (T or G+)
    virtual Task<void> telegramRestrictMember(QString chatId, TelegramPeerRef member, TelegramMemberRights rights,
                                              std::optional<QString> account = std::nullopt,
                                              std::optional<QDateTime> until = std::nullopt) = 0;
    virtual Task<void> telegramSetAdmin(QString chatId, TelegramPeerRef member, TelegramAdminRights rights,
                                        TelegramAdminOptions options = {}) = 0;  // (T or G+)
    // The slow mode goes to the bridge in whole seconds. (T or G+)
    virtual Task<void> telegramSetPermissions(QString chatId, TelegramMemberRights rights,
                                              std::optional<Duration> slowMode) = 0;
    virtual Task<void> telegramEditChat(QString chatId, TelegramChatEdit edit) = 0;  // (T or G+)
    virtual Task<QString> telegramRevokeLink(QString chatId) = 0;                    // the new link (T or C)

    // ---- Telegram account --------------------------------------------------------

    // Sets up the bridge's device first; telegramAlreadyConnected and the other sign-in errors. (T)
    virtual Task<TelegramStep> telegramStart(std::optional<QString> reconnectId = std::nullopt) = 0;
    virtual Task<TelegramStep> telegramSubmit(TelegramStep step, QString input) = 0;  // the next step (T)
    virtual Task<void> telegramCancel(TelegramStep step) = 0;  // telegramLoginExpired is success (T)
    virtual Task<BridgeStatus> telegramStatus() = 0;           // (T)
    virtual Task<void> telegramDisconnect(QString loginId) = 0;  // (T)
    virtual Task<void> telegramEnsureBridgeDevice() = 0;         // (T)
    // Empty when the bridge offers no folders; telegramNoAccount without an account. (T)
    virtual Task<TelegramFolders> telegramFolders(std::optional<QString> account) = 0;
    virtual Task<TelegramFolderPull> telegramPullFolder(int folderId, std::optional<QString> account) = 0;  // (T)
    // Reads the accounts' contacts into the contact book; true when something changed. (Q)
    virtual Task<bool> telegramRefreshContacts(QList<QString> accounts) = 0;
    virtual Task<QList<EmojiGroup>> telegramEmojiGroups() = 0;  // (T)
    virtual Task<TelegramStickerSets> telegramStickerSets(std::optional<QString> account = std::nullopt) = 0;  // (T)
    // Starts exporting the chat's history; telegramExportBusy, telegramExportNoSpace. (T)
    virtual Task<TelegramExport> telegramExport(QString chatId, std::optional<QString> account) = 0;
    virtual Task<TelegramExport> telegramExportState(std::optional<QString> account) = 0;  // (T)
    virtual Task<TelegramExport> telegramExportStop(std::optional<QString> account) = 0;   // (T)

    // ---- WhatsApp account (pairing code) -------------------------------------

    virtual Task<WhatsAppStep> whatsappStart(std::optional<QString> reconnectId = std::nullopt) = 0;  // (W)
    virtual Task<WhatsAppStep> whatsappSubmitPhone(WhatsAppStep step, QString phone) = 0;  // with the code (W)
    virtual Task<void> whatsappCancel(WhatsAppStep step) = 0;     // (W)
    virtual Task<BridgeStatus> whatsappStatus() = 0;              // (W)
    virtual Task<void> whatsappDisconnect(QString loginId) = 0;   // (W)
    virtual Task<void> whatsappEnsureBridgeDevice() = 0;          // (W)

    // ---- Instagram account (cookies of a web sign-in) ------------------------

    virtual Task<InstagramStep> instagramStart(std::optional<QString> loginId) = 0;  // (I)
    virtual Task<InstagramStep> instagramSubmit(InstagramStep step, InstagramWebSession session) = 0;  // (I)
    virtual Task<void> instagramCancel(InstagramStep step) = 0;    // (I)
    virtual Task<BridgeStatus> instagramStatus() = 0;              // (I)
    virtual Task<void> instagramDisconnect(QString loginId) = 0;   // (I)
    virtual Task<void> instagramEnsureBridgeDevice() = 0;          // (I)
    // Starts the local proxy of the sign-in browser; socket failures become ChatException. (-)
    virtual Task<std::shared_ptr<InstagramProxy>> instagramProxy() = 0;
    // Asks the bridge to fetch the reel an image stands for. (I)
    virtual Task<void> loadInstagramVideo(QString eventId) = 0;

    // ---- Telegram polls, mute and chat management ----------------------------

    // Nothing for a chat that is not a Telegram chat. (T)
    virtual Task<std::optional<QList<PollResults>>> telegramPollResults(QString chatId, QList<QString> eventIds,
                                                                        std::optional<QString> account) = 0;
    // pollClosed, pollOptions. (T)
    virtual Task<PollResults> telegramVote(QString chatId, QString eventId, QList<QString> options,
                                           std::optional<QString> account) = 0;
    // Mirrors a mute to Telegram; nothing for other chats. (Q)
    virtual Task<void> telegramMuteChat(QString chatId, bool muted, std::optional<QDateTime> until = std::nullopt) = 0;
    virtual Task<TelegramCreated> telegramCreateChat(std::optional<QString> account, QString title, TelegramNewChat kind,
                                                     QList<QString> memberIds, QString about) = 0;  // (T)
    virtual Task<std::optional<QString>> telegramCreateTopic(QString chatId, QString title) = 0;  // the topic id (T)
    virtual Task<void> telegramEditTopic(QString chatId, std::optional<QString> account, TelegramTopicEdit edit = {}) = 0;  // (T)
    virtual Task<std::optional<TelegramLinkInfo>> telegramCheckLink(QString link, std::optional<QString> account) = 0;  // (T?)
    // telegramLinkGone, telegramTooManyChats. (T)
    virtual Task<TelegramJoin> telegramJoinLink(QString link, std::optional<QString> account) = 0;
    // pollAnonymous for an anonymous poll. (T?)
    virtual Task<std::optional<TelegramVoters>> telegramPollVoters(QString chatId, QString eventId, QString option, int limit,
                                                                   std::optional<QString> offset,
                                                                   std::optional<QString> account) = 0;

    // ---- Bots and message actions ------------------------------------------------
    // Where an account is passed for a chat, the account that manages the chat is resolved first.

    virtual Task<std::optional<QList<ChatBot>>> telegramCommands(QString chatId, std::optional<QString> account) = 0;  // (T?)
    // Sends the button's row and column; botTimeout, botButtonGone. (T)
    virtual Task<BotCallbackAnswer> telegramBotCallback(QString chatId, QString eventId, TelegramButton button,
                                                        std::optional<QString> account) = 0;
    virtual Task<void> telegramCreatePoll(QString chatId, NewPoll poll, std::optional<QString> account,
                                          std::optional<QString> replyToId) = 0;  // (T)
    // The comment's reactions after the change; reactionNotAllowed. (T)
    virtual Task<QList<Reaction>> telegramReactComment(QString chatId, QString postEventId, int commentId,
                                                       QString reaction, std::optional<QString> account) = 0;
    // The upload's reference; fileTooLarge, serverFull; nothing when stopped. (G)
    virtual Task<std::optional<QString>> telegramUploadCommentFile(OutgoingFile file, QString chatId,
                                                                   ProgressCallback onProgress = {}) = 0;
    // Nothing for a comment upload still in progress. (Q)
    virtual Task<std::optional<VideoStream>> videoStream(QString chatId, QString eventId) = 0;
    // A comment upload id is ignored. (-)
    virtual Task<void> cancelDownload(QString eventId) = 0;
    // For a comment upload in progress, cancels the upload instead. (-)
    virtual Task<void> deleteMessage(QString chatId, QString eventId) = 0;
    // Built as in a timeline; nothing when not found or not a message. (Q)
    virtual Task<std::optional<ChatMessage>> messageById(QString chatId, QString eventId) = 0;

    // ---- Bot chats and inline bots -------------------------------------------

    virtual Task<TelegramBotStart> telegramOpenBot(QString username, std::optional<QString> account) = 0;  // (T)
    virtual Task<TelegramBotStart> telegramStartBot(std::optional<QString> account, QString startText,
                                                    TelegramBotTarget target = {}) = 0;  // (T)
    virtual Task<void> telegramBlockBot(QString chatId, std::optional<QString> account) = 0;  // (T)
    // `botPeer` is the number or the number as text; nothing for a non-bot and on failure. (Q)
    virtual Task<std::optional<QByteArray>> telegramBotPhoto(QString botPeer, std::optional<QString> account) = 0;
    virtual Task<BotUrlAuth> telegramBotUrlAuth(QString chatId, QString eventId, TelegramButton button,
                                                std::optional<QString> account, bool confirm, bool writeAccess) = 0;  // (T)
    virtual Task<std::optional<QUrl>> telegramBotPlainUrl(QString chatId, QString eventId, TelegramButton button,
                                                          std::optional<QString> account) = 0;  // (T)
    // telegramNotABot, botNotInline. (T)
    virtual Task<InlineResults> telegramInlineQuery(QString chatId, QString botUsername, QString query,
                                                    std::optional<QString> account, QString offset) = 0;
    // inlineGone. (T)
    virtual Task<void> telegramInlineSend(QString chatId, QString queryId, QString resultId,
                                          std::optional<QString> account, std::optional<QString> replyToId) = 0;
    // Cached on disk; nothing for an empty id, a name over 200 characters, and on failure. (Q)
    virtual Task<std::optional<QByteArray>> telegramInlineThumb(QString queryId, QString resultId,
                                                                std::optional<QString> account) = 0;
    // Shares the user's phone number with the bot. (T)
    virtual Task<void> telegramShareContact(QString chatId, std::optional<QString> account) = 0;

    // ---- Channel-post comments -------------------------------------------------

    virtual Task<CommentsPage> telegramComments(QString chatId, QString postEventId, std::optional<QString> account,
                                                std::optional<int> after, std::optional<int> before) = 0;  // (T)
    // commentsJoin, commentsForbidden, commentsSlowMode, commentTooLong, commentsGone. (T)
    virtual Task<TelegramComment> telegramSendComment(QString chatId, QString postEventId,
                                                      std::optional<int> replyToComment, QString text,
                                                      std::optional<CommentUpload> upload,
                                                      std::optional<QString> account) = 0;
    virtual Task<void> telegramReadComments(QString chatId, QString postEventId, int lastReadComment,
                                            std::optional<QString> account) = 0;  // (T)
    virtual Task<void> telegramJoinComments(QString chatId, QString postEventId, std::optional<QString> account) = 0;  // (T)
    virtual Task<std::optional<QList<PostCounters>>> telegramPostCounters(QString chatId, QList<QString> postEventIds,
                                                                          std::optional<QString> account) = 0;  // (T)
    virtual Task<TelegramStories> telegramHiddenStories(std::optional<QString> account) = 0;  // (T)
    virtual Task<void> telegramHideStories(qint64 peer, bool hidden, std::optional<QString> account) = 0;  // (T)

    // ---- Stories -----------------------------------------------------------------

    // Empty when the bridge offers no stories; telegramNoAccount without an account. (T)
    virtual Task<TelegramStories> telegramStories(std::optional<QString> account) = 0;
    // Exactly that story of that peer, else storyGone. (T)
    virtual Task<TelegramStoryPeer> telegramStory(qint64 peer, int storyId, std::optional<QString> account) = 0;
    virtual Task<TelegramStoryPeer> telegramPeerStories(qint64 peer, std::optional<QString> account) = 0;  // (T)
    virtual Task<void> telegramReadStories(qint64 peer, int upToStoryId, std::optional<QString> account) = 0;  // (T)
    virtual Task<void> telegramReactStory(qint64 peer, int storyId, QString emoji, std::optional<QString> account) = 0;  // (T)
    // storyRepliesLocked. (T)
    virtual Task<void> telegramReplyStory(qint64 peer, int storyId, QString text, std::optional<QString> account) = 0;
    virtual Task<std::optional<bool>> telegramStoryMuted(qint64 peer, std::optional<QString> account) = 0;  // (T)
    virtual Task<std::optional<bool>> telegramSetStoryMuted(qint64 peer, bool muted, std::optional<QString> account) = 0;  // (T)
    virtual Task<QByteArray> telegramStoryPhoto(qint64 peer, int storyId, std::optional<QString> account) = 0;  // (T)
    virtual Task<QByteArray> telegramStoryThumb(qint64 peer, int storyId, std::optional<QString> account) = 0;  // (T)
    // The story's video file, downloaded. (T)
    virtual Task<QString> telegramStoryFile(qint64 peer, int storyId, std::optional<QString> account) = 0;
    // An address while the file is neither on disk nor downloading and streaming is allowed. (-)
    virtual Task<std::optional<VideoStream>> telegramStoryStream(qint64 peer, int storyId,
                                                                 std::optional<QString> account) = 0;
    virtual void telegramStoryStreamDone(qint64 peer, int storyId) = 0;  // (-)
    virtual bool telegramStoryCached(qint64 peer, int storyId) = 0;      // (-)
    virtual Task<void> telegramPreloadStory(qint64 peer, int storyId, std::optional<QString> account) = 0;       // (T)
    virtual Task<void> telegramPreloadStoryThumb(qint64 peer, int storyId, std::optional<QString> account) = 0;  // (T)
    // The new story's id; storiesLimit, telegramFlood; cancelled when stopped. (T)
    virtual Task<int> telegramPostStory(StoryDraft draft, std::optional<QString> account, ProgressCallback progress) = 0;
    virtual Task<QList<int>> telegramDeleteStories(QList<int> storyIds, std::optional<QString> account) = 0;  // the ids deleted (T)
    virtual Task<TelegramStoryPeer> telegramSelfStories(std::optional<QString> account) = 0;  // (T)
    virtual Task<StoryViewsPage> telegramStoryViews(int storyId, std::optional<QString> account,
                                                    std::optional<QString> nextOffset) = 0;  // (T)
    virtual Task<StoryCanSend> telegramCanSendStory(std::optional<QString> account) = 0;  // (T)
    virtual Task<void> telegramEditStoryPrivacy(int storyId, StoryPrivacy privacy, std::optional<QString> account) = 0;  // (T)
    virtual Task<QList<int>> telegramToggleStoriesPinned(QList<int> storyIds, bool pinned,
                                                         std::optional<QString> account) = 0;  // (T)
    virtual Task<QList<StoryPerson>> telegramCloseFriends(std::optional<QString> account) = 0;  // (T)
    // The close friends after the change. (T)
    virtual Task<QList<StoryPerson>> telegramSetCloseFriends(QList<qint64> peers, std::optional<QString> account) = 0;
    // Sets the mute of everybody's stories, or only asks when `muted` is absent. (T)
    virtual Task<std::optional<bool>> telegramStoriesMutedAll(std::optional<bool> muted = std::nullopt) = 0;

    // ---- Telegram calls ----------------------------------------------------------

    // Incoming Telegram calls (broadcast), created on first use. (-)
    virtual Stream<TelegramCallRing> telegramCallRings() = 0;
    // The peer of a joined Telegram direct chat; nothing for other chats, the own
    // account and Telegram's service account. (-)
    virtual std::optional<TelegramCallPeer> telegramCallPeer(QString chatId) = 0;

    // ---- Administration (forwarded to the administration client) -------------

    virtual Task<bool> isAdmin() = 0;                  // (C)
    virtual Task<AdminSummary> adminSummary() = 0;     // (C)
    virtual Task<AdminPeoplePage> adminPeople(std::optional<QString> query, std::optional<QString> cursor,
                                              AdminSort sort) = 0;  // (C)
    virtual Task<AdminPerson> adminPerson(qint64 personId) = 0;  // (C)
    // The person after the action. (C)
    virtual Task<AdminPerson> adminAct(qint64 personId, AdminAction action) = 0;
    virtual Task<AdminJournal> adminJournal(qint64 personId) = 0;               // (C)
    virtual Task<AdminLogPage> adminLog(std::optional<QString> cursor) = 0;     // (C)
    virtual Task<QList<AdminServiceAccount>> adminServiceAccounts() = 0;       // (C)
    // Uploads the picture to the homeserver first; none removes the avatar. (G)
    virtual Task<AdminServiceAccount> adminSetServiceAvatar(QString accountKey, std::optional<OutgoingFile> picture) = 0;
    virtual Task<AdminServiceAccount> adminSetServiceHidden(QString accountKey, bool hidden) = 0;  // (C)
};
