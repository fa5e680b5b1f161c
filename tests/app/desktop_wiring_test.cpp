/*
 * Tests the desktop wiring over doubles: a signed-in fake chat service, a fake window that records
 * its bounds and minimum sizes, and a channel that records each window call. DesktopApp builds the
 * whole root view in a container that holds these doubles, while the composition-root tests run
 * app_main::start with a temporary folder and memory preferences. The tests cover window calls,
 * interface scale, the mouse back button, the menu, settings, the archive, the third column, and
 * screenshots in both themes.
 */
#include "app/composition_root.h"
#include "app/desktop_wiring.h"
#include "app/lock_view.h"
#include "app/passcode_gate.h"
#include "app/passcode_screens.h"
#include "app/root_view.h"
#include "app/settings_page.h"
#include "features/chat_list/archive_screen.h"
#include "features/chat_list/chat_list_view.h"
#include "features/folders/folders_screen.h"
#include "features/chat/chat_screen.h"
#include "features/chat_compose/chat_conversation.h"
#include "features/chat_compose/composer_chat_input.h"
#include "features/composer/composer_views.h"
#include "features/composer/message_input.h"
#include "features/desktop/autostart.h"
#include "features/desktop/badge_images.h"
#include "features/desktop/desktop_home.h"
#include "features/desktop/desktop_settings_screen.h"
#include "features/desktop/file_opening.h"
#include "features/desktop/folder_bar.h"
#include "features/desktop/main_menu.h"
#include "features/desktop/mouse_back.h"
#include "features/desktop/tabbed_section.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/features/desktop/desktop_fixture.h"
#include "tests/support/run_task.h"
#include "widgets/container_scope.h"
#include "widgets/dialogs.h"
#include "widgets/interface_scale.h"
#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "shell_fixture.h"

#include <QDir>
#include <QMouseEvent>
#include <QTest>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// What the program's window channel was asked, answering as a program that knows the
// small icon size and every other method.
struct RecordedChannel {
    // The list is shared, so the task that call() returns keeps recording into the same list after
    // RecordedChannel is copied or goes out of scope.
    std::shared_ptr<QList<std::pair<QString, QVariant>>> calls =
        std::make_shared<QList<std::pair<QString, QVariant>>>();

    desktop_window::RunnerCall call() const {
        return [calls = calls](QString method, QVariant argument) -> QCoro::Task<engine::MethodResponse> {
            calls->append({method, argument});
            // 24 is the small icon size that the badge test expects later; every other method
            // answers true.
            if (method == u"smallIconSize"_s) co_return engine::MethodResponse::success(24);
            co_return engine::MethodResponse::success(true);
        };
    }
    std::optional<QVariant> last(const QString& method) const {
        // The search runs from the end, so it returns the argument of the most recent call of that
        // method.
        for (auto it = calls->rbegin(); it != calls->rend(); ++it)
            if (it->first == method) return it->second;
        return std::nullopt;
    }
};

// A window with a work area that grows and shrinks as the third column asks.
class GrowingFakeWindow final : public DesktopWindow, public third_column::GrowingWindow {
public:
    async::Stream<QRectF> boundsChanges() override { return {}; }
    async::Stream<bool> focusChanges() override { return {}; }
    async::Stream<std::monostate> closeRequests() override { return {}; }
    void show() override {}
    void hide() override {}
    void activate() override {}
    void minimize() override {}
    bool isVisible() const override { return true; }
    bool isMaximized() const override { return false; }
    QRectF bounds() const override { return rect; }
    void setBounds(const QRectF& b) override { rect = b; }
    // rect starts at 1000 × 700 at (100, 100); the work area of 1600 × 900 bounds how far the
    // window may grow.
    std::optional<QRectF> workArea() const override { return area; }
    void setTitle(const QString&) override {}
    // Every minimum size is kept, so a test can read the one set last.
    void setMinimumSize(const QSizeF& s) override { minimumSizes << s; }
    void setDark(bool) override {}
    void flash() override {}
    QCoro::Task<void> setBadge(desktop::UnreadBadge, QString) override { co_return; }
    QCoro::Task<void> quit() override { co_return; }

