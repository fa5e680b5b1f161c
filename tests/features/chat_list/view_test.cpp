/*
 * Drives the chat list view through the ListScreen fixture, one behaviour per test: row order with
 * pins, painting only visible tiles with reused slots, redrawing only changed rows, empty texts,
 * mouse and keyboard handling, and searches for messages. Each test builds its own screen from a
 * list of chat summaries, and push() replaces that list. Theme tests grab the screen once light
 * and once dark under a fixed name.
 */
#include "list_fixture.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace listtest;

namespace {

// Pins a chat at the given order. Pinned chats sort by this value ahead of the unpinned ones.
ChatSummary pinnedChat(ChatSummary c, double order) {
    c.isPinned = true;
    c.pinOrder = order;
    return c;
}

QList<ChatSummary> manyChats(int n) {
    QList<ChatSummary> chats;
    // Ids run !c0:test upward, with second arguments from 1 to n, so the list order follows the
    // index.
    for (int i = 0; i < n; ++i) chats << chat(u"!c%1:test"_s.arg(i), i + 1);
    return chats;
}

}  // namespace

TEST(ChatListView, ShowsTheChatsOfTheServiceInOrder) {
    ListScreen screen({chat(u"b"_s, 5), pinnedChat(chat(u"p"_s, 9), 0.5), chat(u"a"_s, 1)});
    // Pinned p comes first despite its larger second argument. a, with 1, sorts before b, with 5.
    EXPECT_EQ(screen.rowKeys(), (QStringList{u"p"_s, u"a"_s, u"b"_s}));
    // A message into b moves it to the top of the others.
    auto b = chat(u"b"_s, 0);
    b.unreadCount = 2;
    // Pushing b again with 0 lifts it above a, while p stays pinned on top.
    screen.push({b, pinnedChat(chat(u"p"_s, 9), 0.5), chat(u"a"_s, 1)});
    EXPECT_EQ(screen.rowKeys(), (QStringList{u"p"_s, u"b"_s, u"a"_s}));
}

TEST(ChatListView, LaysOutOnlyTheVisibleTilesAndReusesThem) {
    ListScreen screen(manyChats(2000));
    QCoreApplication::processEvents();
    screen.root.repaint();
    // Row count that fits the canvas, plus one for a row cut at the edge. A canvas 10.5 rows high
    // gives ceil(10.5) + 1 = 12.
    const int shownRows = int(std::ceil(screen.view->canvas()->height() / chat_tile::rowHeight)) + 1;
    EXPECT_GT(screen.view->canvas()->paintedTiles(), 0);
    EXPECT_LE(screen.view->canvas()->paintedTiles(), shownRows);
    const int made = screen.view->canvas()->slotsMade();
    EXPECT_LE(made, shownRows);
    // Scrolling far down draws other rows with the same slots.
    screen.view->canvas()->scrollTo(62 * 1500);
    screen.view->canvas()->repaint();
    EXPECT_LE(screen.view->canvas()->paintedTiles(), shownRows);
    // Scrolling may add at most one slot, and the rest are reused for the new rows.
    EXPECT_LE(screen.view->canvas()->slotsMade(), made + 1);
}

TEST(ChatListView, OneChangedChatRedrawsOneTile) {
    auto chats = manyChats(50);
    chats[0] = pinnedChat(chats[0], 0.1);
    chats[1] = pinnedChat(chats[1], 0.2);
    ListScreen screen(chats);
    screen.view->canvas()->repaint();
    // The second pinned chat gets an unread count: it stays in place.
    chats[1].unreadCount = 3;
    screen.push(chats);
    // Row 1 is the second pinned chat. Its place does not change, so only that row is marked for
    // redraw.
    EXPECT_EQ(screen.view->canvas()->dirtyRows(), QList<int>{1});
    // The same list again draws nothing.
    screen.push(chats);
    // An identical push marks no rows.
    EXPECT_TRUE(screen.view->canvas()->dirtyRows().isEmpty());
}

