#pragma once

// The provider overrides that install the app lock's stores at start-up.

#include "data/stores/kept_value.h"
#include "platform/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace security_overrides {

// In this order: the passcode store (key "passcode"), the chat alert store (key
// "chat_alerts"), and the passcode asked at every start. The stores open one after the
// other, the passcode first; a store that cannot be read is its memory twin, so this
// never fails.
QCoro::Task<std::vector<prov::Override>>
securityOverrides(kept_value::PreferenceSource source = kept_value::filePreferences());

}  // namespace security_overrides
