/*
 * Checks the chat_folders functions that turn a flat list of ChatSummary values into tab contents.
 * It covers sorting, the main tab and its pin cap, folder rules, per-account folders, the archive,
 * main-list sections, unread counters, pinning inside a folder and pin orders for the main list.
 * Each test builds chats with the helpers below, adds ChatFolder or ChatFolders settings, calls
 * one free function and compares the ids or counts it returns. The tests share only the fixed base
 * time, so they can run in any order.
 */
#include "data/model/folder_tabs.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Fixed reference time, so every activity time below is an exact offset from it and no result
// depends on the clock.
const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

// Builds a sendable chat on the given network, the own network by default. A positive minutes
// value sets lastActivity that many minutes after base, so 9 gives base plus 540 seconds. A
// negative value leaves lastActivity unset, which models a chat with no date.
ChatSummary chat(const QString& id, int minutes = 0, ChatNetwork network = ChatNetwork::ravlen) {
    ChatSummary c;
    c.id = id;
    c.network = network;
    c.canSend = true;
    if (minutes >= 0) c.lastActivity = base.addSecs(60 * minutes);
    return c;
}

// Marks a copy as pinned; passing nullopt models a pinned chat that has no pin order yet.
ChatSummary pinned(ChatSummary c, std::optional<double> order) {
    c.isPinned = true;
    c.pinOrder = order;
    return c;
}

// Reduces chats to their ids, so each expectation compares the order as a plain string list.
QStringList ids(const QList<ChatSummary>& chats) {
    QStringList out;
    for (const auto& c : chats) out << c.id;
    return out;
}

ChatFolder folder(const QString& id) {
    ChatFolder f;
    f.id = id;
    return f;
}

}  // namespace

// By date, the newest chat comes first, equal dates keep input order (tieA before tieB) and an
// undated chat goes last. By pin order, the smallest order leads, equal orders put the newer chat
// first, and a pin without an order goes to the end.
TEST(FolderTabs, OrderingByDateAndPinOrder) {
    auto undated = chat(u"undated"_s, -1);
    const QList<ChatSummary> chats{undated, chat(u"old"_s, 1), chat(u"tieA"_s, 5), chat(u"tieB"_s, 5),
                                   chat(u"new"_s, 9)};
    EXPECT_EQ(ids(chat_folders::sorted(chats, chat_folders::byDate)),
              (QStringList{u"new"_s, u"tieA"_s, u"tieB"_s, u"old"_s, u"undated"_s}));

    const QList<ChatSummary> pins{pinned(chat(u"none"_s, 50), std::nullopt), pinned(chat(u"sameOld"_s, 1), 0.5),
                                  pinned(chat(u"sameNew"_s, 2), 0.5), pinned(chat(u"first"_s, 0), 0.1)};
    EXPECT_EQ(ids(chat_folders::sorted(pins, chat_folders::byPinOrder)),
              (QStringList{u"first"_s, u"sameNew"_s, u"sameOld"_s, u"none"_s}));
}

// The main tab keeps at most 100 own pins. A low-priority chat and a forum topic appear in neither
// part.
TEST(FolderTabs, MainTabShowsAtMost100PinsAndBridgedPinsByDate) {
    QList<ChatSummary> chats;
    // Orders rise with i, from 0 through 0.001 up to 0.1, so p0 leads the pins and p100 is the
    // first one past the cap.
    for (int i = 0; i < 101; ++i) chats << pinned(chat(u"p%1"_s.arg(i), i), i / 1000.0);
    // Its order 0.0001 sorts before p1, yet it still lands among the unpinned chats because it is
    // bridged.
    chats << pinned(chat(u"tg"_s, 500, ChatNetwork::telegram), 0.0001);
    auto archived = chat(u"archived"_s, 600);
    archived.isLowPriority = true;
    chats << archived;
    auto topic = chat(u"topic"_s, 700);
    topic.forumId = u"!forum"_s;
    chats << topic;
    ChatFolders folders;
    folders.showTelegramOnMain = true;
    // Naming the archived chat here does not bring it back; the expected lists leave it out.
    folders.mainChats = {u"archived"_s};

    const TabChats tab = chat_folders::mainTab(chats, folders);
    ASSERT_EQ(tab.pinned.size(), 100);
    EXPECT_EQ(tab.pinned.first().id, u"p0"_s);
    EXPECT_EQ(tab.pinned.last().id, u"p99"_s);
    EXPECT_EQ(ids(tab.others), (QStringList{u"tg"_s, u"p100"_s}));  // the 101st and the bridged pin, by date
}

