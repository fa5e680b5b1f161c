#pragma once

// The multi-selection of chats shared by the chat list and the archive: the chosen ids in
// the order the user chose them, the rows swiped away while their archiving runs, the row
// under the mouse; and the rules of the selection bar and of a row's swipe. No widgets.

#include "data/model/chat_folders.h"
#include "data/stores/app_settings.h"
#include "features/chat_list/chat_list_pass.h"
#include "features/chat_list/chat_list_place.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <optional>

class ChatSelection {
public:
    const QStringList& selectedIds() const { return selected_; }
    bool selecting() const { return !selected_.isEmpty(); }
    bool isSelected(const QString& id) const { return selected_.contains(id); }
    // Removes the chat when chosen, else appends it.
    void toggle(const QString& id);
    // False when nothing was chosen (nothing to redraw).
    bool end();
    void drop(const QStringList& ids);
    // The chosen chats found in `chats`, in the order of choosing.
    QList<ChatSummary> chosenOf(const QList<ChatSummary>& chats) const;

    QSet<QString> leavingIds;
    std::optional<QString> hoveredChat;  // written by the rows, read by the desktop keys

private:
    QStringList selected_;
};

namespace chat_selection {

// Not the own or a bridged saved-messages chat, not the service chat.
bool canArchive(const ChatSummary& chat);
// Not a forum topic.
bool canMarkUnread(const ChatSummary& chat);
bool canDelete(const ChatSummary& chat);
bool canClearHistory(const ChatSummary& chat);

// What the bar works out once for the chosen chats.
struct Facts {
    int count = 0;
    bool anyMuted = false;
    bool archived = false;
    bool archivable = false;
    bool allPinned = false;
    bool allDeletable = false;
    bool anyUnread = false;
    bool markable = false;
    bool allClearable = false;
    bool addable = false;
    bool removable = false;
    bool pickable = false;
    bool allOnMain = false;

    bool operator==(const Facts&) const = default;
};
Facts factsOf(const QList<ChatSummary>& chosen, const ChatListPlace& place, int tabLength, const ChatFolders& folders);

// The buttons of the bar and the items of its More menu, in their order.
enum class Action {
    pin,
    unpin,
    mute,
    unmute,
    archive,
    unarchive,
    del,
    addToFolder,
    removeFromFolder,
    showOnMain,
    removeFromMain,
    read,
    unread,
    clear
};
QList<Action> barButtons(const Facts& facts, bool tabStrip);
QList<Action> moreItems(const Facts& facts, bool tabStrip);

// The swipe a row offers.
enum class RowSwipe { none, archive, unarchive, pin, unpin, read, unread, mute, unmute, del };
RowSwipe rowSwipe(ChatSwipe setting, const ChatListPlace& place, const ChatSummary& chat);

}  // namespace chat_selection
