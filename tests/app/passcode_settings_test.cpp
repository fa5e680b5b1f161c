/*
 * Drives the passcode settings page through PasscodeScreen and its child screens on a Shell
 * fixture. With no passcode it shows the introduction; creation asks for the code twice, and the
 * kind can be switched. With a code set, every visit first asks for it; the options then offer
 * auto-lock and turning the passcode off. Dialog-backed actions return tasks that open their
 * dialog at once; the test finds the dialog among the visible widgets, clicks it, and then
 * finishes the task with runTask. Lock waits run on the fixture's FakeClock, not on wall time.
 */
#include "app/passcode_screens.h"
#include "shell_fixture.h"
#include "tests/support/run_task.h"
#include "theme/platform_flags.h"
#include "widgets/dialogs.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using namespace shelltest;
using namespace std::chrono_literals;
using testsupport::spinUntil;

namespace {

// The screen is parented to the shell's root, so the Shell destructor deletes it before the
// container. The back callback writes through backed only when a pointer was passed.
PasscodeScreen* openScreen(Shell& shell, bool* backed = nullptr) {
    auto* screen = new PasscodeScreen(
        *shell.container,
        [backed] {
            if (backed) *backed = true;
        },
        &shell.root);
    screen->setGeometry(shell.root.rect());
    shell.root.show();
    return screen;
}

// The dialog of the given type that the page opened, once it shows.
template <typename Dialog>
Dialog* openedDialog() {
    // Polls every widget for up to 2 s. If several visible dialogs of the type exist, the last one
    // in allWidgets order wins. It returns null on timeout, so callers ASSERT on it before use.
    Dialog* found = nullptr;
    spinUntil(
        [&] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) found = d;
            return found != nullptr;
        },
        2s);
    return found;
}

}  // namespace