// The cases show how a rule decides. An unread count and markedUnread both count as unread. A chat
// named by hand skips the type and read checks. excludedChats wins over chats.
TEST(FolderTabs, FolderRuleSteps) {
    auto f = folder(u"f1"_s);
    f.include = {FolderChatType::groups};
    f.exclude = {FolderExclusion::read, FolderExclusion::muted, FolderExclusion::whatsapp};
    f.chats = {u"byHand"_s, u"excluded"_s};
    f.excludedChats = {u"excluded"_s};
    const auto rule = FolderRule::of(f);

    // Each case below copies this unread group chat and changes one field, so a failing case
    // points at that field.
    auto group = chat(u"g"_s);
    group.unreadCount = 1;
    auto markedOnly = group;
    markedOnly.id = u"marked"_s;
    markedOnly.unreadCount = 0;
    markedOnly.markedUnread = true;
    auto read = group;
    read.unreadCount = 0;
    auto muted = group;
    muted.isMuted = true;
    auto whatsapp = group;
    whatsapp.network = ChatNetwork::whatsapp;
    auto direct = group;
    direct.isDirect = true;
    auto byHand = chat(u"byHand"_s);
    byHand.isDirect = true;  // read and not a group, but named by hand
    auto excluded = group;
    excluded.id = u"excluded"_s;

    struct Case {
        ChatSummary chat;
        bool included;
        const char* why;
    };
    const Case cases[] = {
        {group, true, "unread group"},
        {markedOnly, true, "marked unread counts as unread"},
        {read, false, "excludes read"},
        {muted, false, "excludes muted"},
        {whatsapp, false, "excludes the network"},
        {direct, false, "type not included"},
        {byHand, true, "named by hand"},
        {excluded, false, "excluded wins over named"},
    };
    // The streamed reason names the failing case, because all cases share one assertion line.
    for (const auto& c : cases) EXPECT_EQ(rule.includes(c.chat), c.included) << c.why;
}

// The telegram preset set to acc1 takes chats bridged to acc1 and chats with no receiver. A custom
// acc2 folder takes only acc2 chats, and neither folder takes an own-network chat.
TEST(FolderTabs, AccountFoldersMatchTheirReceiver) {
    auto first = chat_folders::presetFolder(FolderPreset::telegram);
    first.account = u"acc1"_s;
    auto second = folder(u"telegram:acc2"_s);
    second.account = u"acc2"_s;
    second.include = {FolderChatType::telegram};

    // Builds a telegram chat bridged to the given receiver, or to none when given nullopt.
    auto of = [](const QString& id, std::optional<QString> receiver) {
        auto c = chat(id, 0, ChatNetwork::telegram);
        c.bridgeReceiver = std::move(receiver);
        return c;
    };
    EXPECT_TRUE(chat_folders::folderIncludes(first, of(u"a"_s, u"acc1"_s)));
    EXPECT_TRUE(chat_folders::folderIncludes(first, of(u"none"_s, std::nullopt)));  // preset takes receiver-less chats
    EXPECT_FALSE(chat_folders::folderIncludes(first, of(u"b"_s, u"acc2"_s)));
    EXPECT_TRUE(chat_folders::folderIncludes(second, of(u"b"_s, u"acc2"_s)));
    EXPECT_FALSE(chat_folders::folderIncludes(second, of(u"none"_s, std::nullopt)));
    EXPECT_FALSE(chat_folders::folderIncludes(second, chat(u"own"_s)));
}