TEST(ChatListView, EmptyTexts) {
    {
        ListScreen screen({});
        ASSERT_EQ(screen.view->canvas()->rows().size(), 1);
        EXPECT_EQ(screen.view->canvas()->rows()[0].text, u"Start your first chat"_s);
    }
    {
        ChatFolders folders;
        ChatFolder f;
        f.id = u"f1"_s;
        f.name = u"Work"_s;
        // The folder only excludes archived chats. Selecting it still leaves its list empty here,
        // so the one row carries the folder's empty text.
        f.exclude = {FolderExclusion::archived};
        folders.folders << f;
        ListScreen screen({chat(u"a"_s)}, folders);
        screen.view->selectTab(u"f1"_s);
        ASSERT_EQ(screen.view->canvas()->rows().size(), 1);
        EXPECT_EQ(screen.view->canvas()->rows()[0].text, u"No chats here yet"_s);
    }
}

TEST(ChatListView, ClickOpensAndRightClickSelects) {
    ListScreen screen({chat(u"a"_s, 1), chat(u"b"_s, 2)});
    QStringList opened;
    QObject::connect(screen.view, &ChatListView::chatOpened, [&](const QString& id, const QString&) { opened << id; });
    auto* canvas = screen.view->canvas();
    const QPoint second = canvas->rowRect(1).center().toPoint();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, second);
    EXPECT_EQ(opened, QStringList{u"b"_s});
    QTest::mouseClick(canvas, Qt::RightButton, {}, second);
    EXPECT_EQ(screen.view->selection().selectedIds(), QStringList{u"b"_s});
    EXPECT_TRUE(screen.view->selectionBar()->isVisible());
    // While selecting a click toggles instead of opening.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->rowRect(0).center().toPoint());
    EXPECT_EQ(screen.view->selection().selectedIds(), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(opened.size(), 1);
    // back() returns true while it has a selection to end, and false once nothing is left to
    // close.
    EXPECT_TRUE(screen.view->back());  // ends the selection
    EXPECT_FALSE(screen.view->selection().selecting());
    EXPECT_FALSE(screen.view->back());
}

TEST(ChatListView, DesktopKeysStepThroughTheChats) {
    ListScreen screen({chat(u"a"_s, 1), chat(u"b"_s, 2)});
    QStringList opened;
    QObject::connect(screen.view, &ChatListView::chatOpened, [&](const QString& id, const QString&) {
        opened << id;
        // Marking the opened chat as open lets the next Alt+Down step on from it rather than from
        // the start.
        screen.view->setOpenChat(id);
    });
    const auto press = [&](int key, Qt::KeyboardModifiers mods, bool repeat = false) {
        QKeyEvent e(QEvent::KeyPress, key, mods, QString(), repeat);
        return screen.view->desktopKey(e);
    };
    EXPECT_TRUE(press(Qt::Key_Down, Qt::AltModifier));
    EXPECT_TRUE(press(Qt::Key_Down, Qt::AltModifier, true));
    // At b, the last chat, the press is still reported as handled, but nothing new opens.
    EXPECT_TRUE(press(Qt::Key_Down, Qt::AltModifier, true));  // past the end: nothing, still taken
    EXPECT_EQ(opened, (QStringList{u"a"_s, u"b"_s}));
    // Adding Ctrl to Alt+Down is not a step key, so the view leaves it unhandled.
    EXPECT_FALSE(press(Qt::Key_Down, Qt::AltModifier | Qt::ControlModifier));
    EXPECT_FALSE(press(Qt::Key_R, Qt::ControlModifier));  // no row under the mouse
}