    QRectF rect{100, 100, 1000, 700};
    QRectF area{0, 0, 1600, 900};
    QList<QSizeF> minimumSizes;
};

// The whole root view on the desktop over a signed-in chat service double, with the
// composition root's home pieces.
struct DesktopApp {
    std::shared_ptr<testsupport::FakeChatService> service = std::make_shared<testsupport::FakeChatService>();
    std::shared_ptr<GrowingFakeWindow> window = std::make_shared<GrowingFakeWindow>();
    std::unique_ptr<prov::Container> container;
    std::unique_ptr<RavlenChatApp> app;

    explicit DesktopApp(DesktopParts parts = app_main::desktopParts(), Passcode record = {}) {
        // The service is seeded as signed in and connected, so the auth gate can show the home.
        service->seed(u"loggedIn"_s, QString(), true);
        service->seed(u"connectionStatus"_s, QString(), ConnectionStatus::connected);
        // record defaults to {}; the mouse back test passes a PIN record instead.
        std::vector<prov::Override> overrides{
            passcode::passcodeStoreProvider.overrideWithValue(
                std::shared_ptr<PasscodeStore>(std::make_shared<MemoryPasscodeStore>(record))),
            providers::chatServiceProvider.overrideWithValue(std::shared_ptr<ChatService>(service)),
            desktop_window::desktopWindowProvider.overrideWithValue(std::shared_ptr<DesktopWindow>(window)),
            app_tray::appTrayProvider.overrideWithValue(
                std::shared_ptr<AppTray>(std::make_shared<desktoptest::FakeTray>())),
            desktop_home::desktopPartsProvider.overrideWithValue(std::move(parts)),
        };
        container = std::make_unique<prov::Container>(std::move(overrides));
        app = std::make_unique<RavlenChatApp>(*container);
        app->resize(1000, 700);
        app->show();
    }
    ~DesktopApp() {
        // The app is destroyed before the container it reads from, and the scale factor goes back
        // to 1 for the next test.
        app.reset();
        container.reset();
        ui_scale::setFactor(1);
    }
    // This is null when the gate's current widget is not a DesktopHome.
    DesktopHome* home() const { return qobject_cast<DesktopHome*>(app->authGate().current()); }
    QWidget* panePage() const { return home() ? home()->chatColumn()->page() : nullptr; }
    std::shared_ptr<SettingsController> settings() const { return container->notifier(app_settings::settingsProvider); }
    void openSettings() const {
        // Settings are opened through the menu's settings entry, as a user would open them.
        main_menu::showMainMenu(home(), *container, app_main::desktopParts().menu)->choose(u"menu-settings"_s);
    }
};

void pressBack(QWidget* on, Qt::MouseButtons held = Qt::BackButton) {
    // The pressed button is always Back; held gives the buttons that are down, so by default Back
    // is the only one.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), on->mapToGlobal(QPointF(5, 5)), Qt::BackButton, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(on, &press);
}

}  // namespace

// One case for each kind of answer: a value, an error that becomes nullopt, and not-implemented,
// which throws.
TEST(WindowCallAdapter, SuccessCarriesTheValueAnErrorNoneAndAnUnservedChannelThrows) {
    struct Case {
        engine::MethodResponse answer;
        std::optional<QVariant> expected;
        bool throws;
    };
    const Case cases[] = {
        {engine::MethodResponse::success(7), QVariant(7), false},
        {engine::MethodResponse::error(u"bad-args"_s), std::nullopt, false},
        {engine::MethodResponse::notImplemented(), std::nullopt, true},
    };
    for (const auto& c : cases) {
        auto call = desktop_wiring::windowCallOver(
            [answer = c.answer](QString, QVariant) -> QCoro::Task<engine::MethodResponse> { co_return answer; });
        if (c.throws) {
            EXPECT_THROW(runTask(call(u"shellOpen"_s, {}), 5s), WindowCallUnavailable);
        } else {
            EXPECT_EQ(runTask(call(u"shellOpen"_s, {}), 5s), c.expected);
        }
    }
    // An adapter built over an empty RunnerCall throws as well.
    EXPECT_THROW(runTask(desktop_wiring::windowCallOver({})(u"flash"_s, {}), 5s), WindowCallUnavailable);
}

