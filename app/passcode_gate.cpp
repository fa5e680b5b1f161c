/*
 * Puts a full-size widget between the application and its parent that locks and unlocks it from
 * the passcode state. An application-wide event filter stamps the time of user input. On desktop a
 * timer passes the time since that stamp to the passcode controller. Providers drive the rest: the
 * passcode state sets the screen guard and the lock, and a sign-out turns the passcode off. While
 * locked, the child keeps its widgets but gets no input, and a lock view is raised over it.
 */
#include "app/passcode_gate.h"

#include "app/lock_view.h"
#include "data/providers/passcode.h"
#include "data/providers/providers.h"
#include "theme/lock_hooks.h"
#include "theme/platform_flags.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

PasscodeGate::PasscodeGate(prov::Container& container, QWidget* child, QWidget* parent)
    : QWidget(parent), container_(container), child_(child) {
    setObjectName(QStringLiteral("passcode-gate"));
    // The idle clock starts at construction, so the first check measures from when the gate was
    // built.
    lastInput_ = container_.read(providers::clockProvider)();
    if (child_) child_->setParent(this);
    // Filtering the whole application lets the gate see input aimed at any widget, both to stamp
    // activity and to block the child while locked.
    qApp->installEventFilter(this);

    // secure_ starts empty, so the first call always applies the guard; after that it is applied
    // again only when the record's secure flag flips, e.g. false to true.
    const auto applyGuard = [this](const PasscodeState& state) {
        const bool secure = state.record.secure();
        if (secure_ == secure) return;
        secure_ = secure;
        container_.read(app_lock::screenGuardProvider)->apply(secure);
    };
    const PasscodeState start = container_.read(passcode::passcodeProvider);
    applyGuard(start);
    passcodeListening_ = container_.listen(passcode::passcodeProvider, [this, applyGuard](const PasscodeState& state) {
        applyGuard(state);
        lockChanged(state.locked);
    });
    loginListening_ = container_.listen(providers::loggedInProvider, [this](const prov::AsyncValue<bool>& value) {
        // Loading or failed without a value says nothing about a sign-out.
        if (!value.current()) return;
        const bool now = *value.current();
        // Only a change from true to false turns the passcode off; a first value of false does
        // nothing.
        if (signedIn_ == true && !now) container_.notifier(passcode::passcodeProvider)->turnOff();
        signedIn_ = now;
    });
    // Seeds the sign-in state from a value already present, so a later false counts as a sign-out.
    if (const auto first = container_.read(providers::loggedInProvider).current()) signedIn_ = *first;
    // The desktop has no pause and resume worth trusting: the idle check replaces them.
    if (container_.read(platform::desktopProvider)) {
        idle_.setInterval(kIdleCheckMs);
        connect(&idle_, &QTimer::timeout, this, &PasscodeGate::checkIdle);
        idle_.start();
    }
    // lockView_ is still empty here, so a locked start always builds the view and an unlocked
    // start returns early.
    lockChanged(start.locked);
}

PasscodeGate::~PasscodeGate() {
    qApp->removeEventFilter(this);
    idle_.stop();
}

void PasscodeGate::touched() {
    lastInput_ = container_.read(providers::clockProvider)();
}

bool PasscodeGate::inCall() const {
    // Until calls are built a call has no phase to read: any current call counts as live.
    return container_.read(providers::callServiceProvider)->call() != nullptr;
}

void PasscodeGate::checkIdle() {
    if (inCall()) {
        touched();  // the idle time does not grow during a call
        return;
    }
    const QDateTime now = container_.read(providers::clockProvider)();
    // Passes the time since the last stamp, e.g. input at 10:00:00 and a check at 10:00:07 gives
    // 7000 ms; whether that locks is left to the controller.
    container_.notifier(passcode::passcodeProvider)->idleFor(std::chrono::milliseconds(lastInput_.msecsTo(now)));
}

void PasscodeGate::lockChanged(bool locked) {
    // Returns only when the flag is unchanged and the view agrees with it: if a locked gate's view
    // was deleted, the QPointer reads null and the view is built again.
    if (locked == locked_ && (locked ? lockView_ != nullptr : lockView_ == nullptr)) return;
    locked_ = locked;
    if (child_) {
        // Built and keeping its state underneath, but out of reach.
        child_->setEnabled(!locked);
        child_->setAttribute(Qt::WA_TransparentForMouseEvents, locked);
    }
    if (locked) {
        if (!lockView_) {
            lockView_ = new PasscodeLockView(container_, this);
            // Sized once here; resizeEvent keeps it matched afterwards.
            lockView_->setGeometry(rect());
        }
        lockView_->show();
        lockView_->raise();
        // Focus goes to the code entry so typing reaches it at once.
        lockView_->entry().setFocus();
    } else if (lockView_) {
        // Deleting clears lockView_ through the QPointer, so the next lock builds a fresh view.
        delete lockView_.data();
    }
}

void PasscodeGate::resizeEvent(QResizeEvent*) {
    if (child_) child_->setGeometry(rect());
    if (lockView_) lockView_->setGeometry(rect());
}

bool PasscodeGate::insideChild(QObject* object) const {
    auto* widget = qobject_cast<QWidget*>(object);
    // A window object that is not a widget is never treated as inside the child.
    if (!widget && object && object->isWindowType()) return false;
    return widget && child_ && (widget == child_ || child_->isAncestorOf(widget));
}

bool PasscodeGate::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
    // These only refresh the stamp; the event itself still goes on.
    case QEvent::HoverMove: touched(); break;
    case QEvent::MouseMove:
        // A move counts as hovering only without a pressed button.
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) touched();
        break;
    default: break;
    }
    // When unlocked, or when the target is outside the child (such as the lock view), events pass
    // untouched; only the child's tree is blocked.
    if (!locked_ || !insideChild(watched)) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::FocusIn: return true;  // the locked application takes nothing
    default: return false;
    }
}