TEST(PasscodeSettings, AutoLockTextsInBothLanguages) {
    struct Case {
        qint64 seconds;
        const char* english;
        const char* russian;
    };
    // 12345 s is not one of the listed choices and is expected to read the same as 18000 s. The
    // Russian column covers the plural forms минуту, минут, час and часов.
    const Case cases[] = {
        {0, "Disabled", "Отключена"},           {60, "in 1 minute", "через 1 минуту"},
        {300, "in 5 minutes", "через 5 минут"}, {3600, "in 1 hour", "через 1 час"},
        {18000, "in 5 hours", "через 5 часов"}, {12345, "in 5 hours", "через 5 часов"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(passcode_screen::autoLockText(*l10n::tableFor(AppLanguage::en), c.seconds).toStdString(), c.english);
        EXPECT_EQ(passcode_screen::autoLockText(*l10n::tableFor(AppLanguage::ru), c.seconds).toStdString(), c.russian);
    }
}

TEST(PasscodeSettings, WithoutAPasscodeTheIntroductionLeadsToCreationAndThenTheOptionsWithoutAsking) {
    Shell shell;
    auto* screen = openScreen(shell);
    EXPECT_EQ(screen->showing(), PasscodeScreen::Showing::introduction);
    auto* column = screen->findChild<PasscodeColumn*>(u"passcode-introduction"_s);
    ASSERT_TRUE(column);
    EXPECT_EQ(column->texts().note, u"If you forget your passcode, you'll need to log out and log in again."_s);
    ASSERT_TRUE(screen->findChild<QWidget*>(u"passcode-enable"_s));

    // create() opens the creation screen. The first submit only moves it to the confirmation step
    // and clears the entry once; the second matching submit saves.
    screen->create();
    ASSERT_TRUE(screen->creation());
    PasscodeCreateScreen& creation = *screen->creation();
    EXPECT_EQ(creation.titleText(), u"Create a passcode"_s);
    creation.submit(u"1234"_s);
    EXPECT_EQ(creation.titleText(), u"Re-enter your passcode"_s);
    EXPECT_EQ(creation.entryController().clears(), 1);
    creation.submit(u"1234"_s);

    // A passcode made from settings is left unlocked, so the user is not asked for it straight
    // away.
    EXPECT_TRUE(shell.passcode()->state().isSet());
    EXPECT_FALSE(shell.passcode()->state().locked);
    // Once saved, the creation screen is gone and the page goes to the options without another
    // ask.
    EXPECT_FALSE(screen->creation());
    EXPECT_EQ(screen->showing(), PasscodeScreen::Showing::options);
    EXPECT_TRUE(screen->findChild<QWidget*>(u"passcode-change"_s));
    EXPECT_TRUE(screen->findChild<QWidget*>(u"passcode-auto-lock"_s));
    EXPECT_TRUE(screen->findChild<QWidget*>(u"passcode-turn-off"_s));
    // The desktop has neither a fingerprint reader here nor a task switcher preview.
    EXPECT_FALSE(screen->findChild<QWidget*>(u"passcode-fingerprint"_s));
    EXPECT_FALSE(screen->findChild<QWidget*>(u"passcode-switcher"_s));
}

TEST(PasscodeSettings, AMismatchOrAKindSwitchStartsTheCreationOver) {
    Shell shell;
    bool saved = false, finished = false;
    // A standalone creation screen. Its callback reports that it finished and whether it saved, so
    // the test can tell a restart from an end.
    PasscodeCreateScreen creation(
        *shell.container,
        [&](bool s) {
            finished = true;
            saved = s;
        },
        &shell.root);
    EXPECT_EQ(creation.kind(), PasscodeKind::pin);
    EXPECT_EQ(creation.switchKindText(), u"Switch to password"_s);

    creation.submit(u"1234"_s);
    // A different second entry counts one wrong on the entry controller and goes back to the first
    // step, without finishing.
    creation.submit(u"4321"_s);
    EXPECT_TRUE(creation.mismatch());
    EXPECT_FALSE(creation.waitsForConfirmation());
    EXPECT_EQ(creation.lineText(), u"Passcodes don't match. Please try again."_s);
    EXPECT_EQ(creation.entryController().wrongs(), 1);
    EXPECT_FALSE(finished);

    // After this entry the screen waits for confirmation, and switchKind then drops that pending
    // entry.
    creation.submit(u"1234"_s);
    creation.switchKind();  // forgets the first entry
    EXPECT_EQ(creation.kind(), PasscodeKind::password);
    EXPECT_FALSE(creation.waitsForConfirmation());
    EXPECT_FALSE(creation.mismatch());
    EXPECT_EQ(creation.titleText(), u"Create a passcode"_s);
    EXPECT_EQ(creation.lineText(), u"Please enter the password you will use to unlock Nolm."_s);
    EXPECT_EQ(creation.switchKindText(), u"Switch to PIN"_s);

    // Two matching password entries save a record of kind password that matches the text.
    creation.submit(u"secret"_s);
    creation.submit(u"secret"_s);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(saved);
    EXPECT_EQ(shell.passcode()->state().record.kind, PasscodeKind::password);
    EXPECT_TRUE(shell.passcode()->state().record.matches(u"secret"_s));
}

TEST(PasscodeSettings, GoingBackFromTheCreationSavesNothing) {
    Shell shell;
    auto* screen = openScreen(shell);
    screen->create();
    // Backing out after only the first entry leaves the store unset and returns the page to its
    // introduction.
    screen->creation()->submit(u"1234"_s);
    screen->creation()->back();
    EXPECT_FALSE(screen->creation());
    EXPECT_FALSE(shell.passcode()->state().isSet());
    EXPECT_EQ(screen->showing(), PasscodeScreen::Showing::introduction);
}

TEST(PasscodeSettings, WithAPasscodeEveryVisitAsksForItFirst) {
    // A PIN record with auto-lock at 18000 s, so the options have a stored value to show.
    Shell shell(pinRecord(u"1234"_s, 18000));
    auto* screen = openScreen(shell);
    ASSERT_EQ(screen->showing(), PasscodeScreen::Showing::ask);
    ASSERT_TRUE(screen->ask());
    EXPECT_EQ(screen->ask()->titleText(), u"Enter your passcode"_s);
    EXPECT_FALSE(screen->findChild<QWidget*>(u"passcode-turn-off"_s));

    // A wrong code shakes the entry and leaves the page on the ask; the options appear only after
    // the right code. They appear asynchronously, hence the spin.
    screen->ask()->submit(u"0000"_s);
    EXPECT_TRUE(screen->ask()->entry().shaking());
    EXPECT_EQ(screen->showing(), PasscodeScreen::Showing::ask);
    screen->ask()->submit(u"1234"_s);
    ASSERT_TRUE(spinUntil([&] { return screen->findChild<QWidget*>(u"passcode-turn-off"_s) != nullptr; }, 2s));
    EXPECT_EQ(screen->showing(), PasscodeScreen::Showing::options);
    auto* autoLock = screen->findChild<QWidget*>(u"passcode-auto-lock"_s);
    ASSERT_TRUE(autoLock);
    delete screen;

    // A new screen asks again, so passing the ask is not remembered across visits.
    auto* again = openScreen(shell);
    EXPECT_EQ(again->showing(), PasscodeScreen::Showing::ask);
}

TEST(PasscodeSettings, WrongCodesOnTheAskCountTowardTheLockWaits) {
    Shell shell(pinRecord(u"1234"_s));
    auto* screen = openScreen(shell);
    // Three wrong codes on the ask start a 5000 ms wait that disables input and is spelled out in
    // the title.
    for (int i = 0; i < 3; ++i) screen->ask()->submit(u"0000"_s);
    EXPECT_EQ(screen->ask()->waitLeft(), 5000ms);
    EXPECT_FALSE(screen->ask()->entry().inputEnabled());
    EXPECT_EQ(screen->ask()->titleText(), u"Too many tries.\nPlease try again in 5 seconds."_s);
    screen->ask()->submit(u"1234"_s);  // too soon: not judged
    EXPECT_EQ(screen->showing(), PasscodeScreen::Showing::ask);
    // The wait is measured on the fixture clock, so moving it 5000 ms ends the wait with no real
    // delay.
    shell.clock.advance(5000ms);
    screen->ask()->submit(u"1234"_s);
    ASSERT_TRUE(spinUntil([&] { return screen->showing() == PasscodeScreen::Showing::options; }, 2s));
}

TEST(PasscodeSettings, TheAutoLockChoiceStoresTheValueAndCancelKeepsIt) {
    Shell shell(pinRecord(u"1234"_s, 18000));
    auto* screen = openScreen(shell);
    screen->ask()->submit(u"1234"_s);
    ASSERT_TRUE(spinUntil([&] { return screen->showing() == PasscodeScreen::Showing::options; }, 2s));

    // The dialog is already showing before runTask, so the call opens it at once; the task
    // completes only after the click. The row for the current value, auto-lock-18000, must exist.
    auto cancelled = screen->autoLock(18000);
    auto* dialog = openedDialog<AutoLockDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->findChild<QWidget*>(u"auto-lock-18000"_s));
    dialog->findChild<DialogButton*>(u"cancel"_s)->click();
    testsupport::runTask(std::move(cancelled));
    EXPECT_EQ(shell.passcode()->state().record.autoLock, 18000);

    auto chosen = screen->autoLock(18000);
    dialog = openedDialog<AutoLockDialog>();
    ASSERT_TRUE(dialog);
    // Choice 0 stores an auto-lock of 0, which the autoLockText cases show as Disabled.
    dialog->choose(0);
    testsupport::runTask(std::move(chosen));
    EXPECT_EQ(shell.passcode()->state().record.autoLock, 0);
    // Disabled: no idle time locks any more.
    shell.passcode()->idleFor(std::chrono::hours(10));
    EXPECT_FALSE(shell.passcode()->state().locked);
}

