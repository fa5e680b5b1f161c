/*
 * Tests SettingsController as the notifier of the settings provider, together with the stores it
 * saves through. RecordingStore logs every save it starts and every save it finishes, can park
 * saves on promises and can fail one save. With it, tests see when writes begin, in what order
 * they land and what a failure does. Fixture wires it in through settingsStoreProvider, and
 * controller() and settings() both go through the container. The SettingsStoreOpening tests cover
 * SharedPrefsSettingsStore, which keeps the encoded settings as JSON under the settings key of a
 * preference store and gives a memory store when the source fails.
 */
#include "data/providers/settings_controller.h"

#include "platform/async/promise.h"
#include "platform/json/json.h"
#include "platform/prefs/file_preference_store.h"
#include "platform/prefs/memory_preference_store.h"
#include "platform/providers/container.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Records what it is asked to save; can hold saves until the test lets them go, or fail one.
class RecordingStore final : public SettingsStore {
public:
    explicit RecordingStore(AppSettings initial = {}) : initial_(std::move(initial)) {}
    const AppSettings& initial() const override { return initial_; }
    // Logs the settings in started before any wait, so a parked save is already counted. A held
    // save resumes only when its promise is resolved. failNext throws once and is then cleared, so
    // only one save fails, and that save never reaches saved.
    QCoro::Task<void> save(AppSettings settings) override {
        started.append(settings);
        if (hold) {
            async::Promise<bool> gate;
            gates.push_back(gate);
            co_await gate;
        }
        if (failNext) {
            failNext = false;
            throw prefs::PrefsError(u"disk full"_s);
        }
        saved.append(settings);
    }

    bool hold = false;
    bool failNext = false;
    // One promise per held save, in the order the saves started; tests resolve the last one.
    std::vector<async::Promise<bool>> gates;
    QList<AppSettings> started;
    QList<AppSettings> saved;

private:
    AppSettings initial_;
};

struct Fixture {
    // The container gets the recording store through settingsStoreProvider, so the settings
    // provider starts from initial and saves into this store.
    explicit Fixture(AppSettings initial = {})
        : store(std::make_shared<RecordingStore>(std::move(initial))),
          container({app_settings::settingsStoreProvider.overrideWithValue(store)}) {}

    std::shared_ptr<SettingsController> controller() { return container.notifier(app_settings::settingsProvider); }
    AppSettings settings() { return container.read(app_settings::settingsProvider); }

    std::shared_ptr<RecordingStore> store;
    prov::Container container;
};

// Wraps an already open preference store as a source whose coroutine returns it at once.
kept_value::PreferenceSource sourceOf(std::shared_ptr<prefs::PreferenceStore> prefs) {
    return [prefs]() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> { co_return prefs; };
}

}  // namespace

TEST(SettingsController, StartsFromTheStoreAndSavesOnlyChanges) {
    Fixture f(AppSettings{}.copyWith({.largeEmoji = false}));
    EXPECT_FALSE(f.settings().largeEmoji);
    auto c = f.controller();
    c->setLargeEmoji(false);  // already so
    c->setSendByEnter(false);
    c->allowExtension(u"pdf"_s);
    c->allowExtension(u"PDF"_s);  // already present
    EXPECT_EQ(f.store->started.size(), 1);
    // The extension check ignores case: PDF adds no second entry, so the set stays {pdf}.
    EXPECT_EQ(f.store->saved.last().noWarningExtensions, QSet<QString>{u"pdf"_s});

    int heard = 0;
    auto listening = f.container.listen(app_settings::settingsProvider, [&](const AppSettings&) { ++heard; });
    c->setThemeMode(AppThemeMode::light);
    EXPECT_EQ(heard, 1);  // in the same turn
    EXPECT_EQ(f.settings().themeMode, AppThemeMode::light);
    // Removal ignores case too: PdF takes out pdf.
    c->forbidExtension(u"PdF"_s);
    EXPECT_TRUE(f.settings().noWarningExtensions.isEmpty());
}

