/*
 * Tests DesktopHome's column modes and widths and its separators' saved settings. They also cover
 * how the chat pane swaps or gives up its page, screenshots in both themes, and the main menu's
 * Telegram entry. HomeDesk replaces the desktop parts so that a third column exists and the
 * compose target is always chat !a. As a result, three columns appear only while !a is open. Each
 * case builds a fresh HomeDesk and waits until the chat list provider holds the three seeded
 * chats.
 */
#include "desktop_fixture.h"
#include "features/desktop/desktop_home.h"
#include "features/desktop/main_menu.h"
#include "data/providers/telegram_tab.h"

#include <QDir>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace desktoptest;

namespace {

// A stand-in for the emoji panel: a filled column.
class PanelStandIn final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills with the theme's panel colour so the column shows up in screenshots.
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), RavlenThemeContext::colors(this).panelFill);
    }
};

std::vector<prov::Override> withThirdColumn() {
    return {desktop_home::desktopPartsProvider.overrideWith([](prov::Ref) {
        DesktopParts parts;
        parts.chatList = desktop_home::plainChatList;
        parts.conversation = desktop_home::pendingConversation;
        parts.thirdColumn = [](prov::Container&, QWidget* parent) -> QWidget* { return new PanelStandIn(parent); };
        // The compose target is fixed to !a, which decides when the third column appears.
        parts.composeTargetChat = [] { return std::optional<QString>(u"!a"_s); };
        return parts;
    })};
}

struct HomeDesk : Desk {
    DesktopHome* home = nullptr;
    explicit HomeDesk(bool dark = false, AppLanguage language = AppLanguage::en)
        : Desk(dark, language, withThirdColumn()) {
        // The tabbed third-column setting is turned on before the home is constructed.
        settings()->setThirdColumn({.tabbedSection = true});
        home = new DesktopHome(*container, &root);
        root.resize(1200, 700);
        home->resize(1200, 700);
        root.show();
        // Three chats, with 2, 0 and 14 unread.
        chats({chat(u"!a"_s, u"Anna"_s, 2), chat(u"!b"_s, u"Boris"_s), chat(u"!c"_s, u"Project room"_s, 14)});
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return container->read(providers::chatsProvider).current().has_value(); }, 2000));
    }
    std::shared_ptr<ChatPaneController> pane() const { return container->notifier(chat_pane::chatPaneProvider); }
};

// Writes the shot as a PNG under the build directory's shots folder, creating the folder if
// needed, and returns the image.
QImage grabInto(QWidget& view, const QString& name) {
    const QImage image = view.grab().toImage();
    const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
    QDir().mkpath(folder);
    image.save(folder + u'/' + name + u".png"_s);
    return image;
}

}  // namespace

TEST(DesktopHome, ColumnsFollowTheWidthAndTheOpenChat) {
    HomeDesk desk;
    EXPECT_TRUE(desk.container->read(chat_pane::chatPaneActiveProvider));
    EXPECT_EQ(desk.home->columnsLayout().mode, columns::Mode::two);
    // The user has folders: the side folder bar takes 72 of the list's width.
    ASSERT_TRUE(desk.home->columnsLayout().sideFolderBar);
    // 1200 minus the 72-pixel bar leaves 1128. 1128 × 5/14 = 402.86, which rounds to 403, and
    // adding 72 gives 475.
    EXPECT_EQ(desk.home->listView()->width(), qRound(1128 * 5.0 / 14.0) + 72);
    // Opening the compose target !a brings in the third column.
    desk.pane()->open(u"!a"_s, std::nullopt);
    EXPECT_EQ(desk.home->columnsLayout().mode, columns::Mode::three);
    EXPECT_TRUE(desk.home->thirdColumn()->isVisible());
    EXPECT_TRUE(desk.home->chatColumn()->scope().thirdColumn);
    // The panel writing to another chat: two columns again.
    desk.pane()->open(u"!b"_s, std::nullopt);
    EXPECT_EQ(desk.home->columnsLayout().mode, columns::Mode::two);
    // At 600 wide only one column fits, so the list hides and the chat page is told it is alone.
    desk.home->resize(600, 700);
    EXPECT_EQ(desk.home->columnsLayout().mode, columns::Mode::one);
    EXPECT_FALSE(desk.home->listView()->isVisible());
    EXPECT_TRUE(DesktopColumnScope::oneColumnOf(desk.home->chatColumn()->page()));
    // Closing the pane brings the list back and leaves no page.
    desk.pane()->close();
    EXPECT_TRUE(desk.home->listView()->isVisible());
    EXPECT_FALSE(desk.home->chatColumn()->page());
}

TEST(DesktopHome, TheListSeparatorSavesItsRatioAtTheEnd) {
    HomeDesk desk;
    desk.home->dragList(72 + 129);  // collapses; positions count from the folder bar's edge
    // The list collapses to 66 pixels, beside the 72-pixel bar.
    EXPECT_EQ(desk.home->listView()->width(), 66 + 72);
    // While dragging, the saved ratio is left as it was; it is written only at endDrag. A
    // collapsed list is saved as 0.
    EXPECT_NE(desk.settings()->state().desktopListRatio, 0);
    desk.home->endDrag();
    EXPECT_EQ(desk.settings()->state().desktopListRatio, 0);
    // 564 is half of the 1128 pixels beyond the bar, so the saved ratio is 0.5.
    desk.home->dragList(72 + 564);
    desk.home->endDrag();
    EXPECT_DOUBLE_EQ(desk.settings()->state().desktopListRatio, 0.5);
    desk.pane()->open(u"!a"_s, std::nullopt);
    desk.home->dragThird(1200 - 500);  // wider than the most
    desk.home->endDrag();
    // Asking for 500 pixels saves the capped width of 392.
    EXPECT_EQ(desk.settings()->state().thirdColumnWidth, 392);
}

