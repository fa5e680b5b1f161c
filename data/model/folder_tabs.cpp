/*
 * Decides which chats each place of the chat list shows and in what order. mainTab, folderTab and
 * archiveTab filter the summaries, drop forum topics and hand the rest to withOwnPins or to a
 * folder's own pin list, and sorted breaks every tie by input position. FolderRule compiles a
 * folder once so includes can test many chats, and the unread counters reuse the same filters.
 * mainSections cuts a tab that is already built into network and per-account sections. The pin
 * helpers keep no state: they return a folder or a set of pin orders, and the caller stores it.
 */
#include "data/model/folder_tabs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The order of the main list's sections; each network's own section comes before its per-account
// sections.
constexpr std::array networksInOrder{ChatNetwork::ravlen, ChatNetwork::telegram, ChatNetwork::whatsapp,
                                     ChatNetwork::instagram};

// Chats with a forum id are topics, and no tab lists them directly.
bool isTopic(const ChatSummary& chat) {
    return chat.forumId.has_value();
}

FolderExclusion exclusionOf(ChatNetwork network) {
    switch (network) {
    case ChatNetwork::ravlen: return FolderExclusion::ravlen;
    case ChatNetwork::telegram: return FolderExclusion::telegram;
    case ChatNetwork::whatsapp: return FolderExclusion::whatsapp;
    case ChatNetwork::instagram: return FolderExclusion::instagram;
    }
    // Reached only for a value outside the enum, since every enumerator returns inside the switch.
    return FolderExclusion::ravlen;
}

FolderChatType chatTypeOf(ChatNetwork network) {
    switch (network) {
    case ChatNetwork::ravlen: return FolderChatType::ravlen;
    case ChatNetwork::telegram: return FolderChatType::telegram;
    case ChatNetwork::whatsapp: return FolderChatType::whatsapp;
    case ChatNetwork::instagram: return FolderChatType::instagram;
    }
    return FolderChatType::ravlen;
}

// The own network has no preset, so its chats never go to a per-account section in mainSections.
std::optional<FolderPreset> presetOf(ChatNetwork network) {
    switch (network) {
    case ChatNetwork::telegram: return FolderPreset::telegram;
    case ChatNetwork::whatsapp: return FolderPreset::whatsapp;
    case ChatNetwork::instagram: return FolderPreset::instagram;
    case ChatNetwork::ravlen: break;
    }
    return std::nullopt;
}

// The own network is always on the main list; other networks follow the folders' flags.
bool showsNetworkOnMain(const ChatFolders& folders, ChatNetwork network) {
    switch (network) {
    case ChatNetwork::telegram: return folders.showTelegramOnMain;
    case ChatNetwork::whatsapp: return folders.showWhatsAppOnMain;
    case ChatNetwork::instagram: return folders.showInstagramOnMain;
    case ChatNetwork::ravlen: return true;
    }
    return false;
}

// An order that is not a number compares false, so it does not break the rise.
bool isRising(const QStringList& ids, const QMap<QString, double>& orders) {
    for (int i = 0; i < ids.size(); ++i) {
        if (!orders.contains(ids[i])) return false;
        if (i > 0 && orders.value(ids[i]) <= orders.value(ids[i - 1])) return false;
    }
    return true;
}

}  // namespace

int MainSection::unread() const {
    return int(std::count_if(chats.begin(), chats.end(), chat_folders::isUnread));
}

bool MainSection::hasMention() const {
    return std::any_of(chats.begin(), chats.end(), [](const ChatSummary& c) { return c.mentionCount > 0; });
}

// False when nothing is unread, so a section with no unread chats does not look like one with only
// muted unread chats.
bool MainSection::unreadOnlyMuted() const {
    bool any = false;
    for (const auto& c : chats) {
        if (!chat_folders::isUnread(c)) continue;
        if (!c.isMuted) return false;
        any = true;
    }
    return any;
}

// Without a kind, chats are classified by kindOf. The sets make each includes lookup cheap over a
// long chat list.
FolderRule FolderRule::of(const ChatFolder& folder, ChatKind kind) {
    FolderRule rule;
    rule.folder = folder;
    rule.network = chat_folders::folderNetwork(folder);
    rule.included = QSet<QString>(folder.chats.begin(), folder.chats.end());
    rule.excluded = QSet<QString>(folder.excludedChats.begin(), folder.excludedChats.end());
    rule.kind = kind ? std::move(kind) : ChatKind(chat_folders::kindOf);
    return rule;
}

