/*
 * Implements the chat selection and the rules for what the selection bar and a row's swipe offer.
 * ChatSelection keeps the chosen ids in the order they were chosen, and chosenOf maps them back to
 * summaries. factsOf reduces the chosen chats to flags in one pass. barButtons and moreItems turn
 * those flags into ordered actions, swapping where pin and archive go depending on whether the tab
 * strip is shown.
 */
#include "features/chat_list/chat_selection.h"

#include <algorithm>

void ChatSelection::toggle(const QString& id) {
    // removeOne reports whether the id was there, so toggling twice restores the selection.
    if (!selected_.removeOne(id)) selected_ << id;
}

bool ChatSelection::end() {
    // When nothing was chosen it returns false and leaves the list unchanged.
    if (selected_.isEmpty()) return false;
    selected_.clear();
    return true;
}

void ChatSelection::drop(const QStringList& ids) {
    // removeAll also removes repeated entries of the same id.
    for (const auto& id : ids) selected_.removeAll(id);
}

QList<ChatSummary> ChatSelection::chosenOf(const QList<ChatSummary>& chats) const {
    QHash<QString, int> at;
    for (int i = 0; i < chats.size(); ++i) at.insert(chats[i].id, i);
    QList<ChatSummary> out;
    for (const auto& id : selected_)
        if (const auto it = at.constFind(id); it != at.cend()) out << chats[*it];
    return out;
}

namespace chat_selection {

bool canArchive(const ChatSummary& chat) {
    return !chat.isSaved && !chat.isTelegramSaved && !chat.isOfficial();
}

bool canMarkUnread(const ChatSummary& chat) {
    return !chat.forumId;
}

bool canDelete(const ChatSummary& chat) {
    return !chat.isSaved && !chat.isTelegramSaved;
}

bool canClearHistory(const ChatSummary& chat) {
    return !chat.isForum && !chat.forumId;
}

Facts factsOf(const QList<ChatSummary>& chosen, const ChatListPlace& place, int tabLength, const ChatFolders& folders) {
    const auto any = [&](auto test) { return std::any_of(chosen.begin(), chosen.end(), test); };
    // `every` is false for an empty choice, unlike a bare std::all_of; `any` is false for an empty
    // choice as well.
    const auto every = [&](auto test) { return !chosen.isEmpty() && std::all_of(chosen.begin(), chosen.end(), test); };
    Facts f;
    f.count = int(chosen.size());
    f.anyMuted = any([](const ChatSummary& c) { return c.isMuted; });
    // Counts as archived when the place is the archive or when any chosen chat is low priority.
    f.archived = place.archive || any([](const ChatSummary& c) { return c.isLowPriority; });
    f.archivable = f.archived || any(canArchive);
    f.allPinned = every([&](const ChatSummary& c) { return place.pins(c); });
    f.allDeletable = every(canDelete);
    f.anyUnread = any(chat_folders::isUnread);
    // Marking as unread is offered only when no chosen chat is already unread.
    f.markable = !f.anyUnread && any(canMarkUnread);
    f.allClearable = every(canClearHistory);
    f.addable = !place.folder;
    // Example: choosing all 3 chats of a 3-chat folder tab gives false.
    f.removable = place.folder && f.count < tabLength;
    f.pickable = every([&](const ChatSummary& c) { return chat_folders::mainPickable(c, folders); });
    // allOnMain can be true only when the chats are pickable for main.
    f.allOnMain = f.pickable && every([&](const ChatSummary& c) { return folders.mainChats.contains(c.id); });
    return f;
}

QList<Action> barButtons(const Facts& f, bool tabStrip) {
    QList<Action> out;
    // With a tab strip, archive takes the bar slot and pin moves to More; without one, it is the
    // other way round.
    if (!tabStrip) out << (f.allPinned ? Action::unpin : Action::pin);
    out << (f.anyMuted ? Action::unmute : Action::mute);
    if (tabStrip && f.archivable) out << (f.archived ? Action::unarchive : Action::archive);
    if (f.allDeletable) out << Action::del;
    return out;
}

QList<Action> moreItems(const Facts& f, bool tabStrip) {
    QList<Action> out;
    if (!tabStrip && f.archivable) out << (f.archived ? Action::unarchive : Action::archive);
    if (tabStrip) out << (f.allPinned ? Action::unpin : Action::pin);
    if (f.addable) out << Action::addToFolder;
    if (f.removable) out << Action::removeFromFolder;
    if (f.pickable) out << (f.allOnMain ? Action::removeFromMain : Action::showOnMain);
    if (f.anyUnread) out << Action::read;
    if (f.markable) out << Action::unread;
    if (f.allClearable) out << Action::clear;
    return out;
}

RowSwipe rowSwipe(ChatSwipe setting, const ChatListPlace& place, const ChatSummary& chat) {
    // In the archive every row offers unarchive, whatever the swipe setting.
    if (place.archive) return RowSwipe::unarchive;
    switch (setting) {
    case ChatSwipe::pin: return place.pins(chat) ? RowSwipe::unpin : RowSwipe::pin;
    case ChatSwipe::read:
        if (chat_folders::isUnread(chat)) return RowSwipe::read;
        return canMarkUnread(chat) ? RowSwipe::unread : RowSwipe::none;
    // Archiving by swipe is not offered inside a folder.
    case ChatSwipe::archive: return !place.folder && canArchive(chat) ? RowSwipe::archive : RowSwipe::none;
    case ChatSwipe::mute: return chat.isMuted ? RowSwipe::unmute : RowSwipe::mute;
    case ChatSwipe::delete_: return canDelete(chat) ? RowSwipe::del : RowSwipe::none;
    case ChatSwipe::folders: return RowSwipe::none;
    }
    return RowSwipe::none;
}

}  // namespace chat_selection