TEST(PasscodeSettings, TurningOffAsksFirstAndThenShowsTheIntroduction) {
    Shell shell(pinRecord(u"1234"_s));
    auto* screen = openScreen(shell);
    screen->ask()->submit(u"1234"_s);
    ASSERT_TRUE(spinUntil([&] { return screen->showing() == PasscodeScreen::Showing::options; }, 2s));

    // Cancelling the confirm dialog keeps the record. The action button clears it, after which the
    // page goes back to its introduction asynchronously.
    auto refused = screen->turnOff();
    auto* confirm = openedDialog<ConfirmDialog>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->titleText(), u"Turn Passcode Off"_s);
    EXPECT_EQ(confirm->bodyText(), u"Are you sure you want to turn off passcode?"_s);
    confirm->cancelButton()->click();
    testsupport::runTask(std::move(refused));
    EXPECT_TRUE(shell.passcode()->state().isSet());

    auto accepted = screen->turnOff();
    confirm = openedDialog<ConfirmDialog>();
    ASSERT_TRUE(confirm);
    confirm->actionButton()->click();
    testsupport::runTask(std::move(accepted));
    EXPECT_FALSE(shell.passcode()->state().isSet());
    ASSERT_TRUE(spinUntil([&] { return screen->showing() == PasscodeScreen::Showing::introduction; }, 2s));
}