// Pins follow the folder's pinned list and skip ids that have no chat. The remaining matching
// chats go to others, newest first, so d at 4 minutes comes before c at 3.
TEST(FolderTabs, FolderTabPinsSkipMissingChats) {
    auto f = folder(u"f"_s);
    f.include = {FolderChatType::groups};
    f.pinned = {u"gone"_s, u"b"_s, u"a"_s};
    const QList<ChatSummary> chats{chat(u"a"_s, 1), chat(u"b"_s, 2), chat(u"c"_s, 3), chat(u"d"_s, 4)};
    const auto tab = chat_folders::folderTab(chats, f);
    EXPECT_EQ(ids(tab.pinned), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(ids(tab.others), (QStringList{u"d"_s, u"c"_s}));
}

// With no arguments the archive shows only own low-priority chats. Passing true adds bridged ones,
// sorted by date. Given a folder, the archive stays empty while that folder keeps its archived
// chats. It lists them only when the folder hides them with the archived exclusion.
TEST(FolderTabs, Archive) {
    auto own = chat(u"own"_s);
    own.isLowPriority = true;
    auto tg = chat(u"tg"_s, 1, ChatNetwork::telegram);
    tg.isLowPriority = true;
    const QList<ChatSummary> chats{own, tg, chat(u"live"_s)};
    EXPECT_EQ(ids(chat_folders::archiveTab(chats).all()), QStringList{u"own"_s});
    EXPECT_EQ(ids(chat_folders::archiveTab(chats, true).all()), (QStringList{u"tg"_s, u"own"_s}));
    auto keepsArchived = folder(u"f"_s);
    keepsArchived.include = {FolderChatType::telegram};
    EXPECT_TRUE(chat_folders::archiveTab(chats, false, keepsArchived).isEmpty());
    auto hidesArchived = keepsArchived;
    hidesArchived.exclude = {FolderExclusion::archived};
    EXPECT_EQ(ids(chat_folders::archiveTab(chats, false, hidesArchived).all()), QStringList{u"tg"_s});
}

// The main tab is split into sections: the own network first, then telegram chats bridged to an
// account with no folder or to none, then one section per account folder. Pins count inside their
// section. unreadOnlyMuted holds only when every unread chat in the section is muted.
TEST(FolderTabs, SectionsPerNetworkAndAccount) {
    ChatFolders folders;
    folders.showTelegramOnMain = true;
    auto second = folder(u"telegram:acc2"_s);
    second.account = u"acc2"_s;
    folders.folders = {second};

    auto tg1 = pinned(chat(u"tg1"_s, 1, ChatNetwork::telegram), 0.5);
    tg1.bridgeReceiver = u"acc1"_s;
    auto tgNone = chat(u"tgNone"_s, 2, ChatNetwork::telegram);
    auto tg2 = chat(u"tg2"_s, 3, ChatNetwork::telegram);
    tg2.bridgeReceiver = u"acc2"_s;
    tg2.unreadCount = 2;
    tg2.isMuted = true;
    const QList<ChatSummary> chats{chat(u"own"_s, 0), tg1, tgNone, tg2};

    const auto sections = chat_folders::mainSections(chat_folders::mainTab(chats, folders), folders);
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].id, u"ravlen"_s);
    EXPECT_EQ(sections[0].title, u"Nolm"_s);
    EXPECT_EQ(sections[1].id, u"telegram"_s);
    EXPECT_EQ(ids(sections[1].pinned), QStringList{u"tg1"_s});  // own pins count inside a section
    EXPECT_EQ(ids(sections[1].others()), QStringList{u"tgNone"_s});
    EXPECT_EQ(sections[2].id, u"telegram:acc2"_s);
    EXPECT_EQ(sections[2].title, u"Telegram"_s);
    EXPECT_TRUE(sections[2].unreadOnlyMuted());
    EXPECT_FALSE(sections[0].unreadOnlyMuted());  // nothing unread

    // An unknown id and a repeated id in the saved order are tolerated. The named section moves
    // first and the rest follow.
    folders.mainSectionsOrder = {u"nothing"_s, u"telegram:acc2"_s, u"telegram:acc2"_s};
    const auto reordered = chat_folders::mainSections(chat_folders::mainTab(chats, folders), folders);
    EXPECT_EQ(reordered[0].id, u"telegram:acc2"_s);
    EXPECT_EQ(reordered[1].id, u"ravlen"_s);
}

