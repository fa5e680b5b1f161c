#pragma once

// Which chats each place of the chat list shows (the main tab, folder tabs, the archive,
// the main list cut into sections), in what order, what the badges count, and the rules
// for pins inside folders and on the main list. Pure functions over the chat list and
// the folders document of the moment.

#include "data/model/chat_folders.h"
#include "data/model/models.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The chats of one place, in display order.
struct TabChats {
    QList<ChatSummary> pinned;
    QList<ChatSummary> others;

    QList<ChatSummary> all() const { return pinned + others; }
    int length() const { return int(pinned.size() + others.size()); }
    bool isEmpty() const { return length() == 0; }
};

// One section of the main list divided by network and account.
struct MainSection {
    QString id;  // a network name, or a per-account folder id
    ChatNetwork network = ChatNetwork::ravlen;
    QString title;
    QList<ChatSummary> chats;   // the pinned chats first
    QList<ChatSummary> pinned;  // the head of chats

    QList<ChatSummary> others() const { return chats.mid(pinned.size()); }
    int unread() const;  // muted ones included
    bool hasMention() const;
    bool unreadOnlyMuted() const;
};

using ChatKind = std::function<FolderChatType(const ChatSummary&)>;

// A folder compiled once for matching many chats.
struct FolderRule {
    ChatFolder folder;
    std::optional<ChatNetwork> network;
    QSet<QString> included;
    QSet<QString> excluded;
    ChatKind kind;

    static FolderRule of(const ChatFolder& folder, ChatKind kind = {});
    bool includes(const ChatSummary& chat, bool archive = false) const;
};

namespace chat_folders {

inline constexpr int maxShownPins = 100;

// Unread: an unread count of at least 1, or marked unread.
bool isUnread(const ChatSummary& chat);

TabChats mainTab(const QList<ChatSummary>& chats, const ChatFolders& folders);
bool onMainList(const ChatSummary& chat, const ChatFolders& folders);
bool pinnedOnMain(const ChatSummary& chat);
TabChats folderTab(const QList<ChatSummary>& chats, const ChatFolder& folder, ChatKind kind = {});
TabChats archiveTab(const QList<ChatSummary>& chats, bool all = false,
                    const std::optional<ChatFolder>& folder = std::nullopt);
QList<MainSection> mainSections(const TabChats& tab, const ChatFolders& folders);
QStringList mainSectionOrder(const QStringList& ids, const QStringList& storedOrder);
bool folderIncludes(const ChatFolder& folder, const ChatSummary& chat);
FolderChatType kindOf(const ChatSummary& chat);
bool mainPickable(const ChatSummary& chat, const ChatFolders& folders);
bool isAgentFolder(const std::optional<ChatFolder>& folder);
QStringList inKeptOrder(const QStringList& ids, const std::optional<QStringList>& keptOrder);
// The label of a network's section: "Nolm", "Telegram", "WhatsApp", "Instagram".
QString networkLabel(ChatNetwork network);

int unreadForBar(const QList<ChatSummary>& chats);
int unreadOnMain(const QList<ChatSummary>& chats, const ChatFolders& folders);
int unreadInFolder(const QList<ChatSummary>& chats, const ChatFolder& folder, ChatKind kind = {});
bool unreadOnlyMuted(const QList<ChatSummary>& chats, const ChatFolder& folder, ChatKind kind = {});

// Pins inside a folder (the folder's `pinned`, top first; at most 100).
bool canPin(const ChatFolder& folder, const QString& chatId);
ChatFolder pin(const ChatFolder& folder, const QString& chatId);
ChatFolder unpin(const ChatFolder& folder, const QString& chatId);
ChatFolder withPinnedOrder(const ChatFolder& folder, const QStringList& chatIds);

// Pin orders of the main list, kept per chat on the server, smaller first.
QMap<QString, double> pinOrdersFor(const QStringList& wanted, const QMap<QString, double>& current);
std::optional<double> topPinOrder(const QList<double>& orders);

// Ordering. A comparison gets two chats and their input positions; true when the first comes first.
using ChatOrder = std::function<bool(const ChatSummary&, int, const ChatSummary&, int)>;
bool byDate(const ChatSummary& a, int aAt, const ChatSummary& b, int bAt);
bool byPinOrder(const ChatSummary& a, int aAt, const ChatSummary& b, int bAt);
QList<ChatSummary> sorted(const QList<ChatSummary>& chats, const ChatOrder& order);
TabChats withOwnPins(const QList<ChatSummary>& chats, const std::function<bool(const ChatSummary&)>& pinnedTest = {});

}  // namespace chat_folders