TEST(ChatPane, OpeningTheSameChatKeepsItsViewAndAGoneChatClearsThePane) {
    HomeDesk desk;
    // Reopening the same chat, even under a new title, keeps its page.
    chat_pane::openChat(desk.home, *desk.container, u"!a"_s, u"Anna"_s);
    QPointer<QWidget> first = desk.home->chatColumn()->page();
    ASSERT_TRUE(first);
    // An overlay over the home closes when a chat opens.
    auto* box = main_menu::showDesktopBox(desk.home, new QWidget);
    QPointer<QWidget> boxAlive(box);
    chat_pane::openChat(desk.home, *desk.container, u"!a"_s, u"Another title"_s);
    EXPECT_EQ(desk.home->chatColumn()->page(), first.data());
    // Runs the deferred deletes so that the box closed by openChat is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(boxAlive);
    // Another chat replaces the page without clearing the pane.
    chat_pane::openChat(desk.home, *desk.container, u"!b"_s);
    EXPECT_FALSE(first);
    EXPECT_EQ(desk.container->read(chat_pane::chatPaneProvider)->chatId, u"!b"_s);
    // The conversation closing itself gives the pane up.
    delete desk.home->chatColumn()->page();
    EXPECT_FALSE(desk.container->read(chat_pane::chatPaneProvider));
    // A section replaces the pane's content and closes its chat.
    chat_pane::openChat(desk.home, *desk.container, u"!c"_s);
    chat_pane::openSection(desk.home, *desk.container, [](QWidget* parent) {
        auto* page = new QWidget(parent);
        page->setObjectName(u"section"_s);
        return page;
    });
    EXPECT_FALSE(desk.container->read(chat_pane::chatPaneProvider));
    ASSERT_TRUE(desk.home->chatColumn()->page());
    EXPECT_EQ(desk.home->chatColumn()->page()->objectName(), u"section"_s);
    // Deleting the home leaves the pane inactive.
    delete desk.home;
    EXPECT_FALSE(desk.container->read(chat_pane::chatPaneActiveProvider));
}

TEST(DesktopLook, OneTwoAndThreeColumnsInBothThemes) {
    for (const bool dark : {false, true}) {
        const QString suffix = dark ? u"-dark"_s : u"-light"_s;
        HomeDesk desk(dark);
        // A waiting-for-network status is pushed so that it shows in the shots; the wait lets it
        // arrive.
        desk.service->push(u"connectionStatus"_s, QString(), ConnectionStatus::waitingForNetwork);
        QTest::qWait(200);
        desk.home->resize(1000, 640);
        grabInto(*desk.home, u"desktop-two"_s + suffix);
        desk.pane()->open(u"!a"_s, std::nullopt);
        desk.home->resize(1240, 640);
        EXPECT_EQ(desk.home->columnsLayout().mode, columns::Mode::three);
        grabInto(*desk.home, u"desktop-three"_s + suffix);
        desk.home->resize(560, 640);
        grabInto(*desk.home, u"desktop-one"_s + suffix);
        desk.home->resize(1000, 640);
        auto* menu = main_menu::showMainMenu(desk.home, *desk.container, {});
        // The wait gives the menu time to open before the grab, and the whole window is grabbed so
        // the overlay is included.
        QTest::qWait(260);
        grabInto(*desk.home->window(), u"desktop-menu"_s + suffix);
        EXPECT_EQ(menu->panel()->width(), 274);
        menu->dismiss();
    }
}

TEST(MainMenu, TheTelegramEntriesFollowTheChatListsTelegramTab) {
    const struct {
        const char* name;
        std::optional<create_chat::TelegramTab> tab;
        // The outer optional separates "no screen opened" (nullopt) from "opened for the primary
        // account" (an empty inner value).
        std::optional<std::optional<QString>> opened;  // the account the new group was made for
    } cases[] = {
        {"no Telegram tab", std::nullopt, std::nullopt},
        {"the primary account", create_chat::TelegramTab{std::nullopt}, std::optional<QString>()},
        {"a second account", create_chat::TelegramTab{u"acc2"_s}, std::optional<QString>(u"acc2"_s)},
    };
    for (const auto& c : cases) {
        HomeDesk desk;
        desk.container->notifier(create_chat::telegramTabProvider)->show(c.tab);
        std::optional<std::optional<QString>> opened;
        main_menu::Screens screens;
        // Records the account the entry was opened for, instead of building the real screen.
        screens.telegramNewGroup = [&](const std::optional<QString>& account, QWidget*) -> QWidget* {
            opened = account;
            return new QWidget;
        };
        auto* menu = main_menu::showMainMenu(desk.home, *desk.container, screens);
        menu->choose(u"menu-new-telegram-group"_s);
        EXPECT_EQ(opened, c.opened) << c.name;
    }
}