// Each counter counts chats, not messages. The bar leaves out muted chats and the topic, but
// counts the bridged chat. The main count with default settings leaves out the muted and bridged
// chats. The groups folder counts the muted chat but not the topic.
TEST(FolderTabs, Counters) {
    auto unread = chat(u"u"_s);
    unread.unreadCount = 3;
    auto muted = unread;
    muted.id = u"m"_s;
    muted.isMuted = true;
    auto marked = chat(u"k"_s);
    marked.markedUnread = true;
    auto topic = unread;
    topic.id = u"t"_s;
    topic.forumId = u"!f"_s;
    auto bridged = unread;
    bridged.id = u"b"_s;
    bridged.network = ChatNetwork::whatsapp;
    const QList<ChatSummary> chats{unread, muted, marked, topic, bridged};
    EXPECT_EQ(chat_folders::unreadForBar(chats), 3);                 // u, k, b
    EXPECT_EQ(chat_folders::unreadOnMain(chats, ChatFolders{}), 3);  // u, k, t: topics are not looked at
    auto groups = folder(u"g"_s);
    groups.include = {FolderChatType::groups};
    EXPECT_EQ(chat_folders::unreadInFolder(chats, groups), 4);  // u, m, k, b
    EXPECT_FALSE(chat_folders::unreadOnlyMuted(chats, groups));
    EXPECT_FALSE(chat_folders::unreadOnlyMuted({}, groups));
    EXPECT_TRUE(chat_folders::unreadOnlyMuted({muted}, groups));
}

