// The desktop settings screen and rows offscreen: what they show follows the settings and
// the autostart state, and a grab in both themes for looking at.

#include "data/providers/settings_controller.h"
#include "data/stores/settings_store.h"
#include "features/desktop/autostart.h"
#include "features/desktop/badge_images.h"
#include "features/desktop/desktop_settings_screen.h"
#include "features/desktop/interface_scale_card.h"
#include "l10n/localization_scope.h"
#include "theme/fonts.h"
#include "theme/theme_scope.h"
#include "widgets/ravlen_switch.h"
#include "widgets/sections.h"
#include "widgets/settings_rows.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Polls every 10 ms until done() holds or `ms` milliseconds pass. It then returns a final check,
// so a condition met at the deadline still counts.
template <typename F>
bool waitFor(F done, int ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QTest::qWait(10);
    return done();
}

// Remembers its state; turning on can be made to fail like an unwritable entry.
struct FakeAutostart final : Autostart {
    // `on` is the state that isOn reports and setOn changes.
    bool on = false;
    bool refuse = false;
    // Counts isOn calls, so a test can see when the screen reads the state again.
    int reads = 0;
    QCoro::Task<bool> isOn() override {
        ++reads;
        co_return on;
    }
    QCoro::Task<void> setOn(bool value) override {
        // Only turning on can be refused; turning off always succeeds. The throw comes before `on`
        // changes, so a refusal leaves the state as it was.
        if (value && refuse) throw AutostartException(u"no entry"_s);
        on = value;
        co_return;
    }
};

struct ScreenFixture {
    std::shared_ptr<FakeAutostart> autostart = std::make_shared<FakeAutostart>();
    std::shared_ptr<SettingsStore> store;
    std::unique_ptr<prov::Container> container;
    QWidget root;

    // The store starts from `initial`. `dark` picks the theme and `language` picks the text table,
    // both set on `root`.
    explicit ScreenFixture(AppSettings initial = {}, bool dark = false, AppLanguage language = AppLanguage::en)
        : store(std::make_shared<MemorySettingsStore>(initial)) {
        // A function-local static, so the fonts load once per process however many fixtures are
        // built.
        static const bool fontsLoaded = [] {
            fonts::loadAppFonts(QStringLiteral(RAVLEN_BUILD_DIR "/data/fonts"));
            return true;
        }();
        (void)fontsLoaded;
        // The FakeAutostart is passed as its Autostart base. The container holds the same object,
        // so tests can read and set `on`, `refuse` and `reads`.
        container = std::make_unique<prov::Container>(std::vector<prov::Override>{
            app_settings::settingsStoreProvider.overrideWithValue(store),
            autostart::autostartProvider.overrideWithValue(std::shared_ptr<Autostart>(autostart)),
        });
        ThemeScope::of(&root)->setTheme(dark ? theme::darkTheme(true) : theme::lightTheme(true));
        LocalizationScope::of(&root)->setTable(l10n::tableFor(language));
        // The same 420 by 760 size the screens under test are given.
        root.resize(420, 760);
    }
    // settings reads the current value; controller changes it as another part of the program
    // would.
    AppSettings settings() { return container->read(app_settings::settingsProvider); }
    std::shared_ptr<SettingsController> controller() { return container->notifier(app_settings::settingsProvider); }
};

// Rows replaced by a rebuild linger hidden until the event loop deletes them.
QWidget* find(QWidget* in, const QString& key) {
    // Returns the first child with that object name that is visible relative to `in`, so hidden
    // rows waiting for deletion are skipped.
    for (QWidget* w : in->findChildren<QWidget*>(key))
        if (w->isVisibleTo(in)) return w;
    return nullptr;
}

void tap(QWidget* row) {
    ASSERT_NE(row, nullptr);
    // Clicks 40 px in from the row's left edge at mid-height. A null row fails and returns from
    // this helper only.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
}

QImage grabInto(QWidget& view, const QString& name) {
    // Shows the widget and waits 30 ms for layout and painting before grabbing. The image is saved
    // as a PNG in the build's shots folder and returned.
    view.show();
    QTest::qWait(30);
    const QImage image = view.grab().toImage();
    const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
    QDir().mkpath(folder);
    image.save(folder + u'/' + name + u".png"_s);
    return image;
}

}  // namespace