TEST(CompositionRoot, TheDesktopServicesGoThroughTheProgramsWindow) {
    QTemporaryDir dir;
    auto kept = std::make_shared<prefs::MemoryPreferenceStore>();
    QWidget mainWindow;
    RecordedChannel channel;
    StartOptions options;
    options.preferences = [kept]() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> { co_return kept; };
    options.places = AppPlaces::in(dir.filePath(u"base"_s));
    // The program's window is a plain widget, and every window call goes to the recording channel.
    options.mainWindow = &mainWindow;
    options.callWindow = channel.call();
    auto root = runTask(app_main::start(std::move(options)), 20s);
    auto& container = root->container();

    // Received files open through the program.
    auto opener = container.read(file_opener::fileOpenerProvider);
    // Opening a received file must show up as a shellOpen call.
    EXPECT_TRUE(runTask(opener->open(u"/tmp/report.pdf"_s), 5s));
    ASSERT_TRUE(channel.last(u"shellOpen"_s));
    EXPECT_NE(std::dynamic_pointer_cast<XdgAutostart>(container.read(autostart::autostartProvider)), nullptr);

    // The taskbar gets both pictures of the count at the program's small icon size.
    auto window = container.read(desktop_window::desktopWindowProvider);
    // The count is 3 and not muted, so the overlay must equal the counter layer drawn at 24 px,
    // the size the channel answered.
    runTask(window->setBadge({.count = 3, .muted = false}, u"3 unread"_s), 5s);
    const auto badge = channel.last(u"badge"_s);
    ASSERT_TRUE(badge);
    const QVariantMap map = badge->toMap();
    EXPECT_EQ(map.value(u"overlay"_s).toByteArray(), badge_images::counterLayerPng(3, false, 24));
    const QImage icon = QImage::fromData(map.value(u"icon"_s).toByteArray());
    EXPECT_EQ(icon.size(), QSize(24, 24));
    EXPECT_EQ(map.value(u"text"_s).toString(), u"3 unread"_s);
    EXPECT_NE(std::dynamic_pointer_cast<third_column::GrowingWindow>(window), nullptr);
    // dispose() is awaited so that the root shuts down before its folder and window are destroyed.
    runTask(root->dispose(), 20s);
}

TEST(DesktopWiring, AScaleChangeBuildsTheHomeAgainAtTheNewSizes) {
    DesktopApp desk;
    QPointer<DesktopHome> first = desk.home();
    ASSERT_TRUE(first);
    // The folder bar at the side takes 72 of the 1000.
    ASSERT_TRUE(first->columnsLayout().sideFolderBar);
    // With the bar at the side, the columns get 1000 − 72 = 928.
    EXPECT_EQ(first->columnsLayout().columnsWidth, 1000 - 72);

    // 100 % on a screen of ratio 1 keeps the factor: nothing is built again.
    desk.settings()->setInterfaceScale(100);
    // After a short wait, the home must still be the same object.
    testsupport::spinFor(50ms);
    EXPECT_EQ(desk.home(), first.data());

    desk.settings()->setInterfaceScale(125);
    // The old home is destroyed and a new one is built.
    ASSERT_TRUE(spinUntil([&] { return !first; }, 5s));
    DesktopHome* second = desk.home();
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(ui_scale::factor(), 1.25);
    // 1000 window pixels at factor 1.25 are 800 app pixels; minus the 72 of the bar, that leaves
    // 728.
    EXPECT_EQ(second->columnsLayout().columnsWidth, 800 - 72);
    // The list's width in pixels is its layout width in app pixels times 1.25, rounded.
    EXPECT_EQ(second->listView()->width(), int(std::round(second->columnsLayout().listWidth * 1.25)));
    // The least window size follows: 380 × 480 app pixels.
    ASSERT_FALSE(desk.window->minimumSizes.isEmpty());
    // 380 × 1.25 = 475 and 480 × 1.25 = 600.
    EXPECT_EQ(desk.window->minimumSizes.last(), QSizeF(475, 600));
}