// A folder with 100 pins refuses a new pin but accepts a chat that is already pinned. A folder
// with 200 chats refuses to pin a chat outside it.
TEST(FolderTabs, PinningInsideAFolder) {
    auto f = folder(u"f"_s);
    for (int i = 0; i < 100; ++i) f.pinned << u"p%1"_s.arg(i);
    f.chats = f.pinned;
    EXPECT_FALSE(chat_folders::canPin(f, u"new"_s));
    EXPECT_TRUE(chat_folders::canPin(f, u"p5"_s));

    auto full = folder(u"full"_s);
    for (int i = 0; i < 200; ++i) full.chats << u"c%1"_s.arg(i);
    EXPECT_FALSE(chat_folders::canPin(full, u"outside"_s));
    EXPECT_TRUE(chat_folders::canPin(full, u"c7"_s));

    auto small = folder(u"s"_s);
    small.pinned = {u"a"_s};
    small.excludedChats = {u"b"_s};
    // Pinning puts b at the front of the pins, adds it to chats and removes it from excludedChats.
    // Unpinning leaves it in chats.
    const auto next = chat_folders::pin(small, u"b"_s);
    EXPECT_EQ(next.pinned, (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(next.chats, QStringList{u"b"_s});
    EXPECT_TRUE(next.excludedChats.isEmpty());
    EXPECT_EQ(chat_folders::unpin(next, u"b"_s).chats, QStringList{u"b"_s});

    auto three = folder(u"t"_s);
    three.pinned = {u"a"_s, u"b"_s, u"c"_s};
    // The requested order skips the unknown x and the repeated c, and b, which is not mentioned,
    // follows after them.
    EXPECT_EQ(chat_folders::withPinnedOrder(three, {u"c"_s, u"x"_s, u"c"_s, u"a"_s}).pinned,
              (QStringList{u"c"_s, u"a"_s, u"b"_s}));
}

TEST(FolderTabs, PinOrdersOfTheMainList) {
    // topPinOrder halves the smallest order, so 0.25 gives 0.125. An empty list gives 0.5, and a
    // tiny smallest order gives nullopt.
    EXPECT_EQ(chat_folders::topPinOrder({0.5, 0.25}), 0.125);
    EXPECT_EQ(chat_folders::topPinOrder({}), 0.5);
    EXPECT_EQ(chat_folders::topPinOrder({0.000000001}), std::nullopt);

    // pinOrdersFor returns only the orders that change. A single move takes the midpoint of the
    // new neighbours: b before a (0.2) gets 0.1, and c between 0.2 and 0.4 gets 0.3 with float
    // rounding. A full reversal, or a chat with no order, respreads every chat to k/(n+1): 0.25,
    // 0.5 and 0.75 for three chats, 1/3 and 2/3 for two.
    const QMap<QString, double> current{{u"a"_s, 0.2}, {u"b"_s, 0.4}, {u"c"_s, 0.6}};
    struct Case {
        QStringList wanted;
        QMap<QString, double> changes;
    };
    const Case cases[] = {
        {{u"b"_s, u"a"_s, u"c"_s}, {{u"b"_s, 0.1}}},
        {{u"c"_s, u"b"_s, u"a"_s}, {{u"c"_s, 0.25}, {u"b"_s, 0.5}, {u"a"_s, 0.75}}},
        {{u"a"_s, u"b"_s, u"c"_s}, {}},
        {{u"a"_s, u"c"_s, u"b"_s}, {{u"c"_s, 0.30000000000000004}}},
        {{u"new"_s, u"a"_s}, {{u"new"_s, 1.0 / 3}, {u"a"_s, 2.0 / 3}}},  // a chat without an order spreads them all
    };
    for (const auto& c : cases) {
        const auto got = chat_folders::pinOrdersFor(c.wanted, current);
        // Checking the keys first stops the test when a change is missing or extra. The values are
        // then compared within a few units of rounding.
        ASSERT_EQ(got.keys(), c.changes.keys()) << c.wanted.join(u',').toStdString();
        for (const auto& k : got.keys()) EXPECT_DOUBLE_EQ(got.value(k), c.changes.value(k)) << k.toStdString();
    }
}

// A telegram chat can be picked for the main list only while telegram is not already shown there,
// and the own chat cannot be picked here. inKeptOrder puts the kept ids first, skips unknown and
// repeated ids, then adds the rest in list order.
TEST(FolderTabs, PickingAndKeptOrder) {
    ChatFolders folders;
    auto tg = chat(u"tg"_s, 0, ChatNetwork::telegram);
    EXPECT_TRUE(chat_folders::mainPickable(tg, folders));
    folders.showTelegramOnMain = true;
    EXPECT_FALSE(chat_folders::mainPickable(tg, folders));
    EXPECT_FALSE(chat_folders::mainPickable(chat(u"own"_s), folders));
    EXPECT_EQ(chat_folders::inKeptOrder({u"a"_s, u"b"_s, u"c"_s}, QStringList{u"c"_s, u"x"_s, u"c"_s, u"a"_s}),
              (QStringList{u"c"_s, u"a"_s, u"b"_s}));
    EXPECT_EQ(chat_folders::inKeptOrder({u"a"_s, u"b"_s}, QStringList{}), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_TRUE(chat_folders::isAgentFolder(folder(u"agent"_s)));
    EXPECT_FALSE(chat_folders::isAgentFolder(std::nullopt));
}
