#pragma once

// The one chat service of the app, over the Matrix client library. It is made of Core, the
// state and helpers every topic shares (core.h), and one part per topic; this class is the
// thin public face that runs each operation of a part under Core's guard.
//
// Built so far: the core, room classification, names, mute ends and hidden history, the
// session with its chores after every sync, the ordered sends and the notes of calls and
// bridge deliveries, the message stream with sending, editing and forwarding texts, room
// holding, the chat list with forums and the saved-messages chat, incoming messages, gone
// chats, read markers and readers, history marks and link previews, people and their write
// chains, folders, archive and pins, drafts,
// chat details, the own profile with presence and devices, media download and cache, sending
// files and photos (also in parts, and from earlier uploads), reactions, hiding and deleting,
// pinned messages, scheduled messages with their edits, message search, contacts and locations,
// the rates panel, shared media, the sticker shelf and translation, older history, typing and
// agent commands, groups, membership and mutes, direct chats and people search, cleared history
// and chats marked unread, sending stickers and GIFs, video streams, speech to text, voice
// messages and upload progress in slices.
// Every other topic of ChatService fails clearly with "not built yet" (UnbuiltTopics) until
// its part exists.

#include "data/matrix/chat_list.h"
#include "data/matrix/cleared_history.h"
#include "data/matrix/contacts_locations.h"
#include "data/matrix/direct_chats.h"
#include "data/matrix/chat_details.h"
#include "data/matrix/core.h"
#include "data/matrix/drafts.h"
#include "data/matrix/folders.h"
#include "data/matrix/groups.h"
#include "data/matrix/history.h"
#include "data/matrix/history_marks.h"
#include "data/matrix/incoming.h"
#include "data/matrix/leaving.h"
#include "data/matrix/own_profile.h"
#include "data/matrix/people.h"
#include "data/matrix/pinned.h"
#include "data/matrix/rates.h"
#include "data/matrix/scheduled.h"
#include "data/matrix/search.h"
#include "data/matrix/shared_media.h"
#include "data/matrix/stickers.h"
#include "data/matrix/media.h"
#include "data/matrix/message_actions.h"
#include "data/matrix/session.h"
#include "data/matrix/timeline.h"
#include "data/matrix/unbuilt_topics.h"

#include <QString>

#include <memory>

class MatrixChatService final : public UnbuiltTopics {
public:
    struct Setup {
        std::shared_ptr<matrix::Client> client;  // opened on matrix.sqlite; owned from here on
        QString cacheFolder;
        ClientInfo clientInfo = ClientInfo::current();
        QString mediaFolder;  // inside cacheFolder
        std::shared_ptr<TelegramContactsStore> telegramContacts;
        std::function<bool()> directRoute;
    };

    explicit MatrixChatService(Setup setup);
    ~MatrixChatService() override;

    // What start-up gives the Matrix client when it opens it: the state types every chat view
    // needs kept loaded for each room, and a sync retried after one second.
    static matrix::ClientSettings clientSettings(matrix::ClientSettings base);
    static const QStringList& keptStateTypes();

    Core& core() const { return *core_; }
    Session& session() const { return *session_; }

    // ---- SessionService ---------------------------------------------------------------
    Task<void> init() override;
    Task<void> dispose() override;
    Stream<bool> loggedIn() override;
    Stream<ConnectionStatus> connectionStatus() override;
    Task<void> loginWithToken(QString token) override;
    Task<void> logout() override;
    Task<void> logoutEverywhere() override;
    void setNetworkAvailable(bool available) override;
    void retryConnectionNow() override;

    // ---- ChatListService (chat_list.cpp) ----------------------------------------------
    ChatList& chatList() const { return *chatList_; }
    Stream<QList<ChatSummary>> watchChats() override;
    Task<QString> openSavedMessages() override { return chatList_->openSavedMessages(); }

