/*
 * Tests the chat list pass and the pure rules around it. chat_list::build turns ChatListInputs
 * (load state, a shared chat list, folders, the selected tab and screen flags) into what the list
 * screen shows: tabs with counters, the pinned and other chats of the tab, the archive row,
 * leaving rows and gone selection. Other tests cover pins by place, the back-button step, keyboard
 * stepping and when tab swiping is allowed. The helpers compose a ChatSummary from a fixed base
 * time, so ordering depends only on minutesAgo. A randomized test checks the pass's position-based
 * views against the chat_folders functions.
 */
#include "features/chat_list/chat_list_pass.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A fixed instant keeps every activity date deterministic.
const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// Each minute of minutesAgo moves the chat one minute into the past, so larger values sort later
// among unpinned chats.
ChatSummary chat(const QString& id, int minutesAgo = 0) {
    ChatSummary c;
    c.id = id;
    c.title = id;
    c.lastActivity = base.addSecs(-60 * minutesAgo);
    return c;
}

// A pin without an order is still a pin; the randomized test mixes both kinds.
ChatSummary pinned(ChatSummary c, std::optional<double> order = std::nullopt) {
    c.isPinned = true;
    c.pinOrder = order;
    return c;
}

ChatSummary on(ChatSummary c, ChatNetwork network) {
    c.network = network;
    return c;
}

ChatSummary archived(ChatSummary c) {
    c.isLowPriority = true;
    return c;
}

ChatSummary unread(ChatSummary c, int count = 1, bool muted = false) {
    c.unreadCount = count;
    c.isMuted = muted;
    return c;
}

QStringList ids(const QList<ChatSummary>& chats) {
    QStringList out;
    for (const auto& c : chats) out << c.id;
    return out;
}

// The inputs start in the data state. Chats and folders are held through shared const pointers,
// whose identity decides whether build can reuse a previous pass.
ChatListInputs inputs(QList<ChatSummary> chats, ChatFolders folders = {}) {
    ChatListInputs in;
    in.state = ChatsState::data;
    in.chats = std::make_shared<const QList<ChatSummary>>(std::move(chats));
    in.folders = std::make_shared<const ChatFolders>(std::move(folders));
    return in;
}

ChatFolder userFolder(const QString& id, QStringList chats, QStringList pins = {}) {
    ChatFolder f;
    f.id = id;
    f.name = id;
    f.chats = chats;
    f.pinned = pins;
    // Excluding archived chats is what gives a user folder an archive of its own, as the last part
    // of ArchiveRow shows.
    f.exclude = {FolderExclusion::archived};
    return f;
}

}  // namespace

// pins says whether a chat's pin counts in a place, and ownPins whether the place uses the chats'
// own pin flags. A user folder uses only its own pinned list, so its plain chat counts while the
// chats' own pins do not. A Telegram folder counts only the ids pinned in telegramFolder.
TEST(ChatListPlace, PinsByPlace) {
    const ChatSummary ownPinned = pinned(chat(u"own"_s));
    const ChatSummary tgPinned = on(pinned(chat(u"tg"_s)), ChatNetwork::telegram);
    const ChatSummary plain = chat(u"plain"_s);
    ChatFolder folder = userFolder(u"f"_s, {u"own"_s, u"tg"_s, u"plain"_s}, {u"plain"_s});
    ChatFolder network = chat_folders::presetFolder(FolderPreset::telegram);
    ChatFolder tgOwn = userFolder(u"tg-1"_s, {}, {u"tg"_s});
    struct Case {
        const char* place;
        ChatListPlace where;
        bool own, tg, plain;
    };
    const Case cases[] = {
        {"plain All: bridged pins do not count", {}, true, false, false},
        {"sectioned All: every own pin", {.sections = ChatFolders{}}, true, true, false},
        {"archive: every own pin", ChatListPlace::archivePlace(), true, true, false},
        {"network folder: every own pin", {.folder = network}, true, true, false},
        {"user folder: its own pin list only", {.folder = folder}, false, false, true},
        {"Telegram folder: its pinned ids", {.folder = network, .telegramFolder = tgOwn}, false, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.where.pins(ownPinned), c.own) << c.place;
        EXPECT_EQ(c.where.pins(tgPinned), c.tg) << c.place;
        EXPECT_EQ(c.where.pins(plain), c.plain) << c.place;
    }
    EXPECT_FALSE(ChatListPlace{.folder = folder}.ownPins());
    EXPECT_TRUE(ChatListPlace{.folder = network}.ownPins());
    EXPECT_TRUE(ChatListPlace{}.ownPins());
}