TEST(ChatListView, GrabsInBothThemes) {
    ChatFolders folders;
    for (auto preset : {FolderPreset::personal, FolderPreset::groups, FolderPreset::unread})
        folders.folders << chat_folders::presetFolder(preset);
    for (const bool dark : {false, true}) {
        QList<ChatSummary> chats;
        auto saved = pinnedChat(chat(u"!saved:test"_s, 3, u"Notes for tomorrow"_s), 0.1);
        saved.isSaved = true;
        saved.isDirect = true;
        chats << saved;
        auto anna = pinnedChat(chat(u"!anna:test"_s, 2, u"See you at the station"_s), 0.2);
        anna.title = u"Anna Lee"_s;
        anna.isDirect = true;
        anna.lastMessage->isMine = true;
        anna.lastMessage->status = MessageStatus::read;
        chats << anna;
        auto team = chat(u"!team:test"_s, 4, u"The build is green again, shipping tonight"_s);
        team.title = u"Release team"_s;
        team.unreadCount = 12;
        team.mentionCount = 1;
        chats << team;
        auto quiet = chat(u"!quiet:test"_s, 30, u"Photo"_s);
        quiet.title = u"Neighbours"_s;
        quiet.unreadCount = 148;
        quiet.isMuted = true;
        quiet.lastMessage->kind = MessageKind::image;
        chats << quiet;
        // Besides time, each chat varies one thing the tile draws: saved, read mark, unread with
        // mention, muted image, Telegram badge, typing or failed send.
        auto tg = chat(u"!tg:test"_s, 60 * 26, u"Ok"_s);
        tg.title = u"Boris (Telegram)"_s;
        tg.network = ChatNetwork::telegram;
        tg.isDirect = true;
        chats << tg;
        auto typing = chat(u"!typing:test"_s, 60 * 24 * 9);
        typing.title = u"Mila"_s;
        typing.isDirect = true;
        typing.typing = {u"Mila"_s};
        chats << typing;
        auto failed = chat(u"!failed:test"_s, 60 * 24 * 3, u"Are you there?"_s);
        failed.title = u"Office"_s;
        failed.lastMessage->isMine = true;
        failed.lastMessage->status = MessageStatus::failed;
        chats << failed;
        // Three low-priority chats, only the first unread. With them present, the first list row
        // is checked to be the archive row.
        for (int i = 0; i < 3; ++i) {
            auto old = chat(u"!arch%1:test"_s.arg(i), 100 + i);
            old.title = u"Old group %1"_s.arg(i + 1);
            old.isLowPriority = true;
            old.unreadCount = i == 0 ? 2 : 0;
            chats << old;
        }
        for (int i = 0; i < 6; ++i) chats << chat(u"!more%1:test"_s.arg(i), 200 + i * 90);
        ListScreen screen(chats, folders, dark);
        screen.view->setOpenChat(u"!anna:test"_s);
        QCoreApplication::processEvents();
        const QImage image = screen.grab(dark ? u"chat-list-dark"_s : u"chat-list-light"_s);
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(screen.view->folderTabs()->isVisible());
        // value(0) gives a default row if the list is empty, so the check fails instead of
        // crashing.
        EXPECT_EQ(screen.view->canvas()->rows().value(0).kind, ListRow::Kind::archive);
    }
}

// The search answers two hits in the chat that is already open. Neither found row may look active,
// and each preview must mark "station" as a highlight.
TEST(ChatListView, MessagesFoundInTheOpenChatAreNotTheActiveRowAndMarkTheMatch) {
    for (const bool dark : {false, true}) {
        listtest::ListScreen screen({listtest::chat(u"ann"_s), listtest::chat(u"bob"_s, 5)}, ChatFolders{}, dark);
        screen.view->setOpenChat(u"ann"_s);
        FoundInChats answer;
        for (const QString& id : {u"$1"_s, u"$2"_s}) {
            ChatMessage m;
            m.id = id;
            m.senderName = u"Anna Lee"_s;
            m.text = u"Meet me at the station at ten"_s;
            m.time = listtest::now.addSecs(-600);
            answer.entries << FoundInChat{u"ann"_s, m};
        }
        screen.service->alwaysReturn(u"searchAllMessages"_s, answer);
        screen.view->desktopRow()->findChild<QLineEdit*>(u"desktop-search"_s)->setText(u"station"_s);
        const auto foundRows = [&] {
            QList<ListRow> out;
            for (const auto& r : screen.view->canvas()->rows())
                if (r.messageId) out << r;
            return out;
        };
        ASSERT_TRUE(listtest::waitFor([&] { return foundRows().size() == 2; }));
        for (const auto& row : foundRows()) {
            EXPECT_FALSE(row.options.active) << row.key.toStdString();
            // Rebuilds the tile face from the row's chat and options at the fixture's fixed now,
            // so the preview pieces can be inspected.
            const TileFace face = chat_tile::faceOf(*row.chat, row.options, UiLanguage::english, listtest::now);
            bool marked = false;
            for (const auto& piece : face.preview)
                marked = marked || (piece.role == TileFace::Role::highlight && piece.text == u"station"_s);
            EXPECT_TRUE(marked) << row.key.toStdString();
        }
        screen.view->canvas()->repaint();
        // The shots are saved under the build directory. mkpath creates the folder if it is
        // missing.
        const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
        QDir().mkpath(folder);
        screen.root.grab().save(folder + (dark ? u"/list-found-dark.png"_s : u"/list-found-light.png"_s));
    }
}