    // ---- incoming messages, gone chats, history marks (incoming.cpp, leaving.cpp, ...) --
    Incoming& incoming() const { return *incoming_; }
    Leaving& leaving() const { return *leaving_; }
    HistoryMarks& historyMarks() const { return *marks_; }
    Stream<IncomingMessage> incomingMessages() override { return incoming_->incomingMessages(); }
    Stream<QString> goneChats() override { return leaving_->goneChats(); }
    Task<std::optional<LinkPreview>> linkPreview(QString url) override { return marks_->linkPreview(std::move(url)); }
    Task<void> telegramSponsoredSeen(QString chatId, QString sponsoredId) override {
        return marks_->telegramSponsoredSeen(std::move(chatId), std::move(sponsoredId));
    }

    // ---- TimelineService, SendingService (timeline.cpp, sending.cpp) --------------------
    Timelines& timelines() const { return *timelines_; }
    Stream<QList<ChatMessage>> watchMessages(QString chatId) override;
    Task<void> sendText(QString chatId, QString text, SendTextOptions options) override;
    Task<void> editText(QString chatId, QString eventId, QString text, QList<StyleRange> styles,
                        EditTextOptions options = {}) override;
    Task<void> forwardMessage(QString sourceChatId, QString messageId, QString targetChatId) override;
    // ---- older history, typing, agent commands, search in a chat (history.cpp, search.cpp) --
    Task<OlderMessages> loadOlder(QString chatId) override { return history_->loadOlder(std::move(chatId)); }
    Task<void> setTyping(QString chatId, bool typing) override {
        return history_->setTyping(std::move(chatId), typing);
    }
    Task<void> sendAgentCommand(QString chatId, AgentCommand command) override {
        return history_->sendAgentCommand(std::move(chatId), std::move(command));
    }
    Task<FoundMessages> searchMessages(QString chatId, QString query, std::optional<QString> senderId,
                                       std::optional<QString> next) override {
        return search_->searchMessages(std::move(chatId), std::move(query), std::move(senderId), std::move(next));
    }
    // ---- direct chats, people search, the directory pass-through (direct_chats.cpp) ---
    Task<QString> startDirectChat(QString user) override { return direct_->startDirectChat(std::move(user)); }
    Task<QList<Person>> searchPeople(QString query) override { return direct_->searchPeople(std::move(query)); }
    Task<std::optional<UserIdentity>> resolveUser(QString text) override;
    Task<QMap<QString, UserIdentity>> getIdentities(QList<QString> userIds) override;
    Task<UsernameAvailability> checkUsername(QString username) override;
    Task<UserIdentity> setUsername(QString username) override;
    Task<QList<UserIdentity>> searchUsernames(QString query) override;
    Task<QSet<QString>> verifiedPeople() override;

    Task<void> markRead(QString chatId) override { return timelines_->markRead(std::move(chatId)); }
    Task<void> markReadUpTo(QString chatId, QString eventId) override {
        return timelines_->markReadUpTo(std::move(chatId), std::move(eventId));
    }
    Task<QList<Person>> readers(QString chatId, QString eventId) override {
        return timelines_->readers(std::move(chatId), std::move(eventId));
    }
    Task<std::optional<UnreadStart>> unreadStart(QString chatId) override {
        return timelines_->unreadStart(std::move(chatId));
    }
    // ---- DirectoryService, ContactsService (people.cpp) ------------------------------
    Task<QList<Person>> everybody() override { return people_->everybody(); }
    Task<UserIdentity> getOwnIdentity() override { return people_->getOwnIdentity(); }
    Task<void> setContactName(QString userId, std::optional<ContactName> name) override;
    Stream<QMap<QString, ContactName>> watchContactNames() override { return people_->watchContactNames(); }
    Task<void> setBlocked(QString userId, bool blocked) override;
    Stream<QSet<QString>> watchBlockedUsers() override { return people_->watchBlockedUsers(); }
    Task<void> setGroupInvites(GroupInvites who) override { return people_->setGroupInvites(who); }
    Stream<GroupInvites> watchGroupInvites() override { return people_->watchGroupInvites(); }

