/*
 * Tests how the application starts, fails and is wiped. `app_main::start` builds an `AppRoot` from
 * `StartOptions`, and `app_main::reset` deletes a profile's data. `startup::startUp` runs a start
 * and, when it fails, returns a `StartupFailed` screen whose `retry` runs the start again.
 * `Profile` gives each test a fresh temporary folder, an in-memory preference store and the
 * `AppPlaces` laid out under that folder. Its `options` passes all of these to `start`, together
 * with an optional checkpoint callable that `start` calls with a step name, so a test can throw at
 * a chosen step. `holdsFileUnder` scans the process's open descriptors to show that no file under
 * the profile is left open after a failure or a dispose, before the files are wiped.
 */
#include "app/composition_root.h"
#include "app/login_screen.h"
#include "app/paint_kit.h"
#include "app/root_view.h"
#include "app/startup.h"
#include "data/matrix/matrix_chat_service.h"
#include "platform/prefs/memory_preference_store.h"
#include "platform/async/sleep.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// Whether this process still holds a file under `folder` open (deleted ones included).
bool holdsFileUnder(const QString& folder) {
    // Each entry of /proc/self/fd is a symlink to the file that a descriptor refers to. Where that
    // folder does not exist, the iterator yields nothing and the function returns false.
    QDirIterator fds(u"/proc/self/fd"_s, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    while (fds.hasNext()) {
        const QString target = QFile::symLinkTarget(fds.next());
        // On Linux a deleted file still shows its former path, with " (deleted)" added at the end,
        // so this prefix test still catches it.
        if (target.startsWith(folder)) return true;
    }
    return false;
}

struct Profile {
    QTemporaryDir dir;
    // Shared, so every `StartOptions` made from this profile hands out the same store, and
    // preferences carry over from one start to the next within a test.
    std::shared_ptr<prefs::PreferenceStore> kept = std::make_shared<prefs::MemoryPreferenceStore>();
    // Built from `dir` after `dir` is constructed, because members initialise in declaration
    // order; `dir` must stay declared before this field.
    AppPlaces places = AppPlaces::in(dir.filePath(u"base"_s));

    StartOptions options(std::function<void(QStringView)> checkpoint = {}) const {
        StartOptions o;
        // The factory captures a copy of the `shared_ptr`, not `this`, so it keeps the store alive
        // for as long as the options that hold it.
        auto held = kept;
        o.preferences = [held]() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> { co_return held; };
        o.places = places;
        o.checkpoint = std::move(checkpoint);
        return o;
    }
};

}  // namespace

TEST(CompositionRoot, AFailureAtAnyStepLeavesNothingOpenSoTheWipeCanGoAhead) {
    // Runs the whole scenario once for each step name the checkpoint is expected to see, each time
    // with a fresh `Profile`.
    for (const auto& failing : {u"client"_s, u"service"_s, u"session"_s, u"root"_s}) {
        Profile profile;
        auto checkpoint = [failing](QStringView step) {
            // Throwing only at the matching step lets every earlier step finish, so the test
            // covers the cleanup of whatever those steps opened.
            if (step == failing) throw std::runtime_error("failed at " + failing.toStdString());
        };
        EXPECT_THROW(runTask(app_main::start(profile.options(checkpoint)), 20s), std::runtime_error)
            << failing.toStdString();
        // The database must exist after the failed start, so the reset below has something to
        // delete, whichever step failed.
        EXPECT_TRUE(QFile::exists(profile.places.database)) << failing.toStdString();
        EXPECT_FALSE(holdsFileUnder(profile.places.base)) << "after a failure at " << failing.toStdString();
        runTask(app_main::reset(profile.places));
        EXPECT_FALSE(QFile::exists(profile.places.database));
        // A second start on the same profile, after the wipe, must succeed; the failure must have
        // left nothing that blocks a new start.
        auto root = runTask(app_main::start(profile.options()), 20s);  // and the next start works
        ASSERT_TRUE(root);
        // Disposing must also release every file, which the next check verifies.
        runTask(root->dispose(), 20s);
        EXPECT_FALSE(holdsFileUnder(profile.places.base));
    }
}