TEST(DesktopWiring, TheMouseBackButtonClosesTheTopPageElseATakerElseThePane) {
    // A PIN record lets the test lock the app later; unlocking first brings up the home.
    DesktopApp desk(app_main::desktopParts(), shelltest::pinRecord(u"1234"_s));
    desk.container->notifier(passcode::passcodeProvider)->tryUnlock(u"1234"_s);
    ASSERT_TRUE(spinUntil([&] { return desk.home() && !desk.app->gate().locked(); }, 5s));
    desk.openSettings();
    ASSERT_TRUE(spinUntil([&] { return qobject_cast<SettingsPage*>(desk.panePage()); }, 5s));
    QWidget* under = desk.home()->listView();

    // A menu over the window goes first, the pane keeps its page.
    QPointer<MainMenu> menu = main_menu::showMainMenu(desk.home(), *desk.container, {});
    pressBack(under);
    // The press must close the menu, whether the menu is deleted or only hidden.
    EXPECT_TRUE(spinUntil([&] { return !menu || !menu->isVisible(); }, 5s));
    EXPECT_TRUE(qobject_cast<SettingsPage*>(desk.panePage()));

    // With another button held nothing happens; then a taker that handles it wins over the
    // pane, one that declines passes it on; a removed taker is not asked.
    pressBack(under, Qt::BackButton | Qt::LeftButton);
    // takers->add returns a function that removes the taker again.
    auto takers = desk.container->read(mouse_back::mouseBackTakersProvider);
    int asked = 0;
    auto removeTaking = takers->add([&] {
        ++asked;
        return true;
    });
    auto removeDeclining = takers->add([&] {
        ++asked;
        return false;
    });
    pressBack(under);
    // Both takers were asked and the pane still shows settings, so the taker that answers true
    // kept the press from the pane.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(qobject_cast<SettingsPage*>(desk.panePage()));
    // From here on, only the declining taker is left.
    removeTaking();

    // Locked, the button does nothing.
    desk.container->notifier(passcode::passcodeProvider)->lockNow();
    ASSERT_TRUE(spinUntil([&] { return desk.app->gate().locked(); }, 5s));
    pressBack(under);
    // The count is still 2, so no taker was asked while the app was locked.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(qobject_cast<SettingsPage*>(desk.panePage()));
    desk.container->notifier(passcode::passcodeProvider)->tryUnlock(u"1234"_s);
    ASSERT_TRUE(spinUntil([&] { return !desk.app->gate().locked(); }, 5s));

    // Nothing else takes it: the pane steps back to its empty page.
    pressBack(under);
    // Only the declining taker is asked, which brings the count to 3; it passes the press on, and
    // the pane drops the settings page.
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(desk.panePage(), nullptr);
    removeDeclining();
}