TEST(PasscodeSettings, OffTheDesktopTheSwitcherSectionShowsAndTheNoteSpeaksOfReinstalling) {
    // With the desktop flag overridden to false, the switcher section appears. The forget note
    // then speaks of reinstalling, where on the desktop it speaks of logging out.
    Shell shell(pinRecord(u"1234"_s), false, false, AppLanguage::en,
                {platform::desktopProvider.overrideWithValue(false)});
    auto* screen = openScreen(shell);
    screen->ask()->submit(u"1234"_s);
    ASSERT_TRUE(spinUntil([&] { return screen->showing() == PasscodeScreen::Showing::options; }, 2s));
    EXPECT_TRUE(screen->findChild<QWidget*>(u"passcode-switcher"_s));
    EXPECT_EQ(passcode_screen::forgetNote(*l10n::tableFor(AppLanguage::en), false),
              u"If you forget your passcode, you'll need to reinstall the app."_s);
    // The fingerprint row follows setFingerprintAvailable at run time rather than only at
    // construction.
    screen->setFingerprintAvailable(true);
    EXPECT_TRUE(screen->findChild<QWidget*>(u"passcode-fingerprint"_s));
}

TEST(PasscodeSettings, TheLockButtonShowsOnlyWithAPasscodeAndLocksAtOnce) {
    Shell shell;
    // The button is built with icon size 24. It takes no space and stays hidden until a passcode
    // exists, then becomes wider than the icon.
    PasscodeLockButton button(*shell.container, Qt::black, 24, &shell.root);
    EXPECT_EQ(button.sizeHint(), QSize(0, 0));
    EXPECT_TRUE(button.isHidden());
    shell.passcode()->create(u"1234"_s, PasscodeKind::pin);
    EXPECT_FALSE(button.isHidden());
    EXPECT_GT(button.sizeHint().width(), 24);
    EXPECT_EQ(button.toolTip(), u"Lock the app"_s);
    EXPECT_FALSE(shell.passcode()->state().locked);
    // Pressing locks the app at once, with no dialog or task in between.
    button.press();
    EXPECT_TRUE(shell.passcode()->state().locked);
}

TEST(PasscodeSettings, GrabsInBothThemes) {
    for (const bool dark : {false, true}) {
        for (const bool set : {false, true}) {
            // Four grabs: intro and options in each theme. The set record is unlocked through the
            // ask first so that the options are what is grabbed.
            Shell shell(set ? pinRecord(u"1234"_s) : Passcode{}, false, dark);
            auto* screen = openScreen(shell);
            if (set) {
                screen->ask()->submit(u"1234"_s);
                ASSERT_TRUE(spinUntil([&] { return screen->showing() == PasscodeScreen::Showing::options; }, 2s));
            }
            const QImage image = screen->grab().toImage();
            const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
            QDir().mkpath(folder);
            image.save(folder + u"/passcode-"_s + (set ? u"options"_s : u"intro"_s) +
                       (dark ? u"-dark"_s : u"-light"_s) + u".png"_s);
            EXPECT_FALSE(image.isNull());
        }
    }
}
