/*
 * Supplies the desktop's do-nothing screen guard and biometric, and the providers that hand them
 * out.
 */
#include "theme/lock_hooks.h"

QCoro::Task<void> NoScreenGuard::apply(bool) {
    co_return;
}

// Always false, so callers see no biometric unlock and authenticate never succeeds.
QCoro::Task<bool> NoBiometric::isAvailable() {
    co_return false;
}

QCoro::Task<bool> NoBiometric::authenticate(QString) {
    co_return false;
}

namespace app_lock {
const prov::Provider<std::shared_ptr<ScreenGuard>> screenGuardProvider{
    "screenGuardProvider", [](prov::Ref) -> std::shared_ptr<ScreenGuard> { return std::make_shared<NoScreenGuard>(); }};
const prov::Provider<std::shared_ptr<Biometric>> biometricProvider{
    "biometricProvider", [](prov::Ref) -> std::shared_ptr<Biometric> { return std::make_shared<NoBiometric>(); }};
}  // namespace app_lock
