// The archive page: which chats it shows, when it closes itself, the pin order it holds
// while a reorder is written, back with chosen chats, the settings page, and its look.

#include "features/chat_list/archive_rules.h"
#include "features/chat_list/archive_screen.h"
#include "widgets/ravlen_switch.h"
#include "widgets/settings_rows.h"
#include "tests/features/chat_list/list_fixture.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using listtest::chat;
using listtest::waitFor;

namespace {

// An archived chat: isLowPriority marks it archived, and a given pin value also makes it pinned
// with that pinOrder.
ChatSummary archived(const QString& id, int minutesAgo, ChatNetwork network = ChatNetwork::ravlen,
                     std::optional<double> pin = std::nullopt) {
    ChatSummary c = chat(id, minutesAgo);
    c.isLowPriority = true;
    c.network = network;
    if (pin) {
        c.isPinned = true;
        c.pinOrder = pin;
    }
    return c;
}

// Ids in the order the page would show them.
QStringList idsOf(const ShownChats& shown) {
    QStringList ids;
    for (const auto& c : shown.all()) ids << c.id;
    return ids;
}

}  // namespace

TEST(ArchiveRules, ShowsTheArchivedChatsOfTheTab) {
    ChatFolder excluding;
    excluding.id = u"groups"_s;
    excluding.include = {FolderChatType::groups, FolderChatType::contacts, FolderChatType::nonContacts};
    excluding.exclude = {FolderExclusion::archived};
    ChatFolder keeping = excluding;
    keeping.exclude = {};
    // Shared input for every case: two unpinned archived ravlen chats (new is 1 minute old, old is
    // 30), one chat not archived, one archived Telegram chat, and two pins with orders 1.0 for p1
    // and 2.0 for p2.
    const auto chats = std::make_shared<const QList<ChatSummary>>(QList<ChatSummary>{
        archived(u"old"_s, 30), archived(u"new"_s, 1), chat(u"plain"_s, 2), archived(u"tg"_s, 3, ChatNetwork::telegram),
        archived(u"p2"_s, 50, ChatNetwork::ravlen, 2.0), archived(u"p1"_s, 40, ChatNetwork::ravlen, 1.0)});
    // Ids as one text, split at blanks; the pin order none when null.
    const auto list = [](const char* text) { return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts); };
    struct Case {
        const char* name;
        std::optional<ChatFolder> folder;
        const char* pinOrder;
        const char* leaving;
        const char* ids;
    };
    // On All, pins come first by pinOrder (p1 at 1.0 before p2 at 2.0), then the rest newest
    // first: new at 1 minute before old at 30. plain is not archived and tg is bridged, so neither
    // shows.
    const Case cases[] = {
        {"All: the own network only, pins first", std::nullopt, nullptr, "", "p1 p2 new old"},
        {"a folder that keeps archived chats has no archive", keeping, nullptr, "", ""},
        {"a folder's archive holds what the folder includes", excluding, nullptr, "", "p1 p2 new tg old"},
        {"a dragged order shows while it names the pins", std::nullopt, "p2 p1", "", "p2 p1 new old"},
        // A chat pinned or unpinned meanwhile: the service's order shows.
        {"an order of other pins is left alone", std::nullopt, "p2 p1 new", "", "p1 p2 new old"},
        {"rows swiped away are gone at once", std::nullopt, nullptr, "new", "p1 p2 old"},
    };
    // leaving and the optional pin order are rebuilt from text for each case before asking for the
    // shown list.
    for (const auto& c : cases) {
        const QStringList leavingIds = list(c.leaving);
        QSet<QString> leaving(leavingIds.begin(), leavingIds.end());
        const auto order = c.pinOrder ? std::optional(list(c.pinOrder)) : std::nullopt;
        EXPECT_EQ(idsOf(archive_rules::shownChats(chats, c.folder, leaving, order)), list(c.ids)) << c.name;
    }
}

TEST(ArchiveRules, ClosesOnceAfterItsLastChatLeft) {
    struct Case {
        const char* name;
        QList<bool> shown;  // whether each build shows chats
        QList<bool> closes;
    };
    // closesNow is true only on the first build with no chats after a build that showed some. The
    // state remembers that it already fired, so the third case closes once even when chats return
    // and leave again.
    const Case cases[] = {
        {"opened empty stays open", {false, false}, {false, false}},
        {"losing the last chat closes", {true, false}, {false, true}},
        {"only once, even when chats come back and go again", {true, false, true, false}, {false, true, false, false}},
    };
    for (const auto& c : cases) {
        archive_rules::Closing state;
        QList<bool> closes;
        for (bool shown : c.shown) closes << archive_rules::closesNow(state, shown);
        EXPECT_EQ(closes, c.closes) << c.name;
    }
}

