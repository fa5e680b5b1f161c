// The Telegram row of a Telegram network folder: its tabs, their counters and order, the
// chosen Telegram folder and the chats it lists.

#include "features/chat_list/telegram_tabs.h"
#include "tests/features/chat_list/list_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using listtest::chat;

namespace {

// Builds a bare account folder with an id, a name and the chat kinds it includes.
ChatFolder telegramFolder(const QString& id, const QString& name, std::set<FolderChatType> include) {
    ChatFolder f;
    f.id = id;
    f.name = name;
    f.include = std::move(include);
    return f;
}

// Builds a Telegram chat. account sets bridgeReceiver, and nullopt leaves the chat without a
// receiver.
ChatSummary tg(const QString& id, int unread, bool direct = false, std::optional<QString> account = std::nullopt) {
    ChatSummary c = chat(id);
    c.network = ChatNetwork::telegram;
    c.unreadCount = unread;
    c.isDirect = direct;
    c.bridgeReceiver = std::move(account);
    return c;
}

// The account folder of the second Telegram account.
ChatFolder accountFolder() {
    // The Telegram preset folder bound to "acc2". The counters and listings below only take that
    // account's chats, plus chats with no receiver.
    ChatFolder f = chat_folders::presetFolder(FolderPreset::telegram);
    f.account = u"acc2"_s;
    return f;
}

// Two account folders with "All Chats" placed at index allAt. "anna" is the only contact.
TelegramFolders twoFolders(int allAt) {
    TelegramFolders t;
    t.folders = {telegramFolder(u"tg-1"_s, u"Work"_s, {FolderChatType::groups}),
                 telegramFolder(u"tg-2"_s, u"Friends"_s, {FolderChatType::contacts})};
    t.allAt = allAt;
    t.contacts = {u"anna"_s};
    return t;
}

// Reduces tabs to their ids so the order can be compared.
QStringList idsOf(const QList<FolderTab>& tabs) {
    QStringList ids;
    for (const auto& t : tabs) ids << t.id;
    return ids;
}

}  // namespace

TEST(TelegramTabs, TheRowPlacesAllChatsAndKeepsTheOrder) {
    struct Case {
        const char* name;
        int allAt;
        std::optional<QStringList> order;
        QStringList ids;
    };
    // allAt 1 puts "tg-all" between the folders, while 9 and -3 clamp to last and first. A saved
    // order puts the ids it names first and skips unknown ones such as "gone". An empty order
    // changes nothing.
    const Case cases[] = {
        {"at its place", 1, std::nullopt, {u"tg-1"_s, u"tg-all"_s, u"tg-2"_s}},
        {"beyond the folders: last", 9, std::nullopt, {u"tg-1"_s, u"tg-2"_s, u"tg-all"_s}},
        {"negative: first", -3, std::nullopt, {u"tg-all"_s, u"tg-1"_s, u"tg-2"_s}},
        {"an order names some: those first, the rest as built",
         0,
         QStringList{u"tg-2"_s, u"gone"_s},
         {u"tg-2"_s, u"tg-all"_s, u"tg-1"_s}},
        {"an empty order leaves the row as built", 0, QStringList{}, {u"tg-all"_s, u"tg-1"_s, u"tg-2"_s}},
    };
    // Every case uses no chats and no dark theme, so only the tab order differs.
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(telegram_tabs::rowTabs(false, {}, accountFolder(), twoFolders(c.allAt), c.order)), c.ids)
            << c.name;
}

TEST(TelegramTabs, CountersCountOnlyTheAccountsTelegramChats) {
    ChatSummary own = chat(u"own"_s);
    own.unreadCount = 4;
    own.isDirect = true;
    // g1 has no receiver and g2 belongs to acc2, so both count toward "tg-1". "other" belongs to
    // acc1 and is left out. "stranger" is not a contact, and "own" is not Telegram.
    const QList<ChatSummary> chats{
        tg(u"g1"_s, 2),         tg(u"g2"_s, 1, false, u"acc2"_s), tg(u"other"_s, 5, false, u"acc1"_s),
        tg(u"anna"_s, 3, true), tg(u"stranger"_s, 1, true),       own};
    const auto tabs = telegram_tabs::rowTabs(false, chats, accountFolder(), twoFolders(0), std::nullopt);
    ASSERT_EQ(idsOf(tabs), (QStringList{u"tg-all"_s, u"tg-1"_s, u"tg-2"_s}));
    EXPECT_EQ(tabs[0].title, u"All Chats"_s);
    // The counter counts chats, not messages: g1 has 2 unread and g2 has 1, yet the tab shows 2.
    EXPECT_EQ(tabs[1].unread, 2);  // the groups g1 and g2, not acc1's group
    EXPECT_EQ(tabs[2].unread, 1);  // the contact anna only
}

// chosenFolder returns an account folder only when the folder is the Telegram network folder and
// the remembered id is still one of the account's folders. keptTab only looks at the Telegram
// folders.
TEST(TelegramTabs, TheChosenFolderAndTheRememberedTab) {
    const ChatFolder network = accountFolder();
    ChatFolder user;
    user.id = u"mine"_s;
    user.include = {FolderChatType::groups};
    struct Case {
        const char* name;
        std::optional<ChatFolder> folder;
        TelegramFolders telegram;
        QString remembered;
        std::optional<QString> chosen;
        QString kept;
    };
    // A remembered id that is unknown, or remembered while no Telegram folders exist, falls back
    // to "tg-all". For a user folder nothing is chosen, yet keptTab still keeps "tg-1" because
    // that folder is listed.
    const Case cases[] = {
        {"a Telegram folder", network, twoFolders(0), u"tg-2"_s, u"tg-2"_s, u"tg-2"_s},
        {"All Chats", network, twoFolders(0), u"tg-all"_s, std::nullopt, u"tg-all"_s},
        {"a folder deleted in Telegram", network, twoFolders(0), u"tg-7"_s, std::nullopt, u"tg-all"_s},
        {"no Telegram folders: no row", network, TelegramFolders{}, u"tg-1"_s, std::nullopt, u"tg-all"_s},
        {"not a Telegram network folder", user, twoFolders(0), u"tg-1"_s, std::nullopt, u"tg-1"_s},
    };
    for (const auto& c : cases) {
        const auto chosen = telegram_tabs::chosenFolder(c.folder, c.telegram, c.remembered);
        EXPECT_EQ(chosen ? std::optional(chosen->id) : std::nullopt, c.chosen) << c.name;
        EXPECT_EQ(telegram_tabs::keptTab(c.telegram, c.remembered), c.kept) << c.name;
    }
}

TEST(TelegramTabs, AFolderListsTheAccountsTelegramChatsOfItsKinds) {
    const QList<ChatSummary> chats{tg(u"anna"_s, 0, true), tg(u"stranger"_s, 0, true), tg(u"group"_s, 0),
                                   chat(u"own-group"_s)};
    ChatSummary saved = tg(u"saved"_s, 0, true);
    saved.isTelegramSaved = true;
    const TelegramFolders t = twoFolders(0);
    QStringList ids;
    // A folder of contacts takes anna and the Telegram saved chat. It leaves out the non-contact,
    // the group and the own group. The ids are sorted because only membership is checked.
    for (const auto& c : telegram_tabs::tab(t, chats + QList<ChatSummary>{saved}, t.folders[1]).all()) ids << c.id;
    ids.sort();
    EXPECT_EQ(ids, (QStringList{u"anna"_s, u"saved"_s}));
}