    // ---- FolderService, archive and pins (folders.cpp) --------------------------------
    Stream<std::optional<ChatFolders>> watchFolders() override { return folders_->watchFolders(); }
    Task<void> updateFolders(std::function<ChatFolders(const std::optional<ChatFolders>&)> change) override;
    Task<void> reorderPinned(QList<QString> chatIds) override;
    Task<void> setArchived(QString chatId, bool archived) override;
    Task<void> setPinned(QString chatId, bool pinned) override;
    Folders& folders() const { return *folders_; }

    // ---- DraftService (drafts.cpp) ------------------------------------------------------
    Stream<QMap<QString, ChatDraft>> watchDrafts() override { return drafts_->watchDrafts(); }
    Task<void> setDraft(QString chatId, ChatDraft draft) override;

    // ---- GroupService: chat details (chat_details.cpp) ----------------------------------
    Stream<std::optional<ChatDetails>> watchChatDetails(QString chatId) override {
        return ::watchChatDetails(core_, std::move(chatId));
    }

    // ---- GroupService, LeavingService: groups, membership, mutes (groups.cpp) ---------
    Task<QString> createGroup(std::optional<OutgoingFile> picture, QList<QString> memberIds, QString name) override {
        return groups_->createGroup(std::move(picture), std::move(memberIds), std::move(name));
    }
    Task<void> addMember(QString chatId, QString userId) override {
        return groups_->addMember(std::move(chatId), std::move(userId));
    }
    Task<void> removeMember(QString chatId, QString userId) override {
        return groups_->removeMember(std::move(chatId), std::move(userId));
    }
    Task<void> leaveChat(QString chatId) override { return groups_->leaveChat(std::move(chatId)); }
    Task<void> renameChat(QString chatId, QString name) override {
        return groups_->renameChat(std::move(chatId), std::move(name));
    }
    Task<void> setChatAvatar(QString chatId, OutgoingFile picture) override {
        return groups_->setChatAvatar(std::move(chatId), std::move(picture));
    }
    Task<void> setMuted(QString chatId, bool muted) override { return groups_->setMuted(std::move(chatId), muted); }
    Task<void> muteFor(QString chatId, Duration duration) override {
        return groups_->muteFor(std::move(chatId), duration);
    }
    Task<void> deleteTelegramChat(QString chatId, bool forEveryone) override {
        return groups_->deleteTelegramChat(std::move(chatId), forEveryone);
    }
    Task<void> deleteChat(QString chatId) override { return groups_->deleteChat(std::move(chatId)); }
    ServiceMemory memory() override { return groups_->memory(); }
    Groups& groups() const { return *groups_; }

    // ---- cleared history, marked-unread chats, unpinning every message (cleared_history.cpp) --
    Task<bool> clearHistory(QString chatId, bool forEveryone) override {
        return cleared_->clearHistory(std::move(chatId), forEveryone);
    }
    Task<void> markUnread(QString chatId, bool unread) override {
        return cleared_->markUnread(std::move(chatId), unread);
    }
    Task<void> unpinAllMessages(QString chatId) override { return pinned_->unpinAllMessages(std::move(chatId)); }
    ClearedHistory& clearedHistory() const { return *cleared_; }