namespace {

// Hides the list view and opens ArchiveScreen on the same root and container. The base fixture's
// first list push has already happened by then, so the page starts with those chats.
struct ArchivePage : listtest::ListScreen {
    ArchiveScreen* page = nullptr;
    explicit ArchivePage(QList<ChatSummary> chats, bool dark = false, std::optional<QString> folderId = std::nullopt)
        : ListScreen(chats, ChatFolders{}, dark) {
        view->hide();
        page = new ArchiveScreen(*container, std::move(folderId), &root);
        page->resize(root.size());
        page->show();
        QCoreApplication::processEvents();
    }
    // The page is deleted here, before the base destructor deletes the view and resets the
    // container the page was built from.
    ~ArchivePage() { delete page; }
};

}  // namespace

TEST(ArchiveScreen, ClosesItselfOnceWhenTheLastChatIsUnarchived) {
    ArchivePage screen({archived(u"a"_s, 1), chat(u"b"_s, 2)});
    QSignalSpy close(screen.page, &ArchiveScreen::closeRequested);
    EXPECT_EQ(idsOf(screen.page->shown()), QStringList{u"a"_s});
    // a is no longer archived, so the archive empties and the page asks to close.
    screen.push({chat(u"a"_s, 1), chat(u"b"_s, 2)});
    ASSERT_TRUE(waitFor([&] { return close.count() == 1; }));
    // b is archived and then unarchived again; the archive empties a second time, but the count
    // has to stay at 1.
    screen.push({chat(u"a"_s, 1), archived(u"b"_s, 2)});
    screen.push({chat(u"a"_s, 1), chat(u"b"_s, 2)});
    QCoreApplication::processEvents();
    EXPECT_EQ(close.count(), 1);
}

TEST(ArchiveScreen, BackWithChosenChatsEndsTheChoiceAndStays) {
    ArchivePage screen({archived(u"a"_s, 1), archived(u"b"_s, 2)});
    QSignalSpy close(screen.page, &ArchiveScreen::closeRequested);
    screen.page->toggleSelected(u"a"_s);
    EXPECT_TRUE(screen.page->selectionBar()->isVisible());
    // While chats are chosen, back only ends the choice and returns false; the next back returns
    // true and asks to close.
    EXPECT_FALSE(screen.page->back());
    EXPECT_FALSE(screen.page->selection().selecting());
    EXPECT_EQ(close.count(), 0);
    EXPECT_TRUE(screen.page->back());
    EXPECT_EQ(close.count(), 1);
}

TEST(ArchiveScreen, ADraggedPinOrderHoldsUntilItsWriteEnds) {
    ArchivePage screen({archived(u"p1"_s, 5, ChatNetwork::ravlen, 1.0), archived(u"p2"_s, 6, ChatNetwork::ravlen, 2.0),
                        archived(u"x"_s, 1)});
    // willHold stops the reorderPinned call at a gate, so the test can look at the page while the
    // write is pending.
    auto gate = screen.service->willHold(u"reorderPinned"_s);
    // Moving row 0 to row 1 swaps the two pins, so p2 shows first.
    screen.page->reorderPins(0, 1);
    EXPECT_EQ(idsOf(screen.page->shown()), (QStringList{u"p2"_s, u"p1"_s, u"x"_s}));
    // A list update before the write is stored still shows the dragged order.
    screen.push({archived(u"p1"_s, 5, ChatNetwork::ravlen, 1.0), archived(u"p2"_s, 6, ChatNetwork::ravlen, 2.0),
                 archived(u"x"_s, 0)});
    EXPECT_EQ(idsOf(screen.page->shown()), (QStringList{u"p2"_s, u"p1"_s, u"x"_s}));
    // Once the call has reached the gate, its first argument is the new pin order.
    ASSERT_TRUE(waitFor([&] { return gate.reached(); }));
    EXPECT_EQ(screen.service->callsOf(u"reorderPinned"_s).at(0).arg<QList<QString>>(0),
              (QList<QString>{u"p2"_s, u"p1"_s}));
    gate.open();
    // The pushed chats still carry pinOrder 1.0 for p1 and 2.0 for p2. So once the held order is
    // dropped after the write, the page shows p1 before p2 again.
    ASSERT_TRUE(waitFor([&] { return !screen.page->pinOrder(); }));
    EXPECT_EQ(idsOf(screen.page->shown()), (QStringList{u"p1"_s, u"p2"_s, u"x"_s}));
}