TEST(DesktopWiring, InTheProgramsHostWindowTheMenuButtonOpensAThemedMenuAndItsEntries) {
    // As the program runs: the root is laid into the runner's window, which carries no
    // theme, language or container of its own.
    QWidget host;
    // The root goes into a plain host widget, so any theme, language or container must come from
    // the app itself.
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    DesktopApp desk;
    layout->addWidget(desk.app.get());
    host.resize(1000, 700);
    host.show();
    ASSERT_TRUE(spinUntil([&] { return desk.home() && desk.home()->isVisible(); }, 5s));

    // The list's menu button, or the folder bar's when the bar stands at the side.
    QWidget* button = nullptr;
    // More than one widget may bear this name; the last visible one is clicked.
    for (auto* candidate : desk.home()->findChildren<QWidget*>(u"desktop-menu"_s))
        if (candidate->isVisible()) button = candidate;
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // The menu is looked up among the host widget's children.
    QPointer<MainMenu> menu = host.findChild<MainMenu*>();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(ThemeScope::nearest(menu->panel()));
    EXPECT_TRUE(LocalizationScope::nearest(menu->panel()));
    // The panel reaches the app's theme, language and container through its parents.
    EXPECT_EQ(ContainerScope::of(menu->panel()), desk.container.get());
    EXPECT_FALSE(menu->panel()->grab().isNull());

    // The night entry turns the theme while the menu stays open; settings opens its page.
    const QImage before = menu->panel()->grab().toImage();
    // Choosing night must leave the menu open, and the menu's picture must change.
    menu->choose(u"menu-night"_s);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(spinUntil([&] { return menu->panel()->grab().toImage() != before; }, 5s));
    menu->choose(u"menu-settings"_s);
    ASSERT_TRUE(spinUntil([&] { return qobject_cast<SettingsPage*>(desk.panePage()); }, 5s));

    // A question asked from inside the home stands on the same ground.
    ConfirmDialog question(desk.home()->listView(), u"Delete"_s, u"Delete this chat?"_s, {});
    // A dialog parented inside the home must also find a theme.
    EXPECT_TRUE(ThemeScope::nearest(&question));
}

TEST(DesktopWiring, TheSettingsEntryOpensThePageAndItsScreensWithAWayBack) {
    DesktopApp desk;
    desk.openSettings();
    ASSERT_TRUE(spinUntil([&] { return qobject_cast<SettingsPage*>(desk.panePage()); }, 5s));
    auto* page = qobject_cast<SettingsPage*>(desk.panePage());
    EXPECT_TRUE(page->findChild<QWidget*>(u"settings-logout"_s));
    EXPECT_TRUE(page->findChild<QWidget*>(u"settings-account"_s));

    struct Case {
        QString row;
        std::function<bool(QWidget*)> opened;
    };
    // Each row is paired with a check for the screen it must open; each screen's back button must
    // lead to settings again.
    const Case cases[] = {
        {u"settings-folders"_s, [](QWidget* w) { return dynamic_cast<FoldersScreen*>(w) != nullptr; }},
        {u"settings-desktop"_s, [](QWidget* w) { return dynamic_cast<DesktopSettingsScreen*>(w) != nullptr; }},
        {u"settings-passcode"_s, [](QWidget* w) { return qobject_cast<PasscodeScreen*>(w) != nullptr; }},
    };
    for (const auto& c : cases) {
        auto* settings = qobject_cast<SettingsPage*>(desk.panePage());
        // The row name is printed with any failure so the cases can be told apart.
        ASSERT_TRUE(settings) << c.row.toStdString();
        settings->choose(c.row);
        ASSERT_TRUE(spinUntil([&] { return c.opened(desk.panePage()); }, 5s)) << c.row.toStdString();
        // Its back button brings the settings page back.
        auto* back = desk.panePage()->findChild<QToolButton*>(u"back"_s);
        ASSERT_TRUE(back) << c.row.toStdString();
        back->click();
        ASSERT_TRUE(spinUntil([&] { return qobject_cast<SettingsPage*>(desk.panePage()); }, 5s)) << c.row.toStdString();
    }
    // The page's own back button leaves the pane empty.
    desk.panePage()->findChild<QToolButton*>(u"back"_s)->click();
    // Back from the settings page itself leaves the pane with no page.
    EXPECT_TRUE(spinUntil([&] { return desk.panePage() == nullptr; }, 5s));

    // Log out reaches the chat service.
    desk.openSettings();
    ASSERT_TRUE(spinUntil([&] { return qobject_cast<SettingsPage*>(desk.panePage()); }, 5s));
    qobject_cast<SettingsPage*>(desk.panePage())->choose(u"settings-logout"_s);
    // The logout row must reach the service's logout call.
    EXPECT_TRUE(spinUntil([&] { return !desk.service->callsOf(u"logout"_s).isEmpty(); }, 5s));
}