    // ---- ProfileService: own profile, presence, devices (own_profile.cpp) ---------------
    Stream<UserProfile> watchOwnProfile() override { return profile_->watchOwnProfile(); }
    Task<QList<DeviceSession>> getDevices() override { return profile_->getDevices(); }
    Task<void> setPresenceSharing(bool share) override { return profile_->setPresenceSharing(share); }
    Task<void> setActive(bool foreground) override { return profile_->setActive(foreground); }
    Task<UserProfile> getProfile(QString userId) override { return profile_->getProfile(std::move(userId)); }
    Task<void> setDisplayName(QString name) override { return profile_->setDisplayName(std::move(name)); }
    Task<void> setAbout(QString text) override { return profile_->setAbout(std::move(text)); }
    Task<void> setAvatar(std::optional<OutgoingFile> picture) override {
        return profile_->setAvatar(std::move(picture));
    }
    Task<QList<QString>> profilePhotos(QString userId) override { return profile_->profilePhotos(std::move(userId)); }
    Task<void> setMainProfilePhoto(QString photo) override { return profile_->setMainProfilePhoto(std::move(photo)); }
    Task<void> deleteProfilePhoto(QString photo) override { return profile_->deleteProfilePhoto(std::move(photo)); }
    Stream<std::optional<UserPresence>> watchPresence(QString userId) override {
        return profile_->watchPresence(std::move(userId));
    }
    Task<void> renameDevice(QString deviceId, QString name) override {
        return profile_->renameDevice(std::move(deviceId), std::move(name));
    }
    Task<bool> endDevice(QString deviceId) override { return profile_->endDevice(std::move(deviceId)); }
    OwnProfile& ownProfile() const { return *profile_; }

    // ---- media, files and acting on messages (media.h, message_actions.h) --------------
    Media& media() const { return *media_; }
    Task<void> sendFile(QString chatId, OutgoingFile file, std::optional<QString> replyToId) override;
    Task<void> sendImage(QString chatId, OutgoingFile file, std::optional<QString> replyToId) override;
    Task<std::optional<QByteArray>> loadMedia(QString uri) override;
    Task<std::optional<QByteArray>> loadPicture(QString uri) override;
    Task<std::optional<QByteArray>> loadAvatar(QString uri) override;
    Task<QString> downloadMedia(QString uri) override;
    Task<qint64> mediaCacheSize() override;
    Task<void> clearMediaCache() override;
    Task<qint64> trimMediaCache(Duration age, std::optional<qint64> byteLimit) override;
    Task<std::optional<QString>> cachedAttachment(QString chatId, QString eventId) override;
    Task<QString> downloadAttachment(QString chatId, QString eventId, ProgressCallback onProgress) override;
    Task<std::optional<QByteArray>> loadImage(QString chatId, QString eventId, LoadImageOptions options) override;
    Task<void> cancelDownload(QString eventId) override;
    Task<void> toggleReaction(QString chatId, QString eventId, QString key) override;
    Task<void> hideMessage(QString chatId, QString eventId) override;
    Task<void> deleteMessage(QString chatId, QString eventId) override;
    Task<void> retrySend(QString chatId, QString localId) override;
    Task<void> sendVoice(QString chatId, OutgoingFile file, Duration duration, std::optional<QString> replyToId,
                         QList<int> waveform) override {
        return media_->sendVoice(std::move(chatId), std::move(file), duration, std::move(replyToId),
                                 std::move(waveform));
    }
    Task<Transcription> transcribeMedia(QString uri) override { return media_->transcribeMedia(std::move(uri)); }
    Task<std::optional<VideoStream>> videoStream(QString chatId, QString eventId) override {
        return media_->videoStream(std::move(chatId), std::move(eventId));
    }