TEST(DesktopSettingsScreen, AutostartShowsLaunchMinimized) {
    ScreenFixture f;
    auto* screen = new DesktopSettingsScreen(*f.container, {}, &f.root);
    screen->resize(420, 760);
    f.root.show();
    // The screen reads autostart asynchronously, and autostartOn has no value until that read is
    // done. The start-minimized row shows only while autostart is on.
    ASSERT_TRUE(waitFor([&] { return screen->autostartOn().has_value(); }));
    EXPECT_EQ(find(screen, u"desktop-start-minimized"_s), nullptr);
    tap(find(screen, u"desktop-autostart"_s));
    ASSERT_TRUE(waitFor([&] { return find(screen, u"desktop-start-minimized"_s) != nullptr; }));
    EXPECT_TRUE(f.autostart->on);
    tap(find(screen, u"desktop-start-minimized"_s));
    EXPECT_TRUE(f.settings().startMinimized);
    // Turning it off hides the row but keeps the setting.
    tap(find(screen, u"desktop-autostart"_s));
    ASSERT_TRUE(waitFor([&] { return find(screen, u"desktop-start-minimized"_s) == nullptr; }));
    EXPECT_TRUE(f.settings().startMinimized);
    // A refused entry: no message, the switch reads the system again and shows off.
    f.autostart->refuse = true;
    const int reads = f.autostart->reads;
    tap(find(screen, u"desktop-autostart"_s));
    ASSERT_TRUE(waitFor([&] { return f.autostart->reads > reads; }));
    QTest::qWait(20);
    EXPECT_EQ(screen->autostartOn(), false);
    auto* row = static_cast<SwitchRow*>(find(screen, u"desktop-autostart"_s));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->toggle()->value());
    // The tray row flips trayIcon; after this tap it is false.
    tap(find(screen, u"desktop-tray"_s));
    EXPECT_FALSE(f.settings().trayIcon);
}

TEST(DesktopSettingsScreen, RememberedKindsSortedAndForbidden) {
    AppSettings initial;
    initial.noWarningExtensions = {u"msi"_s, u"bat"_s, u"exe"_s};
    ScreenFixture f(initial);
    auto* screen = new DesktopSettingsScreen(*f.container, {}, &f.root);
    screen->resize(420, 760);
    f.root.show();
    QTest::qWait(20);
    // Returns a row's top edge in screen coordinates, or -1 when the row is absent. The checks
    // below need the kinds listed as bat, exe, msi.
    const auto y = [&](const QString& kind) {
        QWidget* row = find(screen, u"desktop-allowed-"_s + kind);
        return row ? row->mapTo(screen, QPoint(0, 0)).y() : -1;
    };
    EXPECT_LT(y(u"bat"_s), y(u"exe"_s));
    EXPECT_LT(y(u"exe"_s), y(u"msi"_s));
    // The note shows only once no kind is remembered.
    EXPECT_EQ(find(screen, u"desktop-note"_s), nullptr);
    for (const QString& kind : {u"exe"_s, u"bat"_s, u"msi"_s}) {
        auto* cross = qobject_cast<QToolButton*>(find(screen, u"desktop-forbid-"_s + kind));
        ASSERT_NE(cross, nullptr) << kind.toStdString();
        EXPECT_FALSE(cross->toolTip().isEmpty());
        // Each cross removes its kind from the settings. The 5 ms wait lets the list rebuild
        // before the next cross is looked up.
        QTest::mouseClick(cross, Qt::LeftButton);
        QTest::qWait(5);
    }
    EXPECT_TRUE(f.settings().noWarningExtensions.isEmpty());
    EXPECT_EQ(find(screen, u"desktop-allowed-bat"_s), nullptr);
    EXPECT_NE(find(screen, u"desktop-note"_s), nullptr);  // the last one gone: the note shows
    tap(find(screen, u"desktop-ip-warning"_s));
    EXPECT_FALSE(f.settings().ipRevealWarning);
}

TEST(DesktopSettingsRows, NotificationAndMessageRowsFollowTheSettings) {
    ScreenFixture f;
    auto* page = new QWidget(&f.root);
    auto* column = new QVBoxLayout(page);
    for (QWidget* row : desktop_settings_screen::desktopNotificationRows(page, *f.container)) column->addWidget(row);
    const auto messageRows = desktop_settings_screen::desktopMessageRows(page, *f.container);
    // Five message rows, added below the notification rows in one column.
    EXPECT_EQ(messageRows.size(), 5);
    for (QWidget* row : messageRows) column->addWidget(row);
    page->resize(420, 760);
    f.root.show();
    QTest::qWait(20);
    tap(find(page, u"desktop-flash"_s));
    // A tap on the flash row inverts the default flashTaskbar.
    EXPECT_EQ(f.settings().flashTaskbar, !AppSettings{}.flashTaskbar);
    // A "-chosen" child marks the selected option. Enter is selected at the start.
    EXPECT_NE(find(page, u"desktop-send-enter-chosen"_s), nullptr);
    EXPECT_EQ(find(page, u"desktop-send-ctrl-enter-chosen"_s), nullptr);
    tap(find(page, u"desktop-send-ctrl-enter"_s));
    EXPECT_TRUE(f.settings().sendByCtrlEnter);
    QTest::qWait(5);
    EXPECT_NE(find(page, u"desktop-send-ctrl-enter-chosen"_s), nullptr);
    EXPECT_EQ(find(page, u"desktop-send-enter-chosen"_s), nullptr);
    // Tapping the option that is already chosen keeps it chosen; it does not toggle back.
    tap(find(page, u"desktop-send-ctrl-enter"_s));  // chosen already: stays
    EXPECT_TRUE(f.settings().sendByCtrlEnter);
    tap(find(page, u"desktop-double-react"_s));
    EXPECT_TRUE(f.settings().doubleClickReaction);
    // A change made elsewhere shows at once.
    f.controller()->setDoubleClickReaction(false);
    QTest::qWait(5);
    // A controller change clears doubleClickReaction, and the reply option shows as chosen. So the
    // react and reply rows share that one setting.
    EXPECT_NE(find(page, u"desktop-double-reply-chosen"_s), nullptr);
}