TEST(DesktopWiring, TheArchiveOpensOverTheListAndGoesOnBack) {
    DesktopApp desk;
    auto* list = desk.home()->listView()->findChild<ChatListView*>();
    ASSERT_TRUE(list);
    // The signal is emitted directly, with an empty argument.
    Q_EMIT list->archiveOpened(QString());
    QWidget* column = list->parentWidget();
    auto* archive = column->findChild<ArchiveScreen*>();
    ASSERT_TRUE(archive);
    // The archive must cover exactly the list's place in its column.
    EXPECT_EQ(archive->geometry(), list->geometry());
    EXPECT_TRUE(archive->isVisible());
    QPointer<ArchiveScreen> held(archive);
    archive->back();
    EXPECT_FALSE(archive->isVisible());
    // After back() the archive is hidden; once deferred deletes run, it no longer exists.
    QCoreApplication::sendPostedEvents(archive, QEvent::DeferredDelete);
    EXPECT_TRUE(held.isNull());
}

TEST(DesktopWiring, TheWindowGrowsWithTheThirdColumnAndShrinksBack) {
    DesktopParts parts = app_main::desktopParts();
    // The third column is a plain widget, and the compose target is always chat c1.
    parts.thirdColumn = [](prov::Container&, QWidget* parent) { return new QWidget(parent); };
    parts.composeTargetChat = [] { return std::optional<QString>(u"c1"_s); };
    DesktopApp desk(parts);
    desk.app->resize(1100, 700);  // columns of 1028 beside the folder bar
    desk.settings()->setThirdColumn({.listRatio = 0.3, .tabbedSection = true});
    ASSERT_TRUE(desk.home());

    // The chat with the compose target opens: three columns, the window grows to the right
    // by the column, the list keeps its width.
    chat_pane::openChat(desk.home(), *desk.container, u"c1"_s);
    ASSERT_EQ(desk.home()->columnsLayout().mode, columns::Mode::three);
    // The window grows by the column's 292 to 1000 + 292 = 1292, and its left edge stays at 100.
    EXPECT_EQ(desk.window->rect, QRectF(100, 100, 1292, 700));
    AppSettings s = desk.container->read(app_settings::settingsProvider);
    EXPECT_EQ(s.thirdExtendedBy, third_column::kGrewByColumn);
    EXPECT_DOUBLE_EQ(s.thirdColumnWidth, 292);
    // The list keeps its 0.3 × 1028 ≈ 308.4 pixels, which are now a share of 1028 + 292 = 1320,
    // about 0.2336.
    EXPECT_NEAR(s.desktopListRatio, 0.3 * 1028 / (1028 + 292), 1e-9);

    // It closes: the window narrows by what it grew.
    desk.container->notifier(chat_pane::chatPaneProvider)->close();
    // Closing the pane brings the window back to 1000 wide.
    EXPECT_EQ(desk.window->rect, QRectF(100, 100, 1000, 700));
    s = desk.container->read(app_settings::settingsProvider);
    EXPECT_EQ(s.thirdExtendedBy, 0);

    // Pushed out by a narrower window, the column leaves the window as the user made it.
    chat_pane::openChat(desk.home(), *desk.container, u"c1"_s);
    const QRectF grown = desk.window->rect;
    // At 950 wide, the app is too narrow for three columns.
    desk.app->resize(950, 700);
    ASSERT_NE(desk.home()->columnsLayout().mode, columns::Mode::three);
    // The window keeps its grown size, because the column was pushed out rather than closed.
    EXPECT_EQ(desk.window->rect, grown);
}