    // ---- pins, schedules, search, contacts and places, rates, shared media, stickers -----
    // (pinned.cpp, scheduled.cpp, search.cpp, contacts_locations.cpp, rates.cpp,
    // shared_media.cpp, stickers.cpp)
    Pinned& pinned() const { return *pinned_; }
    Scheduled& scheduled() const { return *scheduled_; }
    Stickers& stickers() const { return *stickers_; }
    Stream<PinnedMessages> watchPinnedMessages(QString chatId) override;
    Task<void> setMessagePinned(QString chatId, QString eventId, bool pinned) override;
    Task<std::optional<QList<ScheduledMessage>>> scheduledMessages(QString chatId) override;
    Task<void> scheduleText(QString chatId, QString text, ScheduleAt at, QList<CustomEmoji> emoji,
                            QList<Mention> mentions, std::optional<QString> replyToId,
                            QList<StyleRange> styles) override;
    Task<void> scheduleFile(QString chatId, OutgoingFile file, ScheduleAt at,
                            std::optional<QString> replyToId) override;
    Task<void> rescheduleMessage(QString chatId, QString scheduledId, QDateTime time) override {
        return scheduled_->rescheduleMessage(std::move(chatId), std::move(scheduledId), std::move(time));
    }
    Task<void> editScheduledText(QString chatId, QString scheduledId, QString text) override {
        return scheduled_->editScheduledText(std::move(chatId), std::move(scheduledId), std::move(text));
    }
    Task<void> deleteScheduled(QString chatId, QList<QString> scheduledIds) override {
        return scheduled_->deleteScheduled(std::move(chatId), std::move(scheduledIds));
    }
    Task<void> sendScheduledNow(QString chatId, QList<QString> scheduledIds) override {
        return scheduled_->sendScheduledNow(std::move(chatId), std::move(scheduledIds));
    }
    Task<FoundInChats> searchAllMessages(QString query, std::optional<QString> continuation) override;
    Task<std::optional<QString>> messageSince(QString chatId, QDateTime time) override;
    Task<void> sendContact(QString chatId, SharedContact contact, std::optional<QString> replyToId) override;
    Task<void> sendLocation(QString chatId, GeoPoint point, std::optional<QString> replyToId) override;
    Stream<std::optional<RatesWidget>> watchRatesWidget(QString chatId) override;
    Task<void> refreshRatesWidget(QString chatId) override;
    Task<RateHistory> rateHistory(QString chatId, QString coin, RateRange range) override;
    Task<SharedPage> loadShared(QString chatId, std::optional<QString> from, bool links) override;
    Task<StickerShelf> stickerShelf() override;
    Task<void> saveStickerShelf(StickerShelf shelf) override;
    Task<StickerPackState> stickerPack(QString packName) override;
    Task<StickerCatalog> stickerCatalog() override;
    Task<StickerPackState> addStickerPack(QString packName) override;
    Task<GifConfig> gifConfig(bool refresh) override;
    Task<QMap<QString, Sticker>> animatedEmojiStickers() override;
    Task<Translation> translate(QString text, QString targetLanguage) override;
    Task<void> sendSticker(QString chatId, Sticker sticker, std::optional<QString> replyToId) override {
        return stickers_->sendSticker(std::move(chatId), std::move(sticker), std::move(replyToId));
    }
    Task<void> sendGif(QString chatId, WebGif gif, std::optional<QString> replyToId) override {
        return stickers_->sendGif(std::move(chatId), std::move(gif), std::move(replyToId));
    }

private:
    void wireParts();

    std::shared_ptr<Core> core_;
    std::shared_ptr<Session> session_;
    std::shared_ptr<Timelines> timelines_;
    std::shared_ptr<ChatList> chatList_;
    std::shared_ptr<People> people_;
    std::shared_ptr<Folders> folders_;
    std::shared_ptr<Drafts> drafts_;
    std::shared_ptr<OwnProfile> profile_;
    std::shared_ptr<Media> media_;
    std::shared_ptr<MessageActions> actions_;
    std::shared_ptr<Pinned> pinned_;
    std::shared_ptr<Scheduled> scheduled_;
    std::shared_ptr<Search> search_;
    std::shared_ptr<ContactsLocations> places_;
    std::shared_ptr<SharedMedia> shared_;
    std::shared_ptr<Stickers> stickers_;
    std::shared_ptr<History> history_;
    std::shared_ptr<Groups> groups_;
    std::shared_ptr<DirectChats> direct_;
    std::shared_ptr<Incoming> incoming_;
    std::shared_ptr<Leaving> leaving_;
    std::shared_ptr<HistoryMarks> marks_;
    std::shared_ptr<ClearedHistory> cleared_;
};