// On All, pins sort by pinOrder (c at 0.2 before b at 0.5) and the rest by recency (d at 3 minutes
// before a at 5). The archived z appears in no tab. The work folder takes its pins in its own
// listed order d, b, and leaves c as the only other chat.
TEST(ChatListScreenPass, TabChatsOfEachTab) {
    ChatFolders folders;
    folders.folders << userFolder(u"work"_s, {u"b"_s, u"c"_s, u"d"_s}, {u"d"_s, u"b"_s});
    folders.folders << chat_folders::presetFolder(FolderPreset::telegram);
    const QList<ChatSummary> chats{
        chat(u"a"_s, 5),
        pinned(chat(u"b"_s, 1), 0.5),
        pinned(chat(u"c"_s, 2), 0.2),
        chat(u"d"_s, 3),
        on(pinned(chat(u"t"_s, 0), 0.1), ChatNetwork::telegram),
        archived(chat(u"z"_s, 0)),
    };
    struct Case {
        const char* tab;
        QStringList pinned, others;
    };
    const Case cases[] = {
        // Telegram's pin does not count on the plain All list; Telegram is not on All at all here.
        {"all", {u"c"_s, u"b"_s}, {u"d"_s, u"a"_s}},
        // A user folder pins from its own list, in its order.
        {"work", {u"d"_s, u"b"_s}, {u"c"_s}},
        {"telegram", {u"t"_s}, {}},
    };
    for (const auto& c : cases) {
        auto in = inputs(chats, folders);
        in.tab = QString::fromUtf8(c.tab);
        const auto pass = chat_list::build(in);
        EXPECT_EQ(pass.tab, in.tab);
        EXPECT_EQ(ids(pass.shownChats.pinnedChats()), c.pinned) << c.tab;
        EXPECT_EQ(ids(pass.shownChats.otherChats()), c.others) << c.tab;
    }
}

// The pass keeps the order of the folder rules of the data layer exactly, ties and pins over
// the hundred included, while it works on positions instead of copies.
TEST(ChatListScreenPass, OrdersAsTheFolderRules) {
    // The global generator gives different chats on every run, so each failure message carries its
    // round number.
    auto* random = QRandomGenerator::global();
    for (int round = 0; round < 30; ++round) {
        QList<ChatSummary> chats;
        const int count = 50 + int(random->bounded(250));
        for (int i = 0; i < count; ++i) {
            // Only 20 possible minutes for up to 300 chats forces many equal dates, and a fifth of
            // the chats get no date at all.
            ChatSummary c = chat(u"c%1"_s.arg(i), int(random->bounded(20)));  // many equal dates
            if (random->bounded(5) == 0) c.lastActivity.reset();
            if (random->bounded(3) == 0)
                c = pinned(c, random->bounded(2) ? std::optional<double>(random->bounded(4)) : std::nullopt);
            if (random->bounded(6) == 0) c = archived(c);
            if (random->bounded(4) == 0) c = on(c, ChatNetwork::telegram);
            if (random->bounded(5) == 0) c.isDirect = true;
            chats << c;
        }
        ChatFolders folders;
        // The folder pins c9, which is never in its chat list, and pins in an order different from
        // the list.
        folders.folders << userFolder(u"mine"_s, {u"c1"_s, u"c2"_s, u"c3"_s, u"c4"_s}, {u"c4"_s, u"c9"_s, u"c1"_s});
        folders.folders << chat_folders::presetFolder(FolderPreset::telegram)
                        << chat_folders::presetFolder(FolderPreset::groups);
        // All the views in a round read the same shared source.
        const auto source = std::make_shared<const QList<ChatSummary>>(chats);
        const auto same = [&](const ShownChats& shown, const TabChats& expected, const char* what) {
            EXPECT_EQ(ids(shown.pinnedChats()), ids(expected.pinned)) << what << " round " << round;
            EXPECT_EQ(ids(shown.otherChats()), ids(expected.others)) << what << " round " << round;
        };
        // Passing no folder asks for the main tab.
        same(chat_list::tabChats(source, folders, std::nullopt), chat_folders::mainTab(chats, folders), "main");
        for (const auto& f : folders.folders) {
            same(chat_list::tabChats(source, folders, f), chat_folders::folderTab(chats, f), "folder");
            same(chat_list::archiveChats(source, f), chat_folders::archiveTab(chats, false, f), "folder archive");
        }
        same(chat_list::archiveChats(source, std::nullopt), chat_folders::archiveTab(chats), "archive");
    }
}