TEST(DesktopWiring, TheEmojiButtonGrowsTheWindowOnceForTheColumnItDocksAndGivesItBack) {
    DesktopApp desk;
    desk.window->area = QRectF(0, 0, 2400, 900);  // room for a second growth, were there one
    desk.app->resize(1100, 700);
    ChatSummary chat;
    chat.id = u"c1"_s;
    chat.title = u"Ann"_s;
    chat.canSend = true;
    // One chat that can send, so the composer with its emoji button appears.
    desk.service->push(u"watchChats"_s, QString(), QList<ChatSummary>{chat});
    ASSERT_TRUE(desk.home());
    chat_pane::openChat(desk.home(), *desk.container, u"c1"_s);
    ComposerChatInput* input = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            auto* screen = chat_conversation::screenOf(desk.panePage());
            input = screen ? dynamic_cast<ComposerChatInput*>(&screen->input()) : nullptr;
            // The test waits for both the composer and a compose target before clicking.
            return input && desk.container->read(tabbed_section::composeTargetProvider);
        },
        5s));
    EXPECT_EQ(desk.home()->columnsLayout().mode, columns::Mode::two);
    QTest::mouseClick(input->input().emojiButton(), Qt::LeftButton);  // the floating panel
    QTest::mouseClick(input->input().emojiButton(), Qt::LeftButton);  // docked
    ASSERT_TRUE(spinUntil([&] { return desk.home()->columnsLayout().mode == columns::Mode::three; }, 5s));
    EXPECT_EQ(desk.window->rect, QRectF(100, 100, 1292, 700)) << "grown by one column, not twice";

    QTest::mouseClick(input->input().emojiButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return desk.home()->columnsLayout().mode == columns::Mode::two; }, 5s));
    EXPECT_EQ(desk.window->rect, QRectF(100, 100, 1000, 700)) << "narrowed once by what it grew";
    // Undocking also turns the tabbedSection setting off.
    EXPECT_FALSE(desk.container->read(app_settings::settingsProvider).tabbedSection);
}

TEST(DesktopWiring, SettingsPageGrabsInBothThemes) {
    for (const bool dark : {false, true}) {
        shelltest::Shell shell({}, false, dark);
        shell.service->seed(u"connectionStatus"_s, QString(), ConnectionStatus::connecting);
        // Reading the provider starts it, and processEvents lets the seeded status arrive before
        // the page is built.
        shell.container->read(providers::connectionStatusProvider);
        QCoreApplication::processEvents();
        auto* page = new SettingsPage(
            *shell.container, [] {}, &shell.root);
        page->setGeometry(0, 0, 420, 620);
        shell.root.resize(420, 620);
        shell.root.show();
        const QImage image = shell.root.grab().toImage();
        // The grab is saved under the build folder's shots; this test does not read it back.
        const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
        QDir().mkpath(folder);
        image.save(folder + (dark ? u"/settings-page-dark.png"_s : u"/settings-page-light.png"_s));
        // The cards stand out from the grouped background.
        EXPECT_NE(image.pixel(2, 300), image.pixel(210, 90));
        // The connecting status seeded above must show as this line.
        EXPECT_EQ(page->statusLine(), u"Connecting…"_s);
        EXPECT_TRUE(page->findChild<QWidget*>(u"settings-account"_s));
    }
}

