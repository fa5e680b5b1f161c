#include "data/stores/kept_value.h"

#include "platform/prefs/file_preference_store.h"

namespace kept_value {
namespace {

std::shared_ptr<prefs::PreferenceStore>& opened() {
    static std::shared_ptr<prefs::PreferenceStore> store;
    return store;
}

QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> obtainFile() {
    if (auto store = opened()) co_return store;
    auto store = co_await prefs::FilePreferenceStore::open(prefs::FilePreferenceStore::defaultPath());
    // Two first callers may both have opened the file; the first kept wins, the
    // other object stays correct on its own (stores on one file keep each other's keys).
    if (!opened()) opened() = store;
    co_return opened();
}

}  // namespace

PreferenceSource filePreferences() {
    return [] { return obtainFile(); };
}

}  // namespace kept_value
