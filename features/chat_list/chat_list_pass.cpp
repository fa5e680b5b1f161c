/*
 * Builds the chat list screen's pass from its inputs and answers the screen's smaller rules. Chats
 * are not copied during the build: each tab's chats are positions into one shared list, filtered
 * by the main list, a network folder or a user folder, then split into pins and the rest and
 * sorted. build chains tabChats, withoutLeaving and withPinOrder in that order, then works out the
 * tab strip and the archive row. It hands back the previous pass untouched when the two shared
 * documents are the same objects and every other field is equal.
 */
#include "features/chat_list/chat_list_pass.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString allTab = u"all"_s;

}  // namespace

// Leaves out chats and folders, which build compares by pointer, so a freshly made list with equal
// content still counts as changed.
bool ChatListInputs::sameFieldsAs(const ChatListInputs& o) const {
    return state == o.state && tab == o.tab && tabOrder == o.tabOrder && pinOrder == o.pinOrder &&
           leavingIds == o.leavingIds && selectedIds == o.selectedIds && searchOpen == o.searchOpen &&
           archiveHidden == o.archiveHidden && archiveRevealed == o.archiveRevealed && desktop == o.desktop &&
           sideFolders == o.sideFolders && language == o.language;
}

const ChatSummary& ShownChats::row(int i) const {
    // Pinned rows come first: with 3 pinned, row(4) is otherAt(1).
    return i < pinned.size() ? pinnedAt(i) : otherAt(i - int(pinned.size()));
}

QList<ChatSummary> ShownChats::pinnedChats() const {
    QList<ChatSummary> out;
    out.reserve(pinned.size());
    for (int at : pinned) out << (*source)[at];
    return out;
}

QList<ChatSummary> ShownChats::otherChats() const {
    QList<ChatSummary> out;
    out.reserve(others.size());
    for (int at : others) out << (*source)[at];
    return out;
}

QList<ChatSummary> ShownChats::all() const {
    return pinnedChats() + otherChats();
}

QStringList ShownChats::pinnedIds() const {
    QStringList ids;
    for (int at : pinned) ids << (*source)[at].id;
    return ids;
}

namespace {

bool isTopic(const ChatSummary& chat) {
    return chat.forumId.has_value();
}

// The smallest qint64, so under the newest-first order a chat without a date sorts after every
// dated one.
constexpr qint64 noDate = std::numeric_limits<qint64>::min();

// The sort date once per chat as a number: the comparisons of a sort then cost nothing.
qint64 dateKey(const ChatSummary& chat) {
    const auto date = chat.sortDate();
    return date ? date->toMSecsSinceEpoch() : noDate;
}

struct Keyed {
    qint64 date;
    int seq;  // the position among the sorted ones, for ties
    int at;   // the position in the source
};

// Newest first; without a date last; ties by sequence (chat_folders::byDate).
void sortByDate(std::vector<Keyed>& items) {
    // std::sort is not stable, so seq keeps the input order among equal dates.
    std::sort(items.begin(), items.end(), [](const Keyed& a, const Keyed& b) {
        if (a.date != b.date) return a.date > b.date;
        return a.seq < b.seq;
    });
}

QList<int> byDate(const QList<ChatSummary>& chats, const QList<int>& positions) {
    std::vector<Keyed> items;
    items.reserve(positions.size());
    // seq is the index within positions, not the position in the source.
    for (int i = 0; i < positions.size(); ++i) items.push_back({dateKey(chats[positions[i]]), i, positions[i]});
    sortByDate(items);
    QList<int> out;
    out.reserve(positions.size());
    for (const auto& k : items) out << k.at;
    return out;
}

// chat_folders::withOwnPins over positions: pins by pin order (first 100), the rest by date.
ShownChats withOwnPins(const std::shared_ptr<const QList<ChatSummary>>& source, const QList<int>& positions,
                       bool (*pinned)(const ChatSummary&)) {
    const QList<ChatSummary>& chats = *source;
    QList<int> pins, rest;
    // Splits the positions by the pin predicate, keeping their order.
    for (int at : positions) (pinned(chats[at]) ? pins : rest) << at;
    struct Pin {
        bool hasOrder;
        double order;
        qint64 date;
        int seq;
        int at;
    };
    std::vector<Pin> keyed;
    keyed.reserve(pins.size());
    for (int i = 0; i < pins.size(); ++i) {
        const auto& c = chats[pins[i]];
        keyed.push_back({c.pinOrder.has_value(), c.pinOrder.value_or(0), dateKey(c), i, pins[i]});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Pin& a, const Pin& b) {
        // Pins with an order come before those without, lower order first, then newest date, then
        // input order; orders 2 and 1 plus one pin without an order give the order-1 pin, the
        // order-2 pin, then the unordered one.
        if (a.hasOrder != b.hasOrder) return a.hasOrder;
        if (a.hasOrder && a.order != b.order) return a.order < b.order;
        if (a.date != b.date) return a.date > b.date;
        return a.seq < b.seq;
    });
    ShownChats tab;
    tab.source = source;
    QList<int> later;
    // Pins past chat_folders::maxShownPins lose their pin place and are sorted by date together
    // with the unpinned chats.
    for (int i = 0; i < int(keyed.size()); ++i) (i < chat_folders::maxShownPins ? tab.pinned : later) << keyed[i].at;
    tab.others = byDate(chats, later + rest);
    return tab;
}

