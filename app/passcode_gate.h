#pragma once

// Keeps the locked application out of reach. It wraps everything the application shows:
// it notes the user's input (presses, hovering, the wheel, keys: a time stamp, nothing more),
// asks the passcode controller every 5 s whether the time without input locks the app,
// turns the passcode off on a sign-out, applies the screen guard, and while locked keeps the
// application built but inert (no pointer, key, shortcut or focus reaches it) under the lock
// view, which covers it opaquely.

#include "platform/providers/container.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

class PasscodeLockView;

class PasscodeGate final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kIdleCheckMs = 5000;

    PasscodeGate(prov::Container& container, QWidget* child, QWidget* parent = nullptr);
    ~PasscodeGate() override;

    bool locked() const { return locked_; }
    QWidget* child() const { return child_; }
    PasscodeLockView* lockView() const { return lockView_; }
    const QDateTime& lastInput() const { return lastInput_; }

    void touched();
    void checkIdle();
    bool inCall() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void lockChanged(bool locked);
    bool insideChild(QObject* object) const;

    prov::Container& container_;
    QPointer<QWidget> child_;
    QPointer<PasscodeLockView> lockView_;
    QDateTime lastInput_;
    QTimer idle_;
    bool locked_ = false;
    std::optional<bool> secure_;
    std::optional<bool> signedIn_;
    prov::Listening passcodeListening_, loginListening_;
};
