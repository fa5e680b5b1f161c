/*
 * Opens the app lock's two preference-backed stores and returns them, with the every-start
 * passcode flag, as provider overrides.
 */
#include "theme/security_overrides.h"

#include "data/stores/chat_alerts.h"
#include "data/providers/passcode.h"

namespace security_overrides {

QCoro::Task<std::vector<prov::Override>> securityOverrides(kept_value::PreferenceSource source) {
    // Awaited in sequence: the alert store opens only after the passcode store is ready. Both are
    // then moved into their overrides.
    auto passcodeStore = co_await SharedPrefsPasscodeStore::open(source);
    auto alertStore = co_await SharedPrefsChatAlertStore::open(source);
    co_return std::vector<prov::Override>{
        passcode::passcodeStoreProvider.overrideWithValue(std::move(passcodeStore)),
        chat_alerts::chatAlertStoreProvider.overrideWithValue(std::move(alertStore)),
        passcode::passcodeAtEveryStartProvider.overrideWithValue(true),
    };
}

}  // namespace security_overrides
