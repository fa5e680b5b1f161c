/*
 * Tests the desktop pieces of the shell: where AppPlaces puts the app's files, which platform
 * flags and shortcuts a default provider container reports, the desktop share host and lock hooks,
 * and the overrides that bind the passcode and chat-alert stores to preferences. Most tests build
 * a fresh prov::Container with no overrides, so they see the default providers. Asynchronous calls
 * are driven to completion with the testsupport event-loop helpers.
 */
#include "theme/app_places.h"
#include "theme/lock_hooks.h"
#include "theme/platform_flags.h"
#include "theme/security_overrides.h"
#include "theme/share_intake.h"

#include "data/stores/chat_alerts.h"
#include "data/providers/passcode.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

TEST(AppPlaces, FindTwiceGivesTheSamePathsAndTouchesNothing) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    // XDG_DATA_HOME is pointed at an empty temporary folder so that find resolves under it. The
    // old value is restored before any assertion can return early.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const AppPlaces first = AppPlaces::find();
    const AppPlaces second = AppPlaces::find();
    qputenv("XDG_DATA_HOME", before);

    EXPECT_EQ(first, second);
    EXPECT_TRUE(first.base.startsWith(home.path())) << first.base.toStdString();
    // The folder must stay empty: find only computes paths and creates nothing on disk.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

TEST(AppPlaces, FilesAndFoldersLieInTheBaseAndItsCache) {
    const AppPlaces p = AppPlaces::in(u"/base"_s);
    struct Case {
        QString got;
        const char* expected;
    };
    const Case cases[] = {
        {p.database, "/base/matrix.sqlite"},
        {p.telegramContacts, "/base/telegram_contacts.json"},
        {p.cache, "/base/cache"},
        {p.outbox, "/base/cache/outbox"},
        {p.media, "/base/cache/media"},
        {p.push, "/base/push"},
        {p.wallpapers, "/base/wallpapers"},
        {p.notifications, "/base/notifications.json"},
    };
    // The cache, outbox and media folders nest under base/cache, while the database, contact and
    // notification files sit directly in the base.
    for (const auto& c : cases) EXPECT_EQ(c.got, QString::fromLatin1(c.expected));
}

TEST(PlatformFlags, ADesktopWithCtrlShortcuts) {
    prov::Container container;
    EXPECT_TRUE(container.read(platform::desktopProvider));
    EXPECT_FALSE(container.read(platform::macProvider));
    EXPECT_FALSE(container.read(platform::iosProvider));
    // On the desktop, shortcut pairs a key with Ctrl, both as a key sequence and as its modifiers.
    EXPECT_EQ(QKeySequence(platform::shortcut(Qt::Key_F)), QKeySequence(u"Ctrl+F"_s));
    EXPECT_EQ(platform::shortcut(Qt::Key_F).keyboardModifiers(), Qt::ControlModifier);
    // No key is held during the test, so this reports false.
    EXPECT_FALSE(platform::shortcutKeyPressed());
}

TEST(ShareIntake, TheDesktopHostShowsItsChildAndNeverHandsOverAShare) {
    prov::Container container;
    auto* home = new QLabel(u"home"_s);
    int handled = 0;
    // home is created without a parent; the host takes it as its child and from then on owns it.
    ShareHost host(container, home, [&](const SharedItems&) { ++handled; });
    // Gives queued deliveries time to run before checking that none reached the handler.
    testsupport::spinFor(50ms);
    EXPECT_EQ(home->parentWidget(), &host);
    EXPECT_EQ(handled, 0);
    // The desktop receiver's share stream is already closed, so no share can arrive.
    EXPECT_TRUE(container.read(share_receiver::shareReceiverProvider)->shares().isClosed());
}

TEST(LockHooks, TheDesktopHooksDoNothing) {
    prov::Container container;
    auto biometric = container.read(app_lock::biometricProvider);
    // Each hook returns a task; runTask drives the event loop until it finishes and rethrows
    // anything it threw.
    EXPECT_FALSE(testsupport::runTask(biometric->isAvailable()));
    EXPECT_FALSE(testsupport::runTask(biometric->authenticate(u"Unlock"_s)));
    // Uses the void overload: the call only has to finish without throwing.
    testsupport::runTask(container.read(app_lock::screenGuardProvider)->apply(true));
}

TEST(SecurityOverrides, BindTheStoresAndAskThePasscodeAtEveryStart) {
    auto prefs = std::make_shared<prefs::MemoryPreferenceStore>();
    int opened = 0;
    // Counts how often the overrides open the preference store; every open returns the same
    // in-memory store.
    kept_value::PreferenceSource source = [prefs, &opened]() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> {
        ++opened;
        co_return prefs;
    };
    auto overrides = testsupport::runTask(security_overrides::securityOverrides(source));
    // The overrides are read by index below, so both their count and their order are fixed.
    ASSERT_EQ(overrides.size(), 3u);
    EXPECT_EQ(overrides[0].name(), passcode::passcodeStoreProvider.name());
    EXPECT_EQ(overrides[1].name(), chat_alerts::chatAlertStoreProvider.name());
    EXPECT_EQ(overrides[2].name(), passcode::passcodeAtEveryStartProvider.name());
    // Three overrides are built, but the source is opened only twice.
    EXPECT_EQ(opened, 2);

    prov::Container container(overrides);
    EXPECT_TRUE(container.read(passcode::passcodeAtEveryStartProvider));
    // The overridden container hands out the preference-backed store types.
    EXPECT_NE(dynamic_cast<SharedPrefsPasscodeStore*>(container.read(passcode::passcodeStoreProvider).get()), nullptr);
    EXPECT_NE(dynamic_cast<SharedPrefsChatAlertStore*>(container.read(chat_alerts::chatAlertStoreProvider).get()),
              nullptr);
}