TEST(DesktopSettingsLook, ScreenInBothThemes) {
    for (const bool dark : {false, true}) {
        AppSettings initial;
        initial.noWarningExtensions = {u"exe"_s, u"bat"_s};
        // The dark pass uses the Russian texts and the light pass the English ones, so one run
        // grabs both.
        ScreenFixture f(initial, dark, dark ? AppLanguage::ru : AppLanguage::en);
        f.autostart->on = true;
        // The empty lambda fills the second argument that other tests give as {}.
        auto* screen = new DesktopSettingsScreen(
            *f.container, [] {}, &f.root);
        screen->resize(420, 760);
        f.root.show();
        ASSERT_TRUE(waitFor([&] { return screen->autostartOn().has_value(); }));
        const QImage image = grabInto(*screen, dark ? u"desktop-settings-dark"_s : u"desktop-settings-light"_s);
        // The pixel at (2, 700) is on the page background: light above 128 in the light theme,
        // dark otherwise.
        EXPECT_EQ(image.size(), QSize(420, 760));
        // The page background differs between the themes.
        EXPECT_EQ(QColor(image.pixel(2, 700)).lightness() > 128, !dark);
    }
    // The rows alone, on a page filled with the theme's grouped background.
    for (const bool dark : {false, true}) {
        ScreenFixture f({}, dark);
        auto* page = new QWidget(&f.root);
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, RavlenThemeContext::colors(&f.root).groupedBackground);
        page->setPalette(palette);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (QWidget* row : desktop_settings_screen::desktopNotificationRows(page, *f.container))
            column->addWidget(row);
        for (QWidget* row : desktop_settings_screen::desktopMessageRows(page, *f.container)) column->addWidget(row);
        column->addStretch(1);
        page->resize(420, 560);
        grabInto(*page, dark ? u"desktop-rows-dark"_s : u"desktop-rows-light"_s);
    }
    QImage badges(200, 40, QImage::Format_ARGB32_Premultiplied);
    badges.fill(Qt::white);
    QPainter p(&badges);
    int x = 4;
    // Counter layers for 7, 42, 999 and 1234 at 32 px, drawn 36 px apart, then 5 with the flag set
    // at 24 px. The strip is scaled four times for viewing.
    for (const int count : {7, 42, 999, 1234}) {
        p.drawImage(x, 4, badge_images::counterLayer(count, false, 32));
        x += 36;
    }
    p.drawImage(x, 4, badge_images::counterLayer(5, true, 24));
    p.end();
    badges.scaled(800, 160).save(QStringLiteral(RAVLEN_BUILD_DIR "/shots/desktop-badges.png"));
}