// The tests run in a fixed precedence: an explicit exclusion beats everything, the account check
// beats an explicit inclusion, and an explicit inclusion skips the filters. With archive set,
// low-priority chats get past the archived exclusion, which archiveTab needs.
bool FolderRule::includes(const ChatSummary& chat, bool archive) const {
    if (excluded.contains(chat.id)) return false;
    if (folder.account && network) {
        if (chat.network != *network) return false;
        // The chat's receiver must be the folder's account; a chat with no receiver passes only
        // when the folder has a preset.
        if (chat.bridgeReceiver != folder.account && !(!chat.bridgeReceiver && folder.preset())) return false;
    }
    if (included.contains(chat.id)) return true;
    const auto& exclude = folder.exclude;
    if (!archive && chat.isLowPriority && exclude.contains(FolderExclusion::archived)) return false;
    if (chat.isMuted && exclude.contains(FolderExclusion::muted)) return false;
    if (!chat_folders::isUnread(chat) && exclude.contains(FolderExclusion::read)) return false;
    if (exclude.contains(exclusionOf(chat.network))) return false;
    // A chat passes when the folder includes either its kind or its network.
    return folder.include.contains(kind(chat)) || folder.include.contains(chatTypeOf(chat.network));
}

namespace chat_folders {

bool isUnread(const ChatSummary& chat) {
    return chat.unreadCount >= 1 || chat.markedUnread;
}

// Dated chats come before undated ones, newer dates first; equal or missing dates fall back to
// input position, so the order is total.
bool byDate(const ChatSummary& a, int aAt, const ChatSummary& b, int bAt) {
    const auto da = a.sortDate();
    const auto db = b.sortDate();
    if (da && !db) return true;
    if (!da && db) return false;
    if (da && db && *da != *db) return *da > *db;
    return aAt < bAt;
}

// Chats with a pin order come before those without, smaller orders first; any tie falls back to
// byDate.
bool byPinOrder(const ChatSummary& a, int aAt, const ChatSummary& b, int bAt) {
    if (a.pinOrder && !b.pinOrder) return true;
    if (!a.pinOrder && b.pinOrder) return false;
    if (a.pinOrder && b.pinOrder && *a.pinOrder != *b.pinOrder) return *a.pinOrder < *b.pinOrder;
    return byDate(a, aAt, b, bAt);
}

// The indices are sorted rather than the chats, so each comparison can use input positions as the
// final tie-break and equal chats keep their input order.
QList<ChatSummary> sorted(const QList<ChatSummary>& chats, const ChatOrder& order) {
    std::vector<int> at(chats.size());
    std::iota(at.begin(), at.end(), 0);
    std::sort(at.begin(), at.end(), [&](int x, int y) { return order(chats[x], x, chats[y], y); });
    QList<ChatSummary> out;
    out.reserve(chats.size());
    for (int i : at) out << chats[i];
    return out;
}

// Without a test, a chat's own isPinned flag decides. Only the first maxShownPins pins stay
// pinned: with 102 pinned chats, the last 2 by pin order join the others and are sorted by date.
TabChats withOwnPins(const QList<ChatSummary>& chats, const std::function<bool(const ChatSummary&)>& pinnedTest) {
    const auto test = pinnedTest ? pinnedTest : [](const ChatSummary& c) { return c.isPinned; };
    QList<ChatSummary> pins;
    QList<ChatSummary> rest;
    for (const auto& c : chats) (test(c) ? pins : rest) << c;
    pins = sorted(pins, byPinOrder);
    TabChats tab;
    tab.pinned = pins.mid(0, maxShownPins);
    tab.others = sorted(pins.mid(maxShownPins) + rest, byDate);
    return tab;
}

// Only pins of the own network count on the main tab; pins of bridged chats are ignored there.
bool pinnedOnMain(const ChatSummary& chat) {
    return chat.isPinned && chat.network == ChatNetwork::ravlen;
}

// Low-priority (archived) chats never appear; bridged chats appear when their whole network is
// shown or when they were picked into mainChats.
bool onMainList(const ChatSummary& chat, const ChatFolders& folders) {
    if (chat.isLowPriority) return false;
    if (chat.network == ChatNetwork::ravlen) return true;
    if (showsNetworkOnMain(folders, chat.network)) return true;
    return folders.mainChats.contains(chat.id);
}

TabChats mainTab(const QList<ChatSummary>& chats, const ChatFolders& folders) {
    QList<ChatSummary> shown;
    for (const auto& c : chats)
        if (!isTopic(c) && onMainList(c, folders)) shown << c;
    return withOwnPins(shown, pinnedOnMain);
}

// The checks run in order: saved chats count as contacts even when not direct, non-direct chats
// are groups, official or agent direct chats are bots, and any other direct chat is a contact only
// on the own network.
FolderChatType kindOf(const ChatSummary& chat) {
    if (chat.isSaved || chat.isTelegramSaved) return FolderChatType::contacts;
    if (!chat.isDirect) return FolderChatType::groups;
    if (chat.isOfficial() || chat.isAgent()) return FolderChatType::bots;
    if (chat.network == ChatNetwork::ravlen) return FolderChatType::contacts;
    return FolderChatType::nonContacts;
}

bool folderIncludes(const ChatFolder& folder, const ChatSummary& chat) {
    return FolderRule::of(folder).includes(chat);
}

// A folder tied to a network uses the chats' own pins; any other folder takes its pins from its
// own pinned list.
TabChats folderTab(const QList<ChatSummary>& chats, const ChatFolder& folder, ChatKind kind) {
    const FolderRule rule = FolderRule::of(folder, std::move(kind));
    QList<ChatSummary> shown;
    for (const auto& c : chats)
        if (!isTopic(c) && rule.includes(c)) shown << c;
    if (rule.network) return withOwnPins(shown);

    QMap<QString, int> indexOf;
    for (int i = 0; i < shown.size(); ++i) indexOf.insert(shown[i].id, i);
    TabChats tab;
    QSet<int> taken;
    // Only the first maxShownPins ids are read. Ids that are not shown, or that are repeated, are
    // skipped without taking a later id's place.
    for (const QString& id : folder.pinned.mid(0, maxShownPins)) {
        const auto it = indexOf.constFind(id);
        if (it == indexOf.constEnd() || taken.contains(*it)) continue;
        taken.insert(*it);
        tab.pinned << shown[*it];
    }
    QList<ChatSummary> rest;
    for (int i = 0; i < shown.size(); ++i)
        if (!taken.contains(i)) rest << shown[i];
    tab.others = sorted(rest, byDate);
    return tab;
}

TabChats archiveTab(const QList<ChatSummary>& chats, bool all, const std::optional<ChatFolder>& folder) {
    // A folder that does not exclude archived chats already shows them itself, so its archive is
    // empty.
    if (!all && folder && !folder->exclude.contains(FolderExclusion::archived)) return {};
    std::optional<FolderRule> rule;
    if (folder) rule = FolderRule::of(*folder);
    QList<ChatSummary> shown;
    for (const auto& c : chats) {
        if (isTopic(c) || !c.isLowPriority) continue;
        // With all, every low-priority chat is kept. Otherwise the folder's rule decides, with
        // archived chats allowed, and with no folder only chats of the own network are kept.
        const bool keep = all ? true : rule ? rule->includes(c, true) : c.network == ChatNetwork::ravlen;
        if (keep) shown << c;
    }
    return withOwnPins(shown);
}

QString networkLabel(ChatNetwork network) {
    switch (network) {
    case ChatNetwork::ravlen: return u"Nolm"_s;
    case ChatNetwork::telegram: return u"Telegram"_s;
    case ChatNetwork::whatsapp: return u"WhatsApp"_s;
    case ChatNetwork::instagram: return u"Instagram"_s;
    }
    return {};
}

// Each chat goes to its network's group, unless a bridged chat's preset id plus ':' plus its
// receiver matches a per-account folder; then it goes to that folder's group. Each section
// re-splits its chats by their own isPinned flags. Empty groups make no section, and the result is
// put in the stored order.
QList<MainSection> mainSections(const TabChats& tab, const ChatFolders& folders) {
    QList<ChatFolder> accountFolders;
    QSet<QString> accountFolderIds;
    for (const auto& f : folders.folders) {
        if (f.account && accountFolderNetwork(f.id)) {
            accountFolders << f;
            accountFolderIds.insert(f.id);
        }
    }
    QMap<QString, QList<ChatSummary>> groups;
    for (const auto& c : tab.all()) {
        QString group = chat_enums::name(c.network);
        if (const auto preset = presetOf(c.network); preset && c.bridgeReceiver) {
            const QString folderId = presetId(*preset) + u':' + *c.bridgeReceiver;
            if (accountFolderIds.contains(folderId)) group = folderId;
        }
        groups[group] << c;
    }
    auto section = [](const QString& id, ChatNetwork network, const QString& title, const QList<ChatSummary>& chats) {
        const TabChats own = withOwnPins(chats);
        return MainSection{id, network, title, own.all(), own.pinned};
    };
    QList<MainSection> made;
    for (ChatNetwork network : networksInOrder) {
        const QString name = chat_enums::name(network);
        if (!groups.value(name).isEmpty()) made << section(name, network, networkLabel(network), groups.value(name));
        for (const auto& f : accountFolders) {
            if (accountFolderNetwork(f.id) != network || groups.value(f.id).isEmpty()) continue;
            made << section(f.id, network, f.name.isEmpty() ? networkLabel(network) : f.name, groups.value(f.id));
        }
    }
    QStringList ids;
    for (const auto& s : made) ids << s.id;
    QList<MainSection> out;
    for (const QString& id : mainSectionOrder(ids, folders.mainSectionsOrder))
        for (const auto& s : made)
            if (s.id == id) out << s;
    return out;
}

// Stored ids that are still present come first, then the new ones in given order. For example, ids
// [a,b,c] with stored [c,x,a] give [c,a,b].
QStringList mainSectionOrder(const QStringList& ids, const QStringList& storedOrder) {
    QStringList out;
    for (const QString& id : unique(storedOrder))
        if (ids.contains(id)) out << id;
    for (const QString& id : ids)
        if (!out.contains(id)) out << id;
    return out;
}

// A chat can be picked for the main list only when its network is not already shown whole; topics
// and chats of the own network never can.
bool mainPickable(const ChatSummary& chat, const ChatFolders& folders) {
    if (isTopic(chat) || chat.network == ChatNetwork::ravlen) return false;
    return !showsNetworkOnMain(folders, chat.network);
}

bool isAgentFolder(const std::optional<ChatFolder>& folder) {
    return folder && folder->id == u"agent"_s;
}

// Same merge as mainSectionOrder, except that a missing or empty kept order returns ids unchanged.
QStringList inKeptOrder(const QStringList& ids, const std::optional<QStringList>& keptOrder) {
    if (!keptOrder || keptOrder->isEmpty()) return ids;
    QStringList out;
    for (const QString& id : unique(*keptOrder))
        if (ids.contains(id)) out << id;
    for (const QString& id : ids)
        if (!out.contains(id)) out << id;
    return out;
}

// Counts across all networks, whether or not a chat is on the main list: non-topic, non-archived,
// unread and unmuted chats.
int unreadForBar(const QList<ChatSummary>& chats) {
    return int(std::count_if(chats.begin(), chats.end(), [](const ChatSummary& c) {
        return !isTopic(c) && !c.isLowPriority && isUnread(c) && !c.isMuted;
    }));
}

int unreadOnMain(const QList<ChatSummary>& chats, const ChatFolders& folders) {
    return int(std::count_if(chats.begin(), chats.end(), [&](const ChatSummary& c) {
        return onMainList(c, folders) && isUnread(c) && !c.isMuted;
    }));
}

namespace {

// The same filter as folderTab, narrowed to unread chats.
QList<ChatSummary> unreadIn(const QList<ChatSummary>& chats, const ChatFolder& folder, ChatKind kind) {
    const FolderRule rule = FolderRule::of(folder, std::move(kind));
    QList<ChatSummary> out;
    for (const auto& c : chats)
        if (!isTopic(c) && isUnread(c) && rule.includes(c)) out << c;
    return out;
}

}  // namespace

int unreadInFolder(const QList<ChatSummary>& chats, const ChatFolder& folder, ChatKind kind) {
    return int(unreadIn(chats, folder, std::move(kind)).size());
}

bool unreadOnlyMuted(const QList<ChatSummary>& chats, const ChatFolder& folder, ChatKind kind) {
    const auto unread = unreadIn(chats, folder, std::move(kind));
    // False when nothing is unread.
    return !unread.isEmpty() &&
           std::all_of(unread.begin(), unread.end(), [](const ChatSummary& c) { return c.isMuted; });
}

// A chat that is already pinned always can be. Otherwise the pin limit must not be reached, and
// the chat must already be in the folder or the folder must have room for one more chat.
bool canPin(const ChatFolder& folder, const QString& chatId) {
    if (folder.pinned.contains(chatId)) return true;
    if (folder.pinned.size() >= ChatFolder::maxPinned) return false;
    return folder.chats.contains(chatId) || folder.chats.size() < ChatFolder::maxChats;
}

// Returns the folder unchanged when the pin is refused. The chat goes on top, is added to chats so
// includes matches it explicitly, and is taken out of excludedChats, because an exclusion would
// beat the inclusion.
ChatFolder pin(const ChatFolder& folder, const QString& chatId) {
    if (folder.pinned.contains(chatId) || !canPin(folder, chatId)) return folder;
    ChatFolder next = folder;
    next.pinned.prepend(chatId);
    if (!next.chats.contains(chatId)) next.chats.append(chatId);
    next.excludedChats.removeAll(chatId);
    return next;
}

// The chat stays in the folder's chats; only the pin goes.
ChatFolder unpin(const ChatFolder& folder, const QString& chatId) {
    ChatFolder next = folder;
    next.pinned.removeAll(chatId);
    return next;
}

// Named pinned ids come first in the requested order, and the other pins keep their relative order
// after them; ids that are not pinned are ignored.
ChatFolder withPinnedOrder(const ChatFolder& folder, const QStringList& chatIds) {
    QStringList order;
    for (const QString& id : unique(chatIds))
        if (folder.pinned.contains(id)) order << id;
    for (const QString& id : folder.pinned)
        if (!order.contains(id)) order << id;
    ChatFolder next = folder;
    next.pinned = order;
    return next;
}

// A new top pin gets half the smallest order; with no pins it gets 0.5. For example, orders [0.25,
// 0.5] give 0.125. When half is 1e-9 or less, which includes a non-positive minimum, there is no
// room and nothing is returned.
std::optional<double> topPinOrder(const QList<double>& orders) {
    if (orders.isEmpty()) return 0.5;
    const double half = *std::min_element(orders.begin(), orders.end()) / 2;
    if (half > 1e-9) return half;
    return std::nullopt;
}

// Returns only the orders that change. An already rising list gives none. When every chat has an
// order, the function first tries moving a single chat to the midpoint between its neighbours,
// with 0 and 1 as the outer bounds. For example, wanted [b,a,c] with a=.25, b=.5 and c=.75 gives
// just b=.125.
QMap<QString, double> pinOrdersFor(const QStringList& wanted, const QMap<QString, double>& current) {
    if (isRising(wanted, current)) return {};
    const bool allOrdered =
        std::all_of(wanted.begin(), wanted.end(), [&](const QString& id) { return current.contains(id); });
    if (allOrdered) {
        for (int i = 0; i < wanted.size(); ++i) {
            QStringList without = wanted;
            without.removeAt(i);
            if (!isRising(without, current)) continue;
            const double lower = i == 0 ? 0.0 : current.value(wanted[i - 1]);
            const double upper = i == wanted.size() - 1 ? 1.0 : current.value(wanted[i + 1]);
            // The midpoint is used only when the gap exceeds 2e-9; otherwise the function tries
            // the next chat.
            if (upper - lower > 2e-9) return {{wanted[i], (lower + upper) / 2}};
        }
    }
    // Fallback: the function spreads all the chats evenly at (i+1)/(n+1); three chats get .25, .5
    // and .75. Chats that already hold exactly that value are left out.
    QMap<QString, double> out;
    const int n = int(wanted.size());
    for (int i = 0; i < n; ++i) {
        const double order = double(i + 1) / double(n + 1);
        const auto it = current.constFind(wanted[i]);
        if (it == current.constEnd() || *it != order) out.insert(wanted[i], order);
    }
    return out;
}

}  // namespace chat_folders