bool ownPin(const ChatSummary& c) {
    return c.isPinned;
}

}  // namespace

namespace chat_list {

ShownChats tabChats(const std::shared_ptr<const QList<ChatSummary>>& source, const ChatFolders& folders,
                    const std::optional<ChatFolder>& folder) {
    const QList<ChatSummary>& chats = *source;
    QList<int> shown;
    shown.reserve(chats.size());
    if (!folder) {
        for (int i = 0; i < chats.size(); ++i)
            if (!isTopic(chats[i]) && chat_folders::onMainList(chats[i], folders)) shown << i;
        return withOwnPins(source, shown, chat_folders::pinnedOnMain);
    }
    const FolderRule rule = FolderRule::of(*folder);
    for (int i = 0; i < chats.size(); ++i)
        if (!isTopic(chats[i]) && rule.includes(chats[i])) shown << i;
    // A network folder uses the chats' own pin flag, as the archive does.
    if (rule.network) return withOwnPins(source, shown, ownPin);

    // A user folder's pins are its own list, in its order.
    QHash<QString, int> indexOf;
    // Maps each chat id to its index in shown; if an id repeats, the last one wins.
    for (int i = 0; i < shown.size(); ++i) indexOf.insert(chats[shown[i]].id, i);
    ShownChats tab;
    tab.source = source;
    QSet<int> taken;
    // Walks the folder's pin list in its order, at most maxShownPins ids; ids not in the tab or
    // met twice are skipped.
    for (const QString& id : folder->pinned.mid(0, chat_folders::maxShownPins)) {
        const auto it = indexOf.constFind(id);
        if (it == indexOf.constEnd() || taken.contains(*it)) continue;
        taken.insert(*it);
        tab.pinned << shown[*it];
    }
    QList<int> rest;
    for (int i = 0; i < shown.size(); ++i)
        if (!taken.contains(i)) rest << shown[i];
    // Everything not taken as a pin, sorted newest first.
    tab.others = byDate(chats, rest);
    return tab;
}

ShownChats archiveChats(const std::shared_ptr<const QList<ChatSummary>>& source,
                        const std::optional<ChatFolder>& folder, bool all) {
    ShownChats none;
    none.source = source;
    // Without all, a folder that does not exclude archived chats has no archive: an empty result
    // that still has its source.
    if (!all && folder && !folder->exclude.contains(FolderExclusion::archived)) return none;
    std::optional<FolderRule> rule;
    if (folder) rule = FolderRule::of(*folder);
    const QList<ChatSummary>& chats = *source;
    QList<int> shown;
    for (int i = 0; i < chats.size(); ++i) {
        const auto& c = chats[i];
        // Only low-priority chats count as archived here; topics are left out as in the tabs.
        if (isTopic(c) || !c.isLowPriority) continue;
        // With all, every archived chat is taken; with a folder its rule decides; without one,
        // only chats of the ravlen network.
        if (all || (rule ? rule->includes(c, true) : c.network == ChatNetwork::ravlen)) shown << i;
    }
    return withOwnPins(source, shown, ownPin);
}

ShownChats withPinOrder(const ShownChats& tab, const std::optional<QStringList>& pinOrder) {
    if (!pinOrder) return tab;
    QHash<QString, int> byId;
    for (int at : tab.pinned) byId.insert((*tab.source)[at].id, at);
    // The order must name exactly the pinned chats: a different count or any unknown id returns
    // the tab unchanged, so pinned a,b with order [b,a] gives b,a, while [a] or [a,c] keeps a,b.
    if (byId.size() != pinOrder->size()) return tab;
    ShownChats out;
    out.source = tab.source;
    out.others = tab.others;
    for (const auto& id : *pinOrder) {
        const auto found = byId.constFind(id);
        if (found == byId.cend()) return tab;
        out.pinned << *found;
    }
    return out;
}

ShownChats withoutLeaving(const ShownChats& tab, QSet<QString>& leaving) {
    if (leaving.isEmpty()) return tab;
    const QList<ChatSummary>& chats = *tab.source;
    QSet<QString> present;
    for (const auto* part : {&tab.pinned, &tab.others})
        for (int at : *part)
            if (leaving.contains(chats[at].id)) present.insert(chats[at].id);
    // leaving is narrowed to the ids still in the tab, and the pass hands that set to the screen.
    leaving = present;
    // If none of the leaving chats are in the tab, nothing is filtered.
    if (leaving.isEmpty()) return tab;
    ShownChats out;
    out.source = tab.source;
    for (int at : tab.pinned)
        if (!leaving.contains(chats[at].id)) out.pinned << at;
    for (int at : tab.others)
        if (!leaving.contains(chats[at].id)) out.others << at;
    return out;
}

// The unread counter of a folder tab and whether only muted chats count, in one walk over
// the unread chats.
FolderTab folderTabOf(const QList<ChatSummary>& chats, const ChatFolder& folder, bool russian) {
    const FolderRule rule = FolderRule::of(folder);
    FolderTab tab{folder.id, folder_text::folderName(russian, folder), 0, false};
    bool allMuted = true;
    for (const auto& c : chats) {
        if (!chat_folders::isUnread(c) || isTopic(c) || !rule.includes(c)) continue;
        ++tab.unread;
        allMuted = allMuted && c.isMuted;
    }
    // allMuted starts true, so without the count check a folder with no unread chats would be
    // reported as muted.
    tab.unreadMuted = tab.unread > 0 && allMuted;
    return tab;
}

ChatListScreenPass build(const ChatListInputs& in, const ChatListScreenPass* previous) {
    // shared_ptr equality compares the pointers, so this holds only for the very same documents.
    if (previous && previous->inputs.chats == in.chats && previous->inputs.folders == in.folders &&
        previous->inputs.sameFieldsAs(in))
        return *previous;

    // Static, so every pass without data shares one empty list object.
    static const auto noChats = std::make_shared<const QList<ChatSummary>>();
    static const ChatFolders noFolders;
    // Loading, an error or a null list all count as no chats.
    const auto source = in.state == ChatsState::data && in.chats ? in.chats : noChats;
    const QList<ChatSummary>& chats = *source;
    const ChatFolders& document = in.folders ? *in.folders : noFolders;
    const bool russian = in.language == UiLanguage::russian;

    ChatListScreenPass pass;
    pass.inputs = in;

    // The strip shows a pending folder order while it is being reordered.
    const QList<ChatFolder> folders = in.tabOrder ? document.reordered(*in.tabOrder).folders : document.folders;

    // A folder deleted or hidden elsewhere: back to All at once.
    pass.tab = in.tab;
    // A tab id missing from the document falls back to All, and a folder is looked up only for the
    // other tabs.
    if (pass.tab != allTab && !document.folder(pass.tab)) pass.tab = allTab;
    if (pass.tab != allTab) pass.folder = document.folder(pass.tab);

    // The All tab leads the strip, its counter coming from the unread chats of the main list.
    pass.tabs << FolderTab{allTab, russian ? u"Все"_s : u"All"_s, chat_folders::unreadOnMain(chats, document), false};
    for (const auto& f : folders) pass.tabs << folderTabOf(chats, f, russian);
    for (const auto& t : pass.tabs) pass.tabIds << t.id;

    if (pass.folder) {
        // A folder tab is its own place; on All the place carries the document only when the main
        // list is divided by network.
        pass.place.folder = pass.folder;
    } else if (document.divideMainByNetwork) {
        pass.place.sections = document;
    }

    // With only the All tab there is no strip, and then no side folder bar either.
    pass.tabStrip = pass.tabs.size() >= 2;
    pass.folderBarShown = in.desktop && in.sideFolders && pass.tabStrip;

    pass.leavingIds = in.leavingIds;
    // The leaving rows go before the pin order is checked, so a pending order must name the pinned
    // chats that remain.
    pass.shownChats =
        withPinOrder(withoutLeaving(tabChats(source, document, pass.folder), pass.leavingIds), in.pinOrder);

    // Selected ids whose chats are no longer in the list are collected for the screen to drop.
    if (!in.selectedIds.isEmpty()) {
        QSet<QString> ids;
        ids.reserve(chats.size());
        for (const auto& c : chats) ids.insert(c.id);
        for (const auto& id : in.selectedIds)
            if (!ids.contains(id)) pass.goneSelected << id;
    }

    // The archive follows the current folder, with all left false.
    pass.archiveChats = archiveChats(source, pass.folder);
    pass.archiveExists = !pass.archiveChats.isEmpty();
    // The row shows when an archive exists and search is closed, unless it is hidden and not
    // revealed.
    pass.archiveRowShown = pass.archiveExists && !in.searchOpen && (!in.archiveHidden || in.archiveRevealed);
    return pass;
}

BackStep backStep(const BackInputs& in) {
    // The checks run in order and the first that applies wins; off the home page, back pops.
    if (!in.homePageActive) return BackStep::pop;
    if (in.selecting) return BackStep::endSelection;
    if (in.tabOrder) return BackStep::endTabOrder;
    if (in.telegramOrder) return BackStep::endTelegramOrder;
    if (in.searchOpen) return BackStep::closeSearch;
    if (in.tab != allTab) return BackStep::slideToAll;
    return BackStep::pop;
}

std::optional<ChatSummary> stepTarget(const ShownChats& shown, const std::optional<QString>& openChatId, int delta) {
    const int count = shown.length();
    if (count == 0) return std::nullopt;
    int at = -1;
    if (openChatId)
        for (int i = 0; i < count; ++i)
            if (shown.row(i).id == *openChatId) {
                at = i;
                break;
            }
    // With no open chat, or one not in the list, the first row is the target whatever the delta;
    // from the last of 5 rows, delta 1 gives 5 and so none.
    const int target = at < 0 ? 0 : at + delta;
    if (target < 0 || target >= count) return std::nullopt;
    return shown.row(target);
}

bool tabSwipingAllowed(const SwipeInputs& in) {
    // Any open mode, fewer than two tabs or the archive place blocks tab swiping.
    if (in.searchOpen || in.selecting || in.tabOrder || in.telegramOrder || in.tabCount < 2 || in.archivePlace)
        return false;
    if (in.chatSwipe == ChatSwipe::folders) return true;
    // With the archive swipe setting, tab swiping works only off the All tab.
    return in.chatSwipe == ChatSwipe::archive && in.tab != allTab;
}

}  // namespace chat_list