TEST(InterfaceScaleCardRules, ShownValueAndSliderSteps) {
    struct Shown {
        std::optional<int> dragged;
        int setting;
        double ratio;
        int shown;
    };
    // A drag wins; otherwise a nonzero setting is shown as it is. A setting of 0 shows the ratio
    // as a percentage, rounded to the nearest 5 and kept within 50 to 300. For example, 1.23 gives
    // 123, rounded to 125.
    const Shown shown[] = {
        {std::nullopt, 0, 1.5, 150},                                  // following the system shows its percentage
        {std::nullopt, 0, 1.23, 125},                                 // to the nearest 5
        {std::nullopt, 0, 3.5, 300},                                  // kept within 50 .. 300
        {std::nullopt, 0, 0.4, 50},   {std::nullopt, 125, 1.5, 125},  // a chosen scale is shown as it is
        {140, 100, 1.0, 140},                                         // a drag wins over both
        {140, 0, 1.5, 140},
    };
    for (const auto& c : shown)
        EXPECT_EQ(interface_scale_card::shownValue(c.dragged, c.setting, c.ratio), c.shown)
            << c.setting << " at " << c.ratio;
    // valueAt maps 0..1 onto 50..300 in steps of 5, clamping outside that range. For example,
    // 0.505 gives 176.25, which rounds to 175, and 0.515 gives 178.75, which rounds to 180.
    const std::pair<double, int> steps[] = {{0, 50},      {1, 300}, {0.5, 175}, {0.505, 175},
                                            {0.515, 180}, {-1, 50}, {2, 300}};
    for (const auto& [fraction, value] : steps) EXPECT_EQ(interface_scale_card::valueAt(fraction), value) << fraction;
    // fractionOf is valueAt's inverse on step values, so these round trips return the same value.
    for (const int value : {50, 125, 300})
        EXPECT_EQ(interface_scale_card::valueAt(interface_scale_card::fractionOf(value)), value);
}

TEST(InterfaceScaleCard, TheSwitchKeepsTheLookAndADragStoresOnceAtItsEnd) {
    ScreenFixture f;  // following the system; offscreen its ratio is 1
    auto* card = new InterfaceScaleCard(*f.container, &f.root);
    card->resize(420, 101);
    f.root.show();
    // Records each stored interfaceScale, so the test can count how many writes a drag makes.
    QList<int> stored;
    auto listening = f.container->listen(
        app_settings::settingsProvider.select([](const AppSettings& s) { return s.interfaceScale; }),
        [&](const int& v) { stored.append(v); });
    EXPECT_TRUE(card->autoRow()->toggle()->value());
    EXPECT_EQ(card->slider()->valueText(), u"100%"_s);

    // Leaving the system's scale stores what it is now, so nothing moves.
    tap(card->autoRow());
    // Leaving the system scale stores the value shown now, 100, so the look does not change.
    EXPECT_EQ(stored, QList<int>{100});
    EXPECT_FALSE(card->autoRow()->toggle()->value());

    // A drag from 100 to 140: the card follows, the setting waits for the end.
    ScaleSliderRow* slider = card->slider();
    const QRectF track = slider->track();
    // Maps a scale value to its point on the track through fractionOf, at a y of 25 inside the 101
    // px card.
    const auto xOf = [&](int v) {
        return QPoint(int(std::round(track.left() + track.width() * interface_scale_card::fractionOf(v))), 25);
    };
    QTest::mousePress(slider, Qt::LeftButton, {}, xOf(100));
    // The moves are sent as mouse events with the left button held, which a drag needs.
    QMouseEvent move(QEvent::MouseMove, QPointF(xOf(120)), slider->mapToGlobal(QPointF(xOf(120))), Qt::LeftButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(slider, &move);
    QMouseEvent move2(QEvent::MouseMove, QPointF(xOf(140)), slider->mapToGlobal(QPointF(xOf(140))), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(slider, &move2);
    EXPECT_EQ(slider->valueText(), u"140%"_s);
    // During the drag only the shown value follows; the setting stays 100. The release below
    // stores 140 once and clears the drag.
    EXPECT_EQ(f.settings().interfaceScale, 100);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, xOf(140));
    EXPECT_EQ(stored, (QList<int>{100, 140}));
    EXPECT_FALSE(card->dragged().has_value());
    EXPECT_EQ(slider->valueText(), u"140%"_s);

    // Back to the system's scale.
    tap(card->autoRow());
    // Back on the system scale, 0 is stored and the shown value follows the ratio of 1, so it
    // reads 100%.
    EXPECT_EQ(f.settings().interfaceScale, 0);
    EXPECT_TRUE(card->autoRow()->toggle()->value());
    EXPECT_EQ(slider->valueText(), u"100%"_s);
}

TEST(InterfaceScaleCard, LooksInBothThemes) {
    for (const bool dark : {false, true}) {
        AppSettings initial;
        // A chosen 125 must be shown as it is, with the system switch off.
        initial.interfaceScale = 125;
        ScreenFixture f(initial, dark, dark ? AppLanguage::ru : AppLanguage::en);
        auto* page = new QWidget(&f.root);
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, RavlenThemeContext::colors(&f.root).groupedBackground);
        page->setPalette(palette);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new SectionGap);
        auto* card = new InterfaceScaleCard(*f.container, page);
        column->addWidget(card);
        column->addStretch(1);
        page->resize(420, 200);
        grabInto(*page, dark ? u"scale-card-dark"_s : u"scale-card-light"_s);
        EXPECT_EQ(card->slider()->valueText(), u"125%"_s);
        EXPECT_FALSE(card->autoRow()->toggle()->value());
    }
}
