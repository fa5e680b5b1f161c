#pragma once

// The two ways the app lock reaches the operating system, each handed out by a provider:
// guarding the content on screen and fingerprint unlock. This desktop has neither, so the
// defaults do nothing and the screens that use them hide their elements.

#include "platform/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <vector>

class ScreenGuard {
public:
    virtual ~ScreenGuard() = default;
    // secure: hide the content in the task switcher and refuse screenshots of it.
    virtual QCoro::Task<void> apply(bool secure) = 0;
};

class NoScreenGuard final : public ScreenGuard {
public:
    QCoro::Task<void> apply(bool secure) override;
};

class Biometric {
public:
    virtual ~Biometric() = default;
    virtual QCoro::Task<bool> isAvailable() = 0;
    // True only when the user confirmed; `reason` is shown in the system prompt.
    virtual QCoro::Task<bool> authenticate(QString reason) = 0;
};

class NoBiometric final : public Biometric {
public:
    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<bool> authenticate(QString reason) override;
};

namespace app_lock {
extern const prov::Provider<std::shared_ptr<ScreenGuard>> screenGuardProvider;  // NoScreenGuard
extern const prov::Provider<std::shared_ptr<Biometric>> biometricProvider;      // NoBiometric
}  // namespace app_lock
