// The Telegram row's reorder mode: which order the row shows, a held tab dragged to a new
// place on the strip, Done storing the order for that account only, and the Telegram
// account the list tells the rest of the app.

#include "data/providers/telegram_folders_provider.h"
#include "data/providers/telegram_tab.h"
#include "features/chat_list/telegram_tabs.h"
#include "tests/features/chat_list/list_fixture.h"
#include "widgets/long_press.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using listtest::chat;
using listtest::waitFor;

namespace {

// A folders document with the telegram preset and stored orders of tg-2 for the primary account,
// written as nullopt, and tg-9 for acc2.
ChatFolders storedOrders() {
    ChatFolders f;
    f.folders = {chat_folders::presetFolder(FolderPreset::telegram)};
    f.presets = {u"telegram"_s};
    return f.withTelegramOrder(std::nullopt, {u"tg-2"_s}).withTelegramOrder(u"acc2"_s, {u"tg-9"_s});
}

// Two account folders, tg-1 named Work and tg-2 named Friends, both including groups.
TelegramFolders accountFolders() {
    TelegramFolders t;
    for (const auto& [id, name] : {std::pair{u"tg-1"_s, u"Work"_s}, std::pair{u"tg-2"_s, u"Friends"_s}}) {
        ChatFolder f;
        f.id = id;
        f.name = name;
        f.include = {FolderChatType::groups};
        t.folders << f;
    }
    return t;
}

QStringList idsOf(const QList<FolderTab>& tabs) {
    QStringList ids;
    for (const auto& t : tabs) ids << t.id;
    return ids;
}

// The middle of tab i of a strip that has not scrolled, in the strip's coordinates.
QPoint middleOf(const FolderTabs& strip, int i) {
    // x is a fixed offset plus the widths of tabs 0 to i-1 plus half of tab i; y is a fixed
    // height.
    double left = 10.665 + 4.835;
    for (int k = 0; k < i; ++k) left += strip.tabWidths()[k];
    return QPoint(int(left + strip.tabWidths()[i] / 2), int(6.665 + 36.67 / 2));
}

// The server's document follows every write.
void storeWrites(listtest::ListScreen& screen, ChatFolders start) {
    // Shared so every copy of the answer lambda reads and replaces the same document.
    auto stored = std::make_shared<std::optional<ChatFolders>>(std::move(start));
    auto* service = screen.service.get();
    service->alwaysAnswer(u"updateFolders"_s, [stored, service](const testsupport::FakeCall& call) {
        *stored = call.arg<std::function<ChatFolders(const std::optional<ChatFolders>&)>>(0)(*stored);
        service->push<std::optional<ChatFolders>>(u"watchFolders"_s, *stored);
    });
}

// Press, hold past the long press, move by `dx` and let go.
void holdAndDrag(QWidget* strip, QPoint from, int dx) {
    QTest::mousePress(strip, Qt::LeftButton, {}, from);
    // The 80 ms margin past the hold time lets the press count as long before the mouse moves.
    QTest::qWait(long_press::kHoldMs + 80);
    // Moving in two steps gives the strip a position between the start and the drop point.
    QTest::mouseMove(strip, from + QPoint(dx / 2, 0));
    QTest::mouseMove(strip, from + QPoint(dx, 0));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, from + QPoint(dx, 0));
}

}  // namespace

