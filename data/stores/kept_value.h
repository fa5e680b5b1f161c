#pragma once

// How kept values reach the preference store. Every store of the client opens the
// same way: obtain the preference store, read its key, decode (absent or broken
// text gives the default); when any step fails it becomes its memory twin holding
// the default, and nothing is written.

#include "platform/prefs/preference_store.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kept_value {

// Obtains the preference store; may throw when it cannot be used.
using PreferenceSource = std::function<QCoro::Task<std::shared_ptr<prefs::PreferenceStore>>()>;

// The program's preference file: opened on first use and shared by every store of
// the process afterwards. A failed opening is tried again by the next call.
PreferenceSource filePreferences();

}  // namespace kept_value