// All counts unread chats that are not muted, so only a counts and the result is 1. A folder
// counts muted chats too, so a and b give 2; the counter counts chats, not messages, since b alone
// has 3 unread. quiet has only the muted c, so its badge is muted.
TEST(ChatListScreenPass, TabsAndTheirCounters) {
    ChatFolders folders;
    folders.folders << userFolder(u"work"_s, {u"a"_s, u"b"_s});
    folders.folders << userFolder(u"quiet"_s, {u"c"_s});
    const QList<ChatSummary> chats{unread(chat(u"a"_s)), unread(chat(u"b"_s), 3, true), unread(chat(u"c"_s), 2, true),
                                   chat(u"d"_s)};
    auto in = inputs(chats, folders);
    const auto pass = chat_list::build(in);
    const QList<FolderTab> expected{
        {u"all"_s, u"All"_s, 1, false},     // muted chats do not count on All
        {u"work"_s, u"work"_s, 2, false},   // they count in a folder
        {u"quiet"_s, u"quiet"_s, 1, true},  // and all of them muted makes the badge muted
    };
    EXPECT_EQ(pass.tabs, expected);
    EXPECT_EQ(pass.tabIds, (QStringList{u"all"_s, u"work"_s, u"quiet"_s}));
    EXPECT_TRUE(pass.tabStrip);

    // A partial tab order puts the named tabs first after All. The others follow in folder order.
    in.tabOrder = QStringList{u"quiet"_s};
    EXPECT_EQ(chat_list::build(in).tabIds, (QStringList{u"all"_s, u"quiet"_s, u"work"_s}));

    // Without folders there is one tab and no strip or folder bar.
    auto lone = inputs(chats);
    // Even with sideFolders set, a list with no folders shows no folder bar.
    lone.sideFolders = true;
    const auto one = chat_list::build(lone);
    EXPECT_EQ(one.tabIds, QStringList{u"all"_s});
    EXPECT_FALSE(one.tabStrip);
    EXPECT_FALSE(one.folderBarShown);
}

TEST(ChatListScreenPass, DeletedFolderFallsBackToAll) {
    // An unknown tab id falls back to All with no folder, and shows every chat.
    auto in = inputs({chat(u"a"_s)});
    in.tab = u"gone"_s;
    const auto pass = chat_list::build(in);
    EXPECT_EQ(pass.tab, u"all"_s);
    EXPECT_FALSE(pass.folder);
    EXPECT_EQ(ids(pass.shownChats.all()), QStringList{u"a"_s});
}