// Creates empty files and folders at the known places, then checks that reset removes the
// database, its -wal file, notifications, media, outbox and push. The contacts file, wallpapers
// and unrelated files in the cache must survive.
TEST(CompositionRoot, TheWipeKeepsPreferencesContactsAndWallpapers) {
    Profile profile;
    const auto& p = profile.places;
    // Folders must exist before files can be created inside them.
    for (const QString& folder : QStringList{p.media, p.outbox, p.push, p.wallpapers}) QDir().mkpath(folder);
    for (const QString& file :
         QStringList{p.database, p.database + u"-wal"_s, p.notifications, p.telegramContacts, p.media + u"/a.jpg"_s,
                     p.wallpapers + u"/w.jpg"_s, p.cache + u"/other.bin"_s}) {
        QFile f(file);
        // Opening write-only creates the empty file; the `QFile` closes it when the loop body
        // ends.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
    }
    runTask(app_main::reset(p));
    for (const QString& gone :
         QStringList{p.database, p.database + u"-wal"_s, p.notifications, p.media, p.outbox, p.push})
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    for (const QString& kept : QStringList{p.telegramContacts, p.wallpapers + u"/w.jpg"_s, p.cache + u"/other.bin"_s})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
}

TEST(StartupFailed, ShowsTheFailureAndARetryReplacesItWithTheApplication) {
    Profile profile;
    int starts = 0;
    QStringList noted;
    // Fails on the first two calls with a numbered message and only reaches the real start on the
    // third call. The number shows which attempt produced each error.
    startup::Start start = [&]() -> QCoro::Task<std::unique_ptr<AppRoot>> {
        // The pause keeps a retry running for a while, so `busy()` and the hidden button can be
        // seen before the attempt ends.
        co_await async::sleep(10ms);  // a start takes its time
        if (++starts < 3) throw std::runtime_error("database is locked (" + std::to_string(starts) + ")");
        co_return co_await app_main::start(profile.options());
    };
    // The second argument is a callable returning a task that finishes at once; the third collects
    // each failure text.
    auto started = runTask(startup::startUp(
        start, [] { return QCoro::Task<void>([]() -> QCoro::Task<void> { co_return; }()); },
        [&](const QString& failure) { noted.append(failure); }));
    // The first attempt fails, so `startUp` gives back the failure screen and no root.
    ASSERT_FALSE(started.root);
    StartupFailed& screen = *started.failed;
    screen.resize(480, 640);
    screen.show();
    EXPECT_EQ(screen.error(), u"database is locked (1)"_s);
    EXPECT_TRUE(screen.retryButton()->isVisible());
    QLabel* shown = screen.findChild<QLabel*>(u"startup-error"_s);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->text(), u"database is locked (1)"_s);
    EXPECT_TRUE(shown->textInteractionFlags() & Qt::TextSelectableByMouse);  // copied into a report

    // QCoro tasks start at once and run until their first suspension, so the screen is already
    // busy before `again` is awaited.
    auto again = screen.retry();
    EXPECT_TRUE(screen.busy());
    EXPECT_FALSE(screen.retryButton()->isVisible());  // hidden while the attempt runs
    runTask(std::move(again));
    EXPECT_EQ(screen.error(), u"database is locked (2)"_s);
    EXPECT_EQ(shown->text(), u"database is locked (2)"_s);
    EXPECT_TRUE(screen.retryButton()->isVisible());
    // The failure callback saw both failures, in order, and not only the latest one.
    EXPECT_EQ(noted, (QStringList{u"database is locked (1)"_s, u"database is locked (2)"_s}));

    // The third call reaches the real start, so this retry ends with an application.
    runTask(screen.retry(), 20s);
    ASSERT_TRUE(screen.root());
    EXPECT_FALSE(screen.retryButton()->isVisible());
    EXPECT_TRUE(screen.root()->view()->isVisible());
    // The application's view is placed inside the failure screen itself.
    EXPECT_EQ(screen.root()->view()->parentWidget(), &screen);
    runTask(screen.root()->dispose(), 20s);
}

// A new profile has no session, so the auth gate must open on its sign-in page.
TEST(RootView, ANewProfileStartsOnTheSignInScreen) {
    Profile profile;
    auto root = runTask(app_main::start(profile.options()), 20s);
    // The test relies on the root's view being a `RavlenChatApp`; `static_cast` does not check
    // this.
    auto* app = static_cast<RavlenChatApp*>(root->view());
    app->resize(480, 640);
    app->show();
    EXPECT_EQ(app->authGate().page(), AuthGate::Page::signIn);
    ASSERT_TRUE(app->authGate().current());
    EXPECT_TRUE(app->authGate().current()->findChild<PaintedButton*>(u"login-google"_s));
    runTask(root->dispose(), 20s);
}
