// The chat list's Telegram row over the chat service double: no row without Telegram
// folders, the chosen folder's chats with the pull row, the remembered choice, and the
// row going when the account's folders go.

#include "data/providers/telegram_folders_provider.h"
#include "tests/features/chat_list/list_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using listtest::chat;
using listtest::waitFor;

namespace {

// Builds a Telegram chat. direct sets isDirect and unread sets the unread count.
ChatSummary tg(const QString& id, bool direct, int unread = 0) {
    ChatSummary c = chat(id);
    c.network = ChatNetwork::telegram;
    c.isDirect = direct;
    c.unreadCount = unread;
    return c;
}

// The network folder list holds the Telegram preset alone, and the preset key is listed as well.
ChatFolders withTelegramFolder() {
    ChatFolders f;
    f.folders = {chat_folders::presetFolder(FolderPreset::telegram)};
    f.presets = {u"telegram"_s};
    return f;
}

// The account has two folders: "tg-1" takes groups and "tg-2" takes contacts. Only "anna" is a
// contact, and "tg-2" reports 3 missing chats.
TelegramFolders accountFolders() {
    TelegramFolders t;
    ChatFolder work;
    work.id = u"tg-1"_s;
    work.name = u"Work"_s;
    work.include = {FolderChatType::groups};
    ChatFolder friends;
    friends.id = u"tg-2"_s;
    friends.name = u"Friends"_s;
    friends.include = {FolderChatType::contacts};
    t.folders = {work, friends};
    t.contacts = {u"anna"_s};
    t.missing = {{u"tg-2"_s, 3}};
    return t;
}

// "group" has 2 unread, "anna" and "bob" are direct, and "own" is not a Telegram chat. Under
// "tg-2" only anna qualifies, because bob is direct but not a contact.
const QList<ChatSummary> chats{tg(u"group"_s, false, 2), tg(u"anna"_s, true), tg(u"bob"_s, true), chat(u"own"_s)};

}  // namespace

// With no account folders served, the Telegram tab is still selected, but neither the Telegram
// tabs nor the pull row appear.
TEST(TelegramRow, NoTelegramFoldersNoSecondRow) {
    listtest::ListScreen screen(chats, withTelegramFolder());
    screen.view->selectTab(u"telegram"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.view->pass().tab, u"telegram"_s);
    EXPECT_FALSE(screen.view->telegramTabs()->isVisible());
    EXPECT_FALSE(screen.view->pullRow()->isVisible());
}

TEST(TelegramRow, AChosenFolderListsItsChatsAndOffersThePull) {
    listtest::ListScreen screen(chats, withTelegramFolder());
    screen.service->alwaysReturn(u"telegramFolders"_s, accountFolders());
    screen.view->selectTab(u"telegram"_s);
    ASSERT_TRUE(waitFor([&] { return screen.view->telegramTabs()->isVisible(); }));
    // Keeps the rows shown before any Telegram folder is chosen. They are compared again once the
    // account's folders go.
    const QStringList networkRows = screen.rowKeys();
    EXPECT_FALSE(screen.view->pullRow()->isVisible());

    // Choosing "tg-2" narrows the list to anna and shows the pull row with that folder's missing
    // count of 3.
    screen.view->selectTelegramTab(u"tg-2"_s);
    EXPECT_EQ(screen.rowKeys(), QStringList{u"anna"_s});
    ASSERT_TRUE(screen.view->pullRow()->isVisible());
    EXPECT_EQ(screen.view->pullRow()->text(), u"3 more chats in the folder"_s);
    EXPECT_EQ(screen.view->telegramTabs()->pillRect().isEmpty(), false);

    // Another tab and back: the same Telegram folder.
    screen.view->selectTab(u"all"_s);
    EXPECT_FALSE(screen.view->telegramTabs()->isVisible());
    screen.view->selectTab(u"telegram"_s);
    EXPECT_EQ(screen.rowKeys(), QStringList{u"anna"_s});

    // The account's folders go: the row goes and the network folder's chats show.
    screen.container->notifier(providers::telegramFoldersProvider(std::nullopt))->set({});
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen.view->telegramTabs()->isVisible());
    EXPECT_FALSE(screen.view->pullRow()->isVisible());
    EXPECT_EQ(screen.rowKeys(), networkRows);
}

TEST(TelegramRow, Look) {
    for (bool dark : {false, true}) {
        listtest::ListScreen screen(chats, withTelegramFolder(), dark);
        screen.service->alwaysReturn(u"telegramFolders"_s, accountFolders());
        screen.view->selectTab(u"telegram"_s);
        ASSERT_TRUE(waitFor([&] { return screen.view->telegramTabs()->isVisible(); }));
        screen.view->selectTelegramTab(u"tg-2"_s);
        // The condition never holds, so this is a plain 500 ms wait for the pill animation before
        // the grab.
        waitFor([] { return false; }, 500);  // the pills move to the chosen tabs
        screen.grab(dark ? u"telegram-row-dark"_s : u"telegram-row-light"_s);
    }
}