TEST(SettingsController, OperationsCheckTheirValues) {
    struct Case {
        const char* what;
        std::function<void(SettingsController&)> op;
        AppSettingsChanges expected;  // over the defaults
    };
    // Each row runs one operation on fresh defaults and compares the whole settings, so a change
    // to any other field fails the row. Text size is brought into range (14.5 to 15, 11 to 12,
    // 31.2 to 30). Radius 20 becomes 17, power saver is clamped to 0..100, and list ratios 1 and 2
    // become 0.99. The night end and an empty reaction are kept as given, and NetworkKind::none
    // sets the mobile rule.
    const Case cases[] = {
        {"text 14.5", [](auto& c) { c.setMessageTextSize(14.5); }, {.messageTextSize = 15.0}},
        {"text 11", [](auto& c) { c.setMessageTextSize(11); }, {.messageTextSize = 12.0}},
        {"text 31.2", [](auto& c) { c.setMessageTextSize(31.2); }, {.messageTextSize = 30.0}},
        {"radius 20", [](auto& c) { c.setBubbleRadius(20); }, {.bubbleRadius = 17.0}},
        {"power -5", [](auto& c) { c.setPowerSaverLevel(-5); }, {.powerSaverLevel = 0}},
        {"power 150", [](auto& c) { c.setPowerSaverLevel(150); }, {.powerSaverLevel = 100}},
        {"ratio 1", [](auto& c) { c.setDesktopListRatio(1.0); }, {.desktopListRatio = 0.99}},
        {"third width", [](auto& c) { c.setThirdColumn({.width = 300}); }, {.thirdColumnWidth = 300.0}},
        {"third ratio 2", [](auto& c) { c.setThirdColumn({.listRatio = 2}); }, {.desktopListRatio = 0.99}},
        {"night from", [](auto& c) { c.setNight(60); }, {.nightFrom = 60}},
        {"night unchecked", [](auto& c) { c.setNight(std::nullopt, 5000); }, {.nightTo = 5000}},
        {"reaction unchecked", [](auto& c) { c.setQuickReaction(QString()); }, {.quickReaction = QString()}},
        {"dark background",
         [](auto& c) { c.setAppBackground(Wallpaper{}.withPattern(false), true); },
         {.appBackgroundDark = Wallpaper{}.withPattern(false), .appBackgroundDarkOn = true}},
        {"mobile rule",
         [](auto& c) { c.setAutoDownload(NetworkKind::none, AutoDownloadRule{}.copyWith(false)); },
         {.autoDownload = AutoDownload{}.withRule(NetworkKind::mobile, AutoDownloadRule{}.copyWith(false))}},
        {"asked", [](auto& c) { c.markBatteryOffered(); }, {.batteryOffered = true}},
    };
    for (const auto& c : cases) {
        Fixture f;
        c.op(*f.controller());
        EXPECT_EQ(f.settings(), AppSettings{}.copyWith(c.expected)) << c.what;
    }
}

// setAppBackground with a light wallpaper also turns appBackgroundLightOn on; the three resets
// together restore the full defaults.
TEST(SettingsController, ResetsPutTheDefaultsBack) {
    Fixture f;
    auto c = f.controller();
    Wallpaper w;
    w.colors = {1};
    c->setWallpaper(w, false);
    c->setAppBackground(w, false);
    c->setAutoDownload(NetworkKind::wifi, AutoDownloadRule{}.copyWith(std::nullopt, false));
    EXPECT_EQ(f.settings().wallpaperLight, w);
    EXPECT_TRUE(f.settings().appBackgroundLightOn);
    c->resetWallpapers();
    c->clearAppBackgrounds();
    c->resetAutoDownload();
    EXPECT_EQ(f.settings(), AppSettings{});
}

TEST(SettingsController, SavesRunOneAtATimeAndTheNewestLandsLast) {
    Fixture f;
    f.store->hold = true;
    auto c = f.controller();
    // While the first save is parked, the next two changes wait. When the first save ends, only
    // the newest state is written.
    c->setVoiceSpeed(1.25);
    c->setVoiceSpeed(1.5);
    c->setVoiceSpeed(2.0);
    ASSERT_EQ(f.store->started.size(), 1);  // the others wait for the first write
    // Releasing the first write lets the single waiting save begin, carrying the newest state.
    f.store->gates.back().resolve(true);
    ASSERT_TRUE(testsupport::spinUntil([&] { return f.store->started.size() == 2; }, std::chrono::seconds(2)));
    f.store->gates.back().resolve(true);
    ASSERT_TRUE(testsupport::spinUntil([&] { return f.store->saved.size() == 2; }, std::chrono::seconds(2)));
    EXPECT_EQ(f.store->saved[0].voiceSpeed, 1.25);
    EXPECT_EQ(f.store->saved[1].voiceSpeed, 2.0);  // 1.5 was overtaken before it was written
}

TEST(SettingsController, AFailedSaveKeepsTheStateAndLaterSavesGoOn) {
    Fixture f;
    f.store->failNext = true;
    auto c = f.controller();
    c->setTrayIcon(false);
    EXPECT_FALSE(f.settings().trayIcon);
    EXPECT_TRUE(f.store->saved.isEmpty());
    // The failed write did not roll back trayIcon, so the next save carries both changes.
    c->setStartMinimized(true);
    ASSERT_TRUE(testsupport::spinUntil([&] { return f.store->saved.size() == 1; }, std::chrono::seconds(2)));
    EXPECT_FALSE(f.store->saved[0].trayIcon);
    EXPECT_TRUE(f.store->saved[0].startMinimized);
}