TEST(ArchiveScreen, AFailedReorderIsToldAndFallsBack) {
    ArchivePage screen(
        {archived(u"p1"_s, 5, ChatNetwork::ravlen, 1.0), archived(u"p2"_s, 6, ChatNetwork::ravlen, 2.0)});
    // The write fails, so the page has to show a notice and drop its held order.
    screen.service->willFail(u"reorderPinned"_s, ChatException(ChatError::network, u"offline"_s));
    screen.page->reorderPins(1, 0);
    ASSERT_TRUE(waitFor([&] { return !screen.page->pinOrder(); }));
    EXPECT_FALSE(screen.page->notice()->text().isEmpty());
    EXPECT_EQ(idsOf(screen.page->shown()), (QStringList{u"p1"_s, u"p2"_s}));
}

TEST(ArchiveScreen, ATapOpensTheChatUnlessChatsAreChosen) {
    ArchivePage screen({archived(u"a"_s, 1), archived(u"b"_s, 2)});
    QSignalSpy opened(screen.page, &ArchiveScreen::chatOpened);
    // Clicks the center of a row's rectangle on the page canvas.
    const auto click = [&](int row) {
        const QPoint at = screen.page->canvas()->rowRect(row).center().toPoint();
        QTest::mouseClick(screen.page->canvas(), Qt::LeftButton, {}, at);
    };
    click(0);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), u"a"_s);
    screen.page->toggleSelected(u"a"_s);
    // With a chat chosen, a tap adds the tapped chat to the choice and does not open it.
    click(1);
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(screen.page->selection().selectedIds(), (QStringList{u"a"_s, u"b"_s}));
}

TEST(ArchiveScreen, TheFoldersOptionHidesWhileUnmutedChatsStayArchived) {
    ArchivePage screen({archived(u"a"_s, 1)});
    std::optional<ChatFolders> stored = ChatFolders{};
    stored->keepArchivedInFolders = true;
    // Makes the fake act as a folder store. Each updateFolders applies the passed update function
    // to stored and pushes the result back through watchFolders, as a live sync would.
    screen.service->alwaysAnswer(u"updateFolders"_s, [&](const testsupport::FakeCall& call) {
        stored = call.arg<std::function<ChatFolders(const std::optional<ChatFolders>&)>>(0)(stored);
        screen.service->push<std::optional<ChatFolders>>(u"watchFolders"_s, stored);
    });
    // Starts with keepArchivedInFolders on, so the test can check later that hiding the option did
    // not lose this value.
    screen.service->push<std::optional<ChatFolders>>(u"watchFolders"_s, stored);
    screen.page->onMore(archive_rules::ArchiveMore::settings);
    QWidget* settings = screen.page->openedPage();
    ASSERT_NE(settings, nullptr);
    // The rows of the page as built last (rows of an earlier build are hidden on their way out).
    const auto row = [&](const char* key) -> SwitchRow* {
        for (auto* r : settings->findChildren<SwitchRow*>(QString::fromUtf8(key)))
            if (r->isVisibleTo(settings)) return r;
        return nullptr;
    };
    ASSERT_NE(row("archive-keep-folders"), nullptr);
    ASSERT_NE(row("archive-keep-unmuted"), nullptr);
    // Turning keep-unmuted on writes it to the store and makes the rebuilt page drop the folders
    // option.
    QTest::mouseClick(row("archive-keep-unmuted"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return stored->keepArchivedUnmuted; }));
    ASSERT_TRUE(waitFor([&] { return row("archive-keep-folders") == nullptr; }));
    // The hidden option keeps its value and shows it again.
    ASSERT_TRUE(waitFor([&] { return row("archive-keep-unmuted") != nullptr; }));
    // Turning keep-unmuted off again brings the folders option back, still on.
    QTest::mouseClick(row("archive-keep-unmuted"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return row("archive-keep-folders") != nullptr; }));
    EXPECT_TRUE(stored->keepArchivedInFolders);
    EXPECT_TRUE(row("archive-keep-folders")->toggle()->value());
}

TEST(ArchiveScreen, Look) {
    // Grabs the archive, its help and its settings page once in the light theme and once in the
    // dark.
    for (bool dark : {false, true}) {
        ArchivePage screen({archived(u"Design team"_s, 3, ChatNetwork::ravlen, 1.0), archived(u"Old news"_s, 90),
                            archived(u"Weekend plans"_s, 600), chat(u"Not archived"_s, 1)},
                           dark);
        const QString theme = dark ? u"dark"_s : u"light"_s;
        // screen.grab creates the shots folder, which the help image saved below relies on.
        screen.grab(u"archive-"_s + theme);
        QWidget* help = archive_screen::showArchiveHelp(screen.page, *screen.container, {});
        QCoreApplication::processEvents();
        const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
        help->grab().save(folder + u"/archive-help-"_s + theme + u".png"_s);
        // Closes the help before the settings page is opened and grabbed.
        help->close();
        screen.page->openSettings();
        QCoreApplication::processEvents();
        screen.grab(u"archive-settings-"_s + theme);
    }
}