// The archive exists whenever archived chats do. Its row shows when the archive is not hidden, or
// hidden but revealed, and never while search is open. With nothing archived, revealed shows
// nothing.
TEST(ChatListScreenPass, ArchiveRow) {
    struct Case {
        const char* name;
        bool hasArchived, searchOpen, hidden, revealed;
        bool exists, shown;
    };
    const Case cases[] = {
        {"pinned archive", true, false, false, false, true, true},
        {"hidden archive", true, false, true, false, true, false},
        {"hidden, pulled into view", true, false, true, true, true, true},
        {"searching", true, true, false, false, true, false},
        {"nothing archived", false, false, false, true, false, false},
    };
    for (const auto& c : cases) {
        QList<ChatSummary> chats{chat(u"a"_s)};
        if (c.hasArchived) chats << archived(chat(u"z"_s));
        auto in = inputs(chats);
        in.searchOpen = c.searchOpen;
        in.archiveHidden = c.hidden;
        in.archiveRevealed = c.revealed;
        const auto pass = chat_list::build(in);
        EXPECT_EQ(pass.archiveExists, c.exists) << c.name;
        EXPECT_EQ(pass.archiveRowShown, c.shown) << c.name;
    }
    // A folder without the archived exclusion has no archive of its own.
    ChatFolders folders;
    ChatFolder all = userFolder(u"f"_s, {u"a"_s, u"z"_s});
    // With the exclusion cleared the folder includes the archived z, so it has no separate
    // archive.
    all.exclude.clear();
    folders.folders << all;
    auto in = inputs({chat(u"a"_s), archived(chat(u"z"_s))}, folders);
    in.tab = u"f"_s;
    EXPECT_FALSE(chat_list::build(in).archiveExists);
}

TEST(ChatListScreenPass, LoadingAndErrorShowNoChats) {
    // In the loading and error states the pass shows no chats and no archive, even though the
    // inputs hold chats.
    for (auto state : {ChatsState::loading, ChatsState::error}) {
        auto in = inputs({chat(u"a"_s), archived(chat(u"z"_s))});
        in.state = state;
        const auto pass = chat_list::build(in);
        EXPECT_TRUE(pass.shownChats.isEmpty());
        EXPECT_FALSE(pass.archiveExists);
    }
}

TEST(ChatListScreenPass, LeavingRowsAndGoneSelection) {
    auto in = inputs({chat(u"a"_s, 1), chat(u"b"_s, 2), chat(u"c"_s, 3)});
    // Leaving ids are kept only for chats in the tab, and those chats are left out of the shown
    // list. Selected ids that are not in the tab come back as goneSelected.
    in.leavingIds = {u"b"_s, u"x"_s};
    in.selectedIds = {u"c"_s, u"y"_s};
    const auto pass = chat_list::build(in);
    EXPECT_EQ(ids(pass.shownChats.all()), (QStringList{u"a"_s, u"c"_s}));
    EXPECT_EQ(pass.leavingIds, QSet<QString>{u"b"_s});  // x left the tab: forgotten
    EXPECT_EQ(pass.goneSelected, QStringList{u"y"_s});
}