TEST(TelegramOrder, ThePendingOrderCountsOnlyForItsAccount) {
    const QStringList pending{u"tg-1"_s, u"tg-all"_s};
    // The pending order counts only when pendingAccount equals account, nullopt standing for the
    // primary account; otherwise the account's stored order is used, and an account with none
    // stored gets nullopt.
    const struct {
        const char* name;
        std::optional<QStringList> pending;
        std::optional<QString> pendingAccount, account;
        std::optional<QStringList> order;
    } cases[] = {
        {"nothing pending: the stored order", std::nullopt, std::nullopt, std::nullopt, QStringList{u"tg-2"_s}},
        {"pending for the account", pending, std::nullopt, std::nullopt, pending},
        {"pending for another account", pending, u"acc2"_s, std::nullopt, QStringList{u"tg-2"_s}},
        {"the other account's own stored order", pending, std::nullopt, u"acc2"_s, QStringList{u"tg-9"_s}},
        {"an account with nothing stored", std::nullopt, std::nullopt, u"acc3"_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(telegram_tabs::orderFor(c.pending, c.pendingAccount, c.account, storedOrders()), c.order) << c.name;
}

TEST(TelegramOrder, AHeldTabDragsToItsNewPlaceAndAllStaysFirst) {
    const auto tabsOf = [](QStringList ids) {
        QList<FolderTab> tabs;
        for (const auto& id : ids) tabs << FolderTab{id, u"Tab "_s + id, 0, false};
        return tabs;
    };
    const QStringList top{u"all"_s, u"a"_s, u"b"_s, u"c"_s};
    // A nudge of -3 drops just left of the target's middle and +3 just right: c onto a at -3 gives
    // c, a, b, while a onto c at +3 gives b, c, a. The expected orders leave all out, but tg-all
    // on a telegram row is an ordinary tab.
    const struct {
        const char* name;
        QStringList tabs;
        int from, over, nudge;  // the dragged tab, the tab it is dropped on, and how far off its middle
        QStringList order;
    } cases[] = {
        {"the last before the first folder", top, 3, 1, -3, {u"c"_s, u"a"_s, u"b"_s}},
        {"the first after the last", top, 1, 3, 3, {u"b"_s, u"c"_s, u"a"_s}},
        {"onto All: All stays first", top, 2, 0, -3, {u"b"_s, u"a"_s, u"c"_s}},
        {"dropped where it was: the order stays", top, 1, 1, 0, {u"a"_s, u"b"_s, u"c"_s}},
        {"All Chats of a Telegram row moves like any tab",
         {u"tg-1"_s, u"tg-all"_s, u"tg-2"_s},
         1,
         0,
         -3,
         {u"tg-all"_s, u"tg-1"_s, u"tg-2"_s}},
    };
    // One screen serves every case; each case gets a fresh strip, deleted at its end so the next
    // starts clean.
    listtest::ListScreen screen({});
    for (const auto& c : cases) {
        auto* strip = new FolderTabs(&screen.root);
        strip->setGeometry(0, 0, 380, 50);
        strip->show();
        strip->setTabs(tabsOf(c.tabs), c.tabs.first());
        strip->setEditing(true);
        std::optional<QStringList> dropped;
        // dropped stays nullopt unless the strip reports a reorder, so a drag that does nothing
        // fails the comparison.
        strip->onReorder = [&](const QStringList& ids) { dropped = ids; };
        const QPoint from = middleOf(*strip, c.from);
        // The distance runs from the dragged tab's middle to the target tab's middle plus the
        // nudge.
        holdAndDrag(strip, from, middleOf(*strip, c.over).x() + c.nudge - from.x());
        EXPECT_EQ(dropped, c.order) << c.name;
        delete strip;
    }
}

TEST(TelegramOrder, AHoldEntersReorderAndDoneStoresTheOrderForThatAccount) {
    // The list and the served document both start from storedOrders, so the row opens in the
    // primary account's stored order.
    listtest::ListScreen screen({chat(u"own"_s)}, storedOrders());
    storeWrites(screen, storedOrders());
    screen.service->alwaysReturn(u"telegramFolders"_s, accountFolders());
    screen.view->selectTab(u"telegram"_s);
    FolderTabs* row = screen.view->telegramTabs();
    ASSERT_TRUE(waitFor([&] { return row->isVisible(); }));
    // The stored order of the primary account puts Friends first.
    ASSERT_EQ(idsOf(row->tabs()), (QStringList{u"tg-2"_s, u"tg-all"_s, u"tg-1"_s}));

    // A short press chooses; a held one enters the reorder mode and chooses nothing.
    QTest::mouseClick(row, Qt::LeftButton, {}, middleOf(*row, 2));
    // A short click on tab 2, tg-1, chooses that folder without entering reorder.
    EXPECT_EQ(screen.view->pass().place.telegramFolder->id, u"tg-1"_s);
    EXPECT_FALSE(screen.view->telegramOrder());
    QTest::mousePress(row, Qt::LeftButton, {}, middleOf(*row, 0));
    QTest::qWait(long_press::kHoldMs + 80);
    QTest::mouseRelease(row, Qt::LeftButton, {}, middleOf(*row, 0));
    // A held press on tab 0 enters reorder with the order the row showed, and tg-1 stays chosen.
    EXPECT_EQ(screen.view->telegramOrder(), (QStringList{u"tg-2"_s, u"tg-all"_s, u"tg-1"_s}));
    EXPECT_EQ(screen.view->pass().place.telegramFolder->id, u"tg-1"_s);
    EXPECT_TRUE(row->editing());
    // While reordering, tab sliding is off and the done button takes the place of the field.
    EXPECT_FALSE(screen.view->canvas()->slideEnabled);
    EXPECT_TRUE(screen.view->desktopRow()->doneButton()->isVisible());
    EXPECT_FALSE(screen.view->desktopRow()->field()->isVisible());

    // Work goes first; the row shows the pending order until Done.
    holdAndDrag(row, middleOf(*row, 2), middleOf(*row, 0).x() - 3 - middleOf(*row, 2).x());
    const QStringList moved{u"tg-1"_s, u"tg-2"_s, u"tg-all"_s};
    // Dropping tg-1 3 px left of the first tab's middle puts it first; until Done only the pending
    // order changes.
    EXPECT_EQ(screen.view->telegramOrder(), moved);
    EXPECT_EQ(idsOf(row->tabs()), moved);
    EXPECT_EQ(screen.view->foldersDocument().telegramOrder(std::nullopt), QStringList{u"tg-2"_s});

    QTest::mouseClick(screen.view->desktopRow()->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(screen.view->telegramOrder());
    EXPECT_FALSE(row->editing());
    EXPECT_TRUE(screen.view->desktopRow()->field()->isVisible());
    // Done clears the pending order at once, but the stored order arrives through the
    // updateFolders round trip, hence the wait; acc2's order is left as it was.
    ASSERT_TRUE(waitFor([&] { return screen.view->foldersDocument().telegramOrder(std::nullopt) == moved; }));
    EXPECT_EQ(screen.view->foldersDocument().telegramOrder(u"acc2"_s), QStringList{u"tg-9"_s});
    EXPECT_EQ(idsOf(row->tabs()), moved);
}

TEST(TelegramOrder, ABackRequestEndsTheReorderAndStoresItUnmoved) {
    listtest::ListScreen screen({chat(u"own"_s)}, storedOrders());
    storeWrites(screen, storedOrders());
    screen.service->alwaysReturn(u"telegramFolders"_s, accountFolders());
    screen.view->selectTab(u"telegram"_s);
    FolderTabs* row = screen.view->telegramTabs();
    ASSERT_TRUE(waitFor([&] { return row->isVisible(); }));
    // A right click also enters reorder, with nothing dragged.
    QTest::mouseClick(row, Qt::RightButton, {}, middleOf(*row, 1));
    ASSERT_TRUE(screen.view->telegramOrder());
    // back returns true since it had something to undo, and it ends only the reorder, leaving the
    // telegram tab chosen.
    EXPECT_TRUE(screen.view->back());
    EXPECT_FALSE(screen.view->telegramOrder());
    EXPECT_EQ(screen.view->pass().tab, u"telegram"_s);  // one thing undone at a time
    const QStringList shown{u"tg-2"_s, u"tg-all"_s, u"tg-1"_s};
    // Even with nothing moved, ending the reorder stores the order the row showed.
    ASSERT_TRUE(waitFor([&] { return screen.view->foldersDocument().telegramOrder(std::nullopt) == shown; }));
}

TEST(TelegramOrder, TheShownTelegramAccountIsPublishedAfterTheFrame) {
    for (const bool login : {true, false}) {
        listtest::ListScreen screen({chat(u"own"_s)}, storedOrders());
        BridgeStatus status;
        // Only with a primary login is a TelegramTab expected to be published.
        if (login) status.primary = BridgeLogin{.id = u"l1"_s, .name = u"Me"_s};
        screen.service->alwaysReturn(u"telegramStatus"_s, status);
        screen.service->alwaysReturn(u"telegramFolders"_s, accountFolders());
        const auto published = [&] { return screen.container->read(create_chat::telegramTabProvider); };
        screen.view->selectTab(u"telegram"_s);
        const std::optional<create_chat::TelegramTab> wanted =
            login ? std::optional(create_chat::TelegramTab{std::nullopt}) : std::nullopt;
        // Without a login the condition also needs a published value, so it waits the full 500 ms
        // and returns false; with a login it returns true.
        EXPECT_EQ(waitFor([&] { return published() == wanted && published(); }, 500), login);
        EXPECT_EQ(published(), wanted) << login;
        screen.view->selectTab(u"all"_s);
        // Switching to all does not unpublish at once; the change lands only after queued events
        // are processed.
        EXPECT_EQ(published(), wanted) << "not within the frame";
        QCoreApplication::processEvents();
        EXPECT_EQ(published(), std::nullopt);
    }
}

TEST(TelegramOrder, LookOfTheReorderMode) {
    for (bool dark : {false, true}) {
        listtest::ListScreen screen({chat(u"own"_s)}, storedOrders(), dark);
        screen.service->alwaysReturn(u"telegramFolders"_s, accountFolders());
        screen.view->selectTab(u"telegram"_s);
        FolderTabs* row = screen.view->telegramTabs();
        ASSERT_TRUE(waitFor([&] { return row->isVisible(); }));
        // Each theme enters reorder by a right click and grabs its own named image.
        QTest::mouseClick(row, Qt::RightButton, {}, middleOf(*row, 0));
        ASSERT_TRUE(row->editing());
        QTest::qWait(200);  // a quarter turn of the wobble
        screen.grab(dark ? u"telegram-reorder-dark"_s : u"telegram-reorder-light"_s);
    }
}