TEST(DesktopWiring, TheWindowWithChatsAndAnOpenChatGrabsInBothThemes) {
    const QDateTime now = QDateTime::currentDateTime();
    auto summary = [&](const QString& id, const QString& title, int minutesAgo, const QString& text) {
        ChatSummary c;
        c.id = id;
        c.title = title;
        c.canSend = true;
        c.canReact = true;
        // Each chat's last activity lies minutesAgo minutes before now.
        c.lastActivity = now.addSecs(-60 * minutesAgo);
        c.lastMessage = LastMessage{};
        c.lastMessage->senderName = title;
        c.lastMessage->text = text;
        return c;
    };
    auto message = [&](const QString& id, int minutesAgo, bool mine, const QString& text) {
        ChatMessage m;
        m.id = id;
        m.senderId = mine ? u"@me:x"_s : u"@ann:x"_s;
        m.senderName = mine ? QString() : u"Ann Lee"_s;
        m.text = text;
        m.time = now.addSecs(-60 * minutesAgo);
        m.isMine = mine;
        return m;
    };
    for (const bool dark : {false, true}) {
        DesktopApp desk;
        desk.settings()->setThemeMode(dark ? AppThemeMode::dark : AppThemeMode::light);
        auto ann = summary(u"!ann:x"_s, u"Ann Lee"_s, 2, u"See you at ten"_s);
        ann.isDirect = true;
        ann.partnerId = u"@ann:x"_s;
        auto team = summary(u"!team:x"_s, u"Release team"_s, 15, u"The build is green again"_s);
        team.unreadCount = 4;
        auto quiet = summary(u"!quiet:x"_s, u"Neighbours"_s, 90, u"Photo"_s);
        quiet.isMuted = true;
        quiet.unreadCount = 31;
        desk.service->push(u"watchChats"_s, QString(), QList<ChatSummary>{ann, team, quiet});
        ChatFolders folders;
        for (auto preset : {FolderPreset::personal, FolderPreset::groups})
            folders.folders << chat_folders::presetFolder(preset);
        desk.service->push(u"watchFolders"_s, QString(), std::optional<ChatFolders>(folders));
        // The messages are seeded newest first.
        desk.service->seed(u"watchMessages"_s, ann.id,
                           QList<ChatMessage>{message(u"m3"_s, 2, true, u"See you at ten"_s),
                                              message(u"m2"_s, 5, false, u"Shall we meet tomorrow?"_s),
                                              message(u"m1"_s, 9, false, u"Hello!"_s)});
        desk.app->resize(1000, 640);
        chat_pane::openChat(desk.home(), *desk.container, ann.id);
        ASSERT_TRUE(spinUntil([&] { return desk.panePage() != nullptr; }, 5s));
        // The test waits 1.5 s so the seeded lists reach the views before the grab.
        testsupport::spinFor(1500ms);
        const QImage image = desk.app->grab().toImage();
        const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
        QDir().mkpath(folder);
        image.save(folder + (dark ? u"/window-dark.png"_s : u"/window-light.png"_s));
        // The folders stand in the shell's bar at the list's left edge, with the menu in it.
        ASSERT_TRUE(desk.home()->columnsLayout().sideFolderBar);
        FolderBar* bar = nullptr;
        // Only the list view's direct children are searched for the bar.
        for (QWidget* child : desk.home()->listView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (auto* b = dynamic_cast<FolderBar*>(child)) bar = b;
        ASSERT_TRUE(bar);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->width(), int(folder_bar::kWidth));
        // The list column and the pane are both painted, in the chosen theme.
        const int lightness = image.pixelColor(image.width() - 40, image.height() / 2).lightness();
        EXPECT_EQ(lightness < 128, dark);
    }
}

TEST(CompositionRoot, TheHomeGetsTheMenusScreensThatExistAndTheConnectingPillsTryNow) {
    QTemporaryDir dir;
    auto kept = std::make_shared<prefs::MemoryPreferenceStore>();
    StartOptions options;
    options.preferences = [kept]() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> { co_return kept; };
    options.places = AppPlaces::in(dir.filePath(u"base"_s));
    // This start builds no desktop window.
    options.desktopWindow = false;
    auto root = runTask(app_main::start(std::move(options)), 20s);
    const DesktopParts parts = root->container().read(desktop_home::desktopPartsProvider);
    ASSERT_TRUE(parts.connecting.retry);
    // While signed out, retry has nothing to try again and must not fail.
    parts.connecting.retry();  // signed out: nothing to try again, and no failure
    // The screens of the other entries are not built yet: they show disabled.
    QStringList enabled, disabled;
    // Each entry goes into one of the two lists according to its enabled flag.
    for (const auto& entry : main_menu::entriesFor(false, true, parts.menu)) (entry.enabled ? enabled : disabled) << entry.key;
    EXPECT_EQ(enabled, (QStringList{u"menu-saved"_s, u"menu-settings"_s, u"menu-night"_s}));
    EXPECT_EQ(disabled, (QStringList{u"menu-profile"_s, u"menu-new-group"_s, u"menu-new-telegram-group"_s,
                                     u"menu-new-telegram-channel"_s, u"menu-contacts"_s}));
    // dispose() is awaited before the temporary folder is removed.
    runTask(root->dispose(), 20s);
}
