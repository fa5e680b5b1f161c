#pragma once

// Records that the chat service takes or hands back unchanged from the bridges,
// the Telegram bridge, the web API clients and the administration client.
// Each is declared with only what callers of the service read so far; the
// subsystems that produce them give them their full fields. Records without
// fields here are still distinct types, so no operation takes the wrong one.

#include "data/model/models.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <boost/json/object.hpp>

#include <optional>

// ---- Bridge accounts and the web API -------------------------------------

// The Matrix client's profile of a user.
struct UserProfile {
    std::optional<QString> displayName;
    std::optional<QString> avatar;  // an mxc address
    QString userId;
    QString about;  // empty when none

    bool operator==(const UserProfile&) const = default;
};

// ---- Telegram bridge -------------------------------------------------------

// One step of the Telegram sign-in: its kind and the input field it asks for.
struct TelegramStep {
    QString kind;
    QString field;

    bool operator==(const TelegramStep&) const = default;
};

enum class TelegramChatKind { user, bot, group, supergroup, channel, forum };

struct TelegramChatInfo {
    TelegramChatKind kind = TelegramChatKind::group;
    std::optional<int> memberCount;
    std::optional<int> onlineCount;

    bool operator==(const TelegramChatInfo&) const = default;
};

// What the bridge started for a folder pull: the number of chats on their way (0: none).
struct TelegramFolderPull {
    int started = 0;
    bool operator==(const TelegramFolderPull&) const = default;
};
struct TelegramStickerSets {
    bool operator==(const TelegramStickerSets&) const = default;
};
struct TelegramExport {
    bool operator==(const TelegramExport&) const = default;
};
struct TelegramMissed {
    bool operator==(const TelegramMissed&) const = default;
};
struct TelegramPeerRef {
    bool operator==(const TelegramPeerRef&) const = default;
};
struct TelegramCreated {
    bool operator==(const TelegramCreated&) const = default;
};
struct TelegramLinkInfo {
    bool operator==(const TelegramLinkInfo&) const = default;
};
struct TelegramJoin {
    bool operator==(const TelegramJoin&) const = default;
};
struct TelegramVoters {
    bool operator==(const TelegramVoters&) const = default;
};
struct TelegramMembers {
    bool operator==(const TelegramMembers&) const = default;
};
struct TelegramMemberFilter {
    bool operator==(const TelegramMemberFilter&) const = default;
};
struct TelegramMemberProfile {
    bool operator==(const TelegramMemberProfile&) const = default;
};
struct TelegramNewChat {
    bool operator==(const TelegramNewChat&) const = default;
};
// A sponsored message the Telegram bridge puts into a channel.
struct TelegramSponsored {
    QString id;  // its event id
    QString title;
    QString content;  // plain text
    QString url;      // http or https, with a host
    QString buttonText;
    std::optional<QString> sponsorInfo;
    std::optional<QString> additionalInfo;
    bool recommended = false;
    std::optional<QString> photo;  // a content address
    std::optional<int> color;      // an index into the name colours
    bool canReport = false;

    bool operator==(const TelegramSponsored&) const = default;
};
// The answer of one step of reporting a sponsored message.
struct SponsoredReport {
    bool done = false;    // accepted
    bool hidden = false;  // refused: the message can no longer be reported
    std::optional<QString> title;
    QList<std::pair<QString, QString>> options;  // id and text

    bool operator==(const SponsoredReport&) const = default;
};
struct PollResults {
    bool operator==(const PollResults&) const = default;
};
struct PostCounters {
    bool operator==(const PostCounters&) const = default;
};

// Bots and inline bots.
struct ChatBot {
    bool operator==(const ChatBot&) const = default;
};
struct BotCallbackAnswer {
    bool operator==(const BotCallbackAnswer&) const = default;
};
struct NewPoll {
    bool operator==(const NewPoll&) const = default;
};
struct TelegramButton {
    bool operator==(const TelegramButton&) const = default;
};
struct TelegramBotStart {
    bool operator==(const TelegramBotStart&) const = default;
};
struct BotUrlAuth {
    bool operator==(const BotUrlAuth&) const = default;
};
struct InlineResults {
    bool operator==(const InlineResults&) const = default;
};

// Channel-post comments.
struct CommentUpload {
    bool operator==(const CommentUpload&) const = default;
};
struct CommentsPage {
    bool operator==(const CommentsPage&) const = default;
};
struct TelegramComment {
    bool operator==(const TelegramComment&) const = default;
};

// Stories.
// One peer with its stories, kept as the bridge wrote it until the stories screens read it.
struct TelegramStoryPeer {
    boost::json::object json;

    bool operator==(const TelegramStoryPeer&) const = default;
};
struct TelegramStories {
    QList<TelegramStoryPeer> peers;

    bool operator==(const TelegramStories&) const = default;
};
struct StoryDraft {
    bool operator==(const StoryDraft&) const = default;
};
struct StoryViewsPage {
    bool operator==(const StoryViewsPage&) const = default;
};
struct StoryCanSend {
    bool operator==(const StoryCanSend&) const = default;
};
struct StoryPrivacy {
    bool operator==(const StoryPrivacy&) const = default;
};
struct StoryPerson {
    bool operator==(const StoryPerson&) const = default;
};

// Telegram calls.
struct TelegramCallRing {
    bool operator==(const TelegramCallRing&) const = default;
};
struct TelegramCallPeer {
    bool operator==(const TelegramCallPeer&) const = default;
};

// ---- Administration --------------------------------------------------------

struct AdminSummary {
    bool operator==(const AdminSummary&) const = default;
};
struct AdminPeoplePage {
    bool operator==(const AdminPeoplePage&) const = default;
};
struct AdminPerson {
    bool operator==(const AdminPerson&) const = default;
};
struct AdminAction {
    bool operator==(const AdminAction&) const = default;
};
struct AdminJournal {
    bool operator==(const AdminJournal&) const = default;
};
struct AdminLogPage {
    bool operator==(const AdminLogPage&) const = default;
};
struct AdminServiceAccount {
    bool operator==(const AdminServiceAccount&) const = default;
};
struct AdminSort {
    bool operator==(const AdminSort&) const = default;
};

// ---- Results of the service whose topics come with later work ---------------

// Figures of what the chat service holds in memory, for the memory report.
struct ServiceMemory {
    int rooms = 0;    // rooms the Matrix client knows
    int whole = 0;    // of those, rooms whose state is loaded whole
    int members = 0;  // member state events held, over all rooms
    int open = 0;     // open timelines

    bool operator==(const ServiceMemory&) const = default;
};

// The commands of the agent chat, with the words "new", "tariff" and "stop".
enum class AgentCommand { newDialog, tariff, stop };

enum class EmojiGroupKind { normal, greeting };

struct EmojiGroup {
    QString iconId;
    std::optional<QString> icon;
    QStringList emoticons;
    QString title;
    EmojiGroupKind kind = EmojiGroupKind::normal;

    bool operator==(const EmojiGroup&) const = default;
};

// One page of messages found in one chat; `count` only for a text search without a sender.
struct FoundMessages {
    QList<ChatMessage> messages;
    std::optional<int> count;
    std::optional<QString> next;
};

struct FoundInChat {
    QString chatId;
    ChatMessage message;
};

// One page of messages found across all chats.
struct FoundInChats {
    QList<FoundInChat> entries;
    std::optional<QString> next;
};
