#pragma once

// The rules of the chat list screen, free of widgets: the build pass that turns the chats,
// the folders document and the screen's own fields into the tabs, the current place, the
// chats of the current tab and its archive row; and the rules the screen asks of it (the
// pending pin order, the back request, stepping through the chats, tab swiping).

#include "data/model/folder_tabs.h"
#include "data/stores/app_settings.h"
#include "data/strings/ui_language.h"
#include "features/chat_list/chat_list_place.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The chat list as the provider has it: the list only while it is data.
enum class ChatsState { loading, data, error };

struct ChatListInputs {
    ChatsState state = ChatsState::loading;
    // Shared so that an unchanged list is known by identity; null counts as no chats.
    std::shared_ptr<const QList<ChatSummary>> chats;
    std::shared_ptr<const ChatFolders> folders;
    QString tab = QStringLiteral("all");
    std::optional<QStringList> tabOrder;  // pending folder order while the strip is reordered
    std::optional<QStringList> pinOrder;  // pinned ids just dragged, while their write runs
    QSet<QString> leavingIds;             // rows swiped away to be archived or unarchived
    QStringList selectedIds;
    bool searchOpen = false;
    bool archiveHidden = false;
    bool archiveRevealed = false;
    bool desktop = true;
    bool sideFolders = false;
    UiLanguage language = UiLanguage::english;

    // Everything but the two shared documents.
    bool sameFieldsAs(const ChatListInputs& other) const;
};

// The chats of one tab as positions in the shared chat list, so that a pass over thousands
// of chats copies none of them: the pinned ones in pin order, then the others newest first.
struct ShownChats {
    std::shared_ptr<const QList<ChatSummary>> source;
    QList<int> pinned;
    QList<int> others;

    int length() const { return int(pinned.size() + others.size()); }
    bool isEmpty() const { return length() == 0; }
    // Row i of the pinned chats followed by the others.
    const ChatSummary& row(int i) const;
    const ChatSummary& pinnedAt(int i) const { return (*source)[pinned[i]]; }
    const ChatSummary& otherAt(int i) const { return (*source)[others[i]]; }
    QList<ChatSummary> pinnedChats() const;
    QList<ChatSummary> otherChats() const;
    QList<ChatSummary> all() const;
    QStringList pinnedIds() const;
    // The same chats as the data record, for the rules that take one.
    TabChats toTabChats() const { return {pinnedChats(), otherChats()}; }
};

struct ChatListScreenPass {
    ChatListInputs inputs;  // what it was built from
    QString tab;            // "all" when the current folder is gone
    std::optional<ChatFolder> folder;
    QList<FolderTab> tabs;
    QStringList tabIds;
    ChatListPlace place;
    bool tabStrip = false;  // at least 2 tabs
    bool folderBarShown = false;
    ShownChats shownChats;  // pending pin order applied, leaving rows removed
    ShownChats archiveChats;
    bool archiveExists = false;
    bool archiveRowShown = false;
    // For the screen to apply after the frame: leaving ids whose chats left the tab, and
    // selected ids whose chats are gone.
    QSet<QString> leavingIds;
    QStringList goneSelected;
};

namespace chat_list {

// One pass. With `previous` built from the same shared documents and equal fields, the
// previous pass is handed back as is.
ChatListScreenPass build(const ChatListInputs& in, const ChatListScreenPass* previous = nullptr);

// The chats of a tab in the order of chat_folders::mainTab and folderTab (All when no
// folder), before the leaving rows and the pin order.
ShownChats tabChats(const std::shared_ptr<const QList<ChatSummary>>& chats, const ChatFolders& folders,
                    const std::optional<ChatFolder>& folder);
// The archived chats of the tab in the order of chat_folders::archiveTab.
ShownChats archiveChats(const std::shared_ptr<const QList<ChatSummary>>& chats, const std::optional<ChatFolder>& folder,
                        bool all = false);

// The pinned part in the pending order, when it still names exactly the pinned chats.
ShownChats withPinOrder(const ShownChats& tab, const std::optional<QStringList>& pinOrder);

// The tab without the leaving rows; `leaving` loses the ids no longer in the tab.
ShownChats withoutLeaving(const ShownChats& tab, QSet<QString>& leaving);

// What a back request does, the first that applies.
enum class BackStep { pop, endSelection, endTabOrder, endTelegramOrder, closeSearch, slideToAll };
struct BackInputs {
    bool homePageActive = true;
    bool selecting = false;
    bool tabOrder = false;
    bool telegramOrder = false;
    bool searchOpen = false;
    QString tab = QStringLiteral("all");
};
BackStep backStep(const BackInputs& in);

// The row to open one step after (1) or before (-1) the open chat: the first row when none
// of them is open; none past either end.
std::optional<ChatSummary> stepTarget(const ShownChats& shown, const std::optional<QString>& openChatId, int delta);

// Whether a horizontal drag moves between tabs.
struct SwipeInputs {
    bool searchOpen = false;
    bool selecting = false;
    bool tabOrder = false;
    bool telegramOrder = false;
    int tabCount = 1;
    bool archivePlace = false;
    ChatSwipe chatSwipe = ChatSwipe::archive;
    QString tab = QStringLiteral("all");
};
bool tabSwipingAllowed(const SwipeInputs& in);

}  // namespace chat_list
