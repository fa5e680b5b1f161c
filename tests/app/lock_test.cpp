/*
 * Each test builds a Shell fixture, usually from a passcode record, and drives time with its fake
 * clock instead of waiting. Gate tests put a PasscodeGate over a small application and then check
 * whether it locks. A gate locks on an explicit lockNow, on the record at start, or when a
 * checkIdle call comes after enough time without input. Lock view tests check the wait after wrong
 * codes and the title that counts it down. Entry tests check digit and password input, submission
 * and the shake.
 */
#include "app/lock_view.h"
#include "app/passcode_entry.h"
#include "app/passcode_gate.h"
#include "shell_fixture.h"
#include "tests/support/run_task.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace shelltest;
using namespace std::chrono_literals;
using testsupport::spinUntil;

namespace {

// The application under the gate: a field and a button that count what reaches them.
struct App {
    // The field and button are children of widget, so a gate given widget stands over both of
    // them.
    QWidget* widget = new QWidget();
    QLineEdit* field = new QLineEdit(widget);
    QPushButton* button = new QPushButton(u"Send"_s, widget);
    // Counts the button's clicks, so a locked gate can be shown to swallow them.
    int clicks = 0;
    App() {
        field->setGeometry(10, 10, 200, 30);
        button->setGeometry(10, 60, 100, 30);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
};

// The gate is sized to the root's whole rect, and the root is shown so that mouse and key events
// have visible targets.
PasscodeGate* gateOver(Shell& shell, App& app) {
    auto* gate = new PasscodeGate(*shell.container, app.widget, &shell.root);
    gate->setGeometry(shell.root.rect());
    shell.root.show();
    return gate;
}

}  // namespace

// Locking starts once idle time reaches the auto-lock time: 59 s stays open and 60 s locks for a
// 60 s setting. An auto-lock of 0 never locks, even after 100000 s.
TEST(PasscodeGate, LocksAtTheFirstIdleCheckPastTheAutoLockTime) {
    struct Case {
        int autoLock;
        int idleSeconds;
        bool locked;
    };
    const Case cases[] = {
        {60, 59, false},     {60, 60, true},     {300, 299, false},    {300, 305, true},
        {3600, 3599, false}, {3600, 3600, true}, {18000, 18000, true}, {0, 100000, false},  // "Disabled": never by time
    };
    for (const auto& c : cases) {
        Shell shell(pinRecord(u"1234"_s, c.autoLock));
        App app;
        auto* gate = gateOver(shell, app);
        shell.passcode()->tryUnlock(u"1234"_s);  // a start counts as long away: unlock first
        ASSERT_FALSE(gate->locked());
        // Time passes with no input at all, so only checkIdle can judge it.
        shell.clock.advance(std::chrono::seconds(c.idleSeconds));
        gate->checkIdle();
        EXPECT_EQ(gate->locked(), c.locked) << c.autoLock << " s after " << c.idleSeconds << " s";
        // A lock view exists exactly when the gate is locked.
        EXPECT_EQ(gate->lockView() != nullptr, c.locked);
    }
}

// Input resets the idle time. With touched at 0 s, a hover at 50, a wheel at 100 and keys at 150,
// the check at 200 sees 50 s idle and stays unlocked. The check at 210 sees 60 s and locks.
TEST(PasscodeGate, HoveringScrollingAndKeysKeepItUnlockedAndStillReachTheirTarget) {
    Shell shell(pinRecord(u"1234"_s, 60));
    App app;
    auto* gate = gateOver(shell, app);
    shell.passcode()->tryUnlock(u"1234"_s);
    gate->touched();
    shell.clock.advance(50s);
    QTest::mouseMove(app.button, QPoint(5, 5));
    shell.clock.advance(50s);
    // One wheel notch (vertical delta 120) is sent straight to the field, not through the gate.
    QWheelEvent wheel(QPointF(5, 5), app.field->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(app.field, &wheel);
    shell.clock.advance(50s);
    app.field->setFocus();
    QTest::keyClicks(app.field, u"hi"_s);
    shell.clock.advance(50s);
    gate->checkIdle();
    EXPECT_FALSE(gate->locked());  // 50 s since the last key
    EXPECT_EQ(app.field->text(), u"hi"_s);
    shell.clock.advance(10s);
    gate->checkIdle();
    EXPECT_TRUE(gate->locked());
}

TEST(PasscodeGate, TheLockedApplicationTakesNoInputAndGetsItBackOnUnlock) {
    Shell shell(pinRecord(u"1234"_s));
    App app;
    auto* gate = gateOver(shell, app);
    app.field->setFocus();
    shell.passcode()->lockNow();
    ASSERT_TRUE(gate->locked());
    ASSERT_TRUE(gate->lockView()->isVisible());

    // While locked, the keys, the click and the request for focus must all fail to reach the
    // application.
    QTest::keyClicks(app.field, u"typed"_s);
    QTest::mouseClick(app.button, Qt::LeftButton);
    app.field->setFocus();
    EXPECT_EQ(app.field->text(), QString());
    EXPECT_EQ(app.clicks, 0);
    EXPECT_FALSE(app.field->hasFocus());
    EXPECT_EQ(app.field->text(), QString()) << "the field keeps its state underneath";

    // The right code unlocks the gate and drops the view, and the button takes clicks again.
    gate->lockView()->submit(u"1234"_s);
    EXPECT_FALSE(gate->locked());
    EXPECT_EQ(gate->lockView(), nullptr);
    QTest::mouseClick(app.button, Qt::LeftButton);
    EXPECT_EQ(app.clicks, 1);
}

// The record's pausedAt times are set relative to the start time read from a fresh FakeClock.
TEST(PasscodeGate, TheStartStateDecidesWhetherTheLockShowsFirst) {
    const qint64 now = FakeClock{}.nowMs();
    struct Case {
        const char* why;
        Passcode record;
        bool everyStart;
        bool locked;
    };
    // A pausedAt 6 s in the future locks, but 4 s does not, so a clock set back by more than some
    // margin between them counts as tampering. Away 61 s with a 60 s auto-lock locks, and 59 s
    // does not.
    const Case cases[] = {
        {"no passcode", Passcode{}, true, false},
        {"asked at every start", pinRecord(u"1"_s), true, true},
        {"fresh start, not every start", pinRecord(u"1"_s), false, false},
        {"locked when it closed", pinRecord(u"1"_s).copyWith({.locked = true}), false, true},
        {"the clock went back", pinRecord(u"1"_s).copyWith({.pausedAt = now + 6000}), false, true},
        {"the clock went back a little", pinRecord(u"1"_s).copyWith({.pausedAt = now + 4000}), false, false},
        {"away past the auto-lock", pinRecord(u"1"_s, 60).copyWith({.pausedAt = now - 61000}), false, true},
        {"away shorter", pinRecord(u"1"_s, 60).copyWith({.pausedAt = now - 59000}), false, false},
    };
    for (const auto& c : cases) {
        Shell shell(c.record, c.everyStart);
        App app;
        auto* gate = gateOver(shell, app);
        EXPECT_EQ(gate->locked(), c.locked) << c.why;
    }
}

TEST(PasscodeGate, SigningOutRemovesThePasscode) {
    Shell shell(pinRecord(u"1234"_s));
    App app;
    gateOver(shell, app);
    // Signing in keeps the passcode, and the later sign-out clears it.
    shell.service->push(u"loggedIn"_s, QString(), true);
    ASSERT_TRUE(shell.passcode()->state().isSet());
    shell.service->push(u"loggedIn"_s, QString(), false);
    EXPECT_FALSE(shell.passcode()->state().isSet());
}

// Waits round up to whole seconds: 4200 ms gives 5 and 1 ms gives 1. Russian picks the plural form
// by the number: 1 and 21 take секунду, 3 takes секунды, 25 takes секунд.
TEST(LockView, TheTitleCountsTheWaitInWholeSecondsRoundedUp) {
    struct Case {
        qint64 waitMs;
        AppLanguage language;
        const char* title;
    };
    const Case cases[] = {
        {0, AppLanguage::en, "Enter your passcode"},
        {0, AppLanguage::ru, "Введите код-пароль"},
        {4200, AppLanguage::en, "Too many tries.\nPlease try again in 5 seconds."},
        {1000, AppLanguage::en, "Too many tries.\nPlease try again in 1 second."},
        {1, AppLanguage::en, "Too many tries.\nPlease try again in 1 second."},
        {1000, AppLanguage::ru, "Слишком много попыток.\nПовторите через 1 секунду."},
        {3000, AppLanguage::ru, "Слишком много попыток.\nПовторите через 3 секунды."},
        {25000, AppLanguage::ru, "Слишком много попыток.\nПовторите через 25 секунд."},
        {21000, AppLanguage::ru, "Слишком много попыток.\nПовторите через 21 секунду."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lock_view::title(*l10n::tableFor(c.language), std::chrono::milliseconds(c.waitMs)).toStdString(),
                  std::string(c.title))
            << c.waitMs;
}

TEST(LockView, WaitsAfterWrongCodesDisableTheEntryUntilTheyRunOut) {
    struct Case {
        int wrongInARow;
        qint64 waitMs;
    };
    // The first two wrong codes are free, then the third waits 5 s, the fourth 10 s, and the
    // eighth and ninth 30 s.
    const Case cases[] = {{1, 0}, {2, 0}, {3, 5000}, {4, 10000}, {8, 30000}, {9, 30000}};
    for (const auto& c : cases) {
        Shell shell(pinRecord(u"1234"_s));
        shell.passcode()->lockNow();
        auto* view = new PasscodeLockView(*shell.container, &shell.root);
        for (int i = 0; i < c.wrongInARow; ++i) {
            view->submit(u"0000"_s);
            // Each submit must fall after the previous wait, or it would not be judged and the
            // count would not grow.
            shell.clock.advance(view->waitLeft());  // each try after the wait before it
        }
        // Stepping back by the last wait returns to the moment just after the final wrong code.
        // After three wrong codes, +5000 then -5000 leaves 5000 ms.
        shell.clock.advance(-view->waitLeft());
        EXPECT_EQ(view->waitLeft().count(), c.waitMs) << c.wrongInARow;
        EXPECT_EQ(view->entry().inputEnabled(), c.waitMs == 0) << c.wrongInARow;
        delete view;
    }
}

// After three wrong codes the wait is 5000 ms. At 2000 ms the right code is ignored, the gate
// stays locked and 3000 ms remain.
TEST(LockView, ACodeDuringAWaitIsNotJudgedAndShowsTheTimeLeft) {
    Shell shell(pinRecord(u"1234"_s));
    shell.passcode()->lockNow();
    PasscodeLockView view(*shell.container, &shell.root);
    for (int i = 0; i < 3; ++i) view.submit(u"0000"_s);
    ASSERT_EQ(view.waitLeft(), 5000ms);
    shell.clock.advance(2000ms);
    view.submit(u"1234"_s);  // the right code, too soon
    EXPECT_TRUE(shell.passcode()->state().locked);
    EXPECT_EQ(view.waitLeft(), 3000ms);
    shell.clock.advance(3000ms);
    // Input is enabled again on the countdown timer's tick, not when the clock moves, so the event
    // loop is run for up to 3 s.
    ASSERT_TRUE(spinUntil([&] { return view.entry().inputEnabled(); }, 3s));  // the countdown's tick
    view.submit(u"1234"_s);
    EXPECT_FALSE(shell.passcode()->state().locked);
}

TEST(PasscodeEntry, TheShakeSwingsTwiceAndRestsInPlace) {
    struct Case {
        double v;
        double offset;
    };
    // The offset is +7 at 0.125, -15 at 0.375, +15 at 0.625 and -7 at 0.875, and it starts and
    // ends at 0.
    const Case cases[] = {{0, 0}, {0.125, 7}, {0.375, -15}, {0.625, 15}, {0.875, -7}, {1, 0}};
    for (const auto& c : cases) EXPECT_NEAR(PasscodeEntry::shakeOffset(c.v), c.offset, 0.01) << c.v;
}

TEST(PasscodeEntry, FourDigitsSubmitOnceAfterTheDelayAndADeleteCancels) {
    Shell shell;
    PasscodeEntryController controller;
    QStringList submitted;
    PasscodeEntry entry(
        controller, [&](const QString& code) { submitted.append(code); }, &shell.root);
    entry.resize(entry.sizeHint());
    shell.root.show();
    entry.setFocus();
    // The code is not submitted at once after four digits but after a delay. The spin waits up to
    // 2 s, and the 150 ms wait then checks that no second submit follows.
    QTest::keyClicks(&entry, u"12345"_s);  // the fifth is ignored
    EXPECT_EQ(entry.typed(), u"1234"_s);
    EXPECT_TRUE(submitted.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return !submitted.isEmpty(); }, 2s));
    QTest::qWait(150);
    EXPECT_EQ(submitted, QStringList{u"1234"_s});

    // Clearing the controller empties the typed code before the next one.
    controller.clear();
    submitted.clear();
    QTest::keyClicks(&entry, u"5678"_s);
    // Deleting and retyping the last digit rebuilds the same code without submitting it again.
    QTest::keyClick(&entry, Qt::Key_Backspace);
    QTest::keyClicks(&entry, u"8"_s);  // the same four again: submitted once, not twice
    QTest::qWait(300);
    EXPECT_EQ(submitted, QStringList{u"5678"_s});

    // A wrong code empties the typed digits and starts the shake.
    controller.wrong();
    EXPECT_EQ(entry.typed(), QString());
    EXPECT_TRUE(entry.shaking());
    // Disabled input ignores both clicks on the key pad and typed digits.
    entry.setInputEnabled(false);
    QTest::mouseClick(&entry, Qt::LeftButton, {}, entry.keyRect(u"7"_s).center());
    QTest::keyClicks(&entry, u"9"_s);
    EXPECT_EQ(entry.typed(), QString());
    entry.setInputEnabled(true);
    QTest::mouseClick(&entry, Qt::LeftButton, {}, entry.keyRect(u"7"_s).center());
    EXPECT_EQ(entry.typed(), u"7"_s);
}

// In password mode, Return on an empty field submits nothing, and surrounding spaces are kept as
// typed.
TEST(PasscodeEntry, APasswordIsSubmittedAsTypedAndNeverEmpty) {
    Shell shell;
    PasscodeEntryController controller;
    QStringList submitted;
    PasscodeEntry entry(
        controller, [&](const QString& code) { submitted.append(code); }, &shell.root);
    entry.setKind(PasscodeKind::password);
    entry.resize(entry.sizeHint());
    shell.root.show();
    QTest::keyClick(entry.field(), Qt::Key_Return);
    EXPECT_TRUE(submitted.isEmpty());
    QTest::keyClicks(entry.field(), u" secret "_s);
    QTest::keyClick(entry.field(), Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList{u" secret "_s});
    entry.setKind(PasscodeKind::pin);
    entry.setKind(PasscodeKind::password);
    EXPECT_EQ(entry.field()->text(), QString());  // switching the kind empties the field
}