// A pending pin order applies only when it names exactly the pinned set. Otherwise the chats' own
// pinOrder values 1, 2, 3 keep a, b, c, and the unpinned d always comes last.
TEST(ChatListScreenPass, PendingPinOrder) {
    const auto tabOf = [](const std::optional<QStringList>& order) {
        auto in = inputs({pinned(chat(u"a"_s), 1), pinned(chat(u"b"_s), 2), pinned(chat(u"c"_s), 3), chat(u"d"_s)});
        in.pinOrder = order;
        return ids(chat_list::build(in).shownChats.all());
    };
    struct Case {
        const char* name;
        std::optional<QStringList> order;
        QStringList shown;
    };
    const Case cases[] = {
        {"none", std::nullopt, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        {"the dragged order", QStringList{u"c"_s, u"a"_s, u"b"_s}, {u"c"_s, u"a"_s, u"b"_s, u"d"_s}},
        {"a chat unpinned meanwhile", QStringList{u"c"_s, u"a"_s}, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        {"another set", QStringList{u"c"_s, u"a"_s, u"d"_s}, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
    };
    for (const auto& c : cases) EXPECT_EQ(tabOf(c.order), c.shown) << c.name;
}

TEST(ChatListScreenPass, SamePassForSameInputs) {
    auto in = inputs({chat(u"a"_s)});
    const auto first = chat_list::build(in);
    // Given the previous pass and inputs holding the same chats pointer, build reuses the same
    // source.
    auto again = chat_list::build(in, &first);
    EXPECT_EQ(again.shownChats.source, first.shownChats.source);
    // A new list of the same chats is a new pass over it.
    auto next = in;
    next.chats = std::make_shared<const QList<ChatSummary>>(*in.chats);
    EXPECT_NE(chat_list::build(next, &first).shownChats.source, first.shownChats.source);
}

// The back button undoes one thing at a time, in priority order: selection, tab order, Telegram
// order, search, then a slide back to All from another tab. With nothing to undo, or another home
// page in front, it pops.
TEST(ChatListRules, BackStep) {
    using chat_list::BackStep;
    struct Case {
        const char* name;
        chat_list::BackInputs in;
        BackStep step;
    };
    const Case cases[] = {
        {"nothing to undo on All", {}, BackStep::pop},
        {"another home page is in front", {.homePageActive = false, .selecting = true}, BackStep::pop},
        {"selection first",
         {.selecting = true, .tabOrder = true, .searchOpen = true, .tab = u"f"_s},
         BackStep::endSelection},
        {"then the tab order", {.tabOrder = true, .searchOpen = true}, BackStep::endTabOrder},
        {"then the Telegram order", {.telegramOrder = true, .searchOpen = true}, BackStep::endTelegramOrder},
        {"then the search", {.searchOpen = true, .tab = u"f"_s}, BackStep::closeSearch},
        {"then back to All", {.tab = u"f"_s}, BackStep::slideToAll},
    };
    for (const auto& c : cases) EXPECT_EQ(chat_list::backStep(c.in), c.step) << c.name;
}

TEST(ChatListRules, Stepping) {
    // The shown order is p (pinned), then a, then b.
    const auto pass = chat_list::build(inputs({pinned(chat(u"p"_s), 1), chat(u"a"_s, 1), chat(u"b"_s, 2)}));
    struct Case {
        const char* name;
        std::optional<QString> open;
        int delta;
        std::optional<QString> target;
    };
    // With nothing open, or an open chat outside the tab, either direction lands on the first row.
    // Stepping crosses from the pins into the others, and returns nothing past either end or on an
    // empty list.
    const Case cases[] = {
        {"nothing open: the first row downwards", std::nullopt, 1, u"p"_s},
        {"nothing open: the first row upwards too", std::nullopt, -1, u"p"_s},
        {"open chat not in this tab: the first row", u"elsewhere"_s, -1, u"p"_s},
        {"from the pins into the others", u"p"_s, 1, u"a"_s},
        {"up", u"b"_s, -1, u"a"_s},
        {"past the end: nothing", u"b"_s, 1, std::nullopt},
        {"before the first: nothing", u"p"_s, -1, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto target = chat_list::stepTarget(pass.shownChats, c.open, c.delta);
        EXPECT_EQ(target ? std::optional<QString>(target->id) : std::nullopt, c.target) << c.name;
    }
    EXPECT_FALSE(chat_list::stepTarget(chat_list::build(inputs({})).shownChats, std::nullopt, 1));
}

TEST(ChatListRules, TabSwiping) {
    struct Case {
        const char* name;
        chat_list::SwipeInputs in;
        bool allowed;
    };
    // Tab swiping needs at least two tabs. Folders swiping works everywhere and archive swiping
    // only outside All; the pin swipe never slides tabs. Search, selection, tab reordering or
    // being in the archive turns it off.
    const Case cases[] = {
        {"folders swipe on All", {.tabCount = 2, .chatSwipe = ChatSwipe::folders}, true},
        {"archive swipe on All", {.tabCount = 2, .chatSwipe = ChatSwipe::archive}, false},
        {"archive swipe in a folder", {.tabCount = 2, .chatSwipe = ChatSwipe::archive, .tab = u"f"_s}, true},
        {"pin swipe never", {.tabCount = 2, .chatSwipe = ChatSwipe::pin, .tab = u"f"_s}, false},
        {"one tab", {.tabCount = 1, .chatSwipe = ChatSwipe::folders}, false},
        {"searching", {.searchOpen = true, .tabCount = 2, .chatSwipe = ChatSwipe::folders}, false},
        {"selecting", {.selecting = true, .tabCount = 2, .chatSwipe = ChatSwipe::folders}, false},
        {"reordering tabs", {.tabOrder = true, .tabCount = 2, .chatSwipe = ChatSwipe::folders}, false},
        {"the archive", {.tabCount = 2, .archivePlace = true, .chatSwipe = ChatSwipe::folders}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(chat_list::tabSwipingAllowed(c.in), c.allowed) << c.name;
}