TEST(SettingsController, StartsAgainWhenTheStoreChanges) {
    auto changed = std::make_shared<RecordingStore>(AppSettings{}.copyWith({.interfaceScale = 150}));
    // overrideWith builds the store from a factory, and the settings provider starts from that
    // store's initial value.
    prov::Container container({app_settings::settingsStoreProvider.overrideWith(
        [changed](prov::Ref) -> std::shared_ptr<SettingsStore> { return changed; })});
    EXPECT_EQ(container.read(app_settings::settingsProvider).interfaceScale, 150);
    prov::Container plain;
    // Without any override, the provider starts from the defaults.
    EXPECT_EQ(plain.read(app_settings::settingsProvider), AppSettings{});
    plain.notifier(app_settings::settingsProvider)->setInterfaceScale(200);  // the memory twin: state only
    EXPECT_EQ(plain.read(app_settings::settingsProvider).interfaceScale, 200);
}

TEST(SettingsStoreOpening, ReadsTheKeyOrFallsBackToTheMemoryTwin) {
    auto stored = AppSettings{}.copyWith({.language = AppLanguage::ru});
    // The settings are kept as the JSON value of their encoding under the settings key.
    auto prefs =
        std::make_shared<prefs::MemoryPreferenceStore>(prefs::Values{{u"settings"_s, json::toValue(stored.encode())}});
    auto store = testsupport::runTask(SharedPrefsSettingsStore::open(sourceOf(prefs)));
    EXPECT_EQ(store->initial(), stored);
    // Saving writes the encoding back under the same key.
    testsupport::runTask(store->save(AppSettings{}));
    EXPECT_EQ(prefs->getString(u"settings"_s), AppSettings{}.encode());
    EXPECT_EQ(store->initial(), stored);  // the record of the opening stays

    // A value that is not valid JSON opens as the defaults instead of failing.
    auto broken = std::make_shared<prefs::MemoryPreferenceStore>(prefs::Values{{u"settings"_s, json::toValue(u"{"_s)}});
    EXPECT_EQ(testsupport::runTask(SharedPrefsSettingsStore::open(sourceOf(broken)))->initial(), AppSettings{});

    // A source that throws gives a MemorySettingsStore holding the defaults, which the controller
    // can still change in memory.
    kept_value::PreferenceSource failing = []() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> {
        throw prefs::PrefsError(u"no folder"_s);
        co_return std::shared_ptr<prefs::PreferenceStore>{};
    };
    auto twin = testsupport::runTask(SharedPrefsSettingsStore::open(failing));
    EXPECT_NE(dynamic_cast<MemorySettingsStore*>(twin.get()), nullptr);
    EXPECT_EQ(twin->initial(), AppSettings{});

    prov::Container container({app_settings::settingsStoreProvider.overrideWithValue(twin)});
    container.notifier(app_settings::settingsProvider)->setChatBlur(false);
    EXPECT_FALSE(container.read(app_settings::settingsProvider).chatBlur);
    // readFresh on the same failing source also returns the defaults instead of throwing.
    EXPECT_EQ(testsupport::runTask(SharedPrefsSettingsStore::readFresh(failing)), AppSettings{});
}

TEST(SettingsStoreOpening, ReadFreshSeesAnotherWriterOnTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = dir.filePath(u"prefs.json"_s);
    std::shared_ptr<prefs::PreferenceStore> mine = testsupport::runTask(prefs::FilePreferenceStore::open(path));
    auto store = testsupport::runTask(SharedPrefsSettingsStore::open(sourceOf(mine)));

    // A second FilePreferenceStore on the same file acts as another writer.
    auto other = testsupport::runTask(prefs::FilePreferenceStore::open(path));
    const auto written = AppSettings{}.copyWith({.language = AppLanguage::en, .voiceSpeed = 2.0});
    testsupport::runTask(other->setString(u"settings"_s, written.encode()));

    // readFresh sees the other writer's value, while initial keeps the defaults the store opened
    // with.
    EXPECT_EQ(testsupport::runTask(SharedPrefsSettingsStore::readFresh(sourceOf(mine))), written);
    EXPECT_EQ(store->initial(), AppSettings{});

    // Saves through the controller reach the file in order.
    prov::Container container({app_settings::settingsStoreProvider.overrideWithValue(store)});
    auto c = container.notifier(app_settings::settingsProvider);
    // Three quick scale changes; the file must end at 130, the last of them.
    for (int scale : {110, 120, 130}) c->setInterfaceScale(scale);
    ASSERT_TRUE(testsupport::spinUntil(
        [&] {
            // The other store reloads the file on each check before reading the key.
            testsupport::runTask(other->reload());
            return AppSettings::decode(other->getString(u"settings"_s)).interfaceScale == 130;
        },
        std::chrono::seconds(5)));
    // Let the last write's lock go before the folder is removed.
    testsupport::spinUntil([&] { return false; }, std::chrono::milliseconds(50));
}
