/*
 * Keeps the in-memory store's values in one map: each write changes it at once, the task completes
 * without suspending, and reload has nothing to read again.
 */
#include "platform/prefs/memory_preference_store.h"

#include "platform/json/json.h"

namespace prefs {

QCoro::Task<void> MemoryPreferenceStore::setString(QString key, QString value) {
    values_.insert(key, json::toValue(value));
    co_return;
}

QCoro::Task<void> MemoryPreferenceStore::setInt(QString key, qint64 value) {
    values_.insert(key, boost::json::value(static_cast<std::int64_t>(value)));
    co_return;
}

QCoro::Task<void> MemoryPreferenceStore::remove(QString key) {
    values_.remove(key);
    co_return;
}

QCoro::Task<void> MemoryPreferenceStore::reload() {
    co_return;
}

}  // namespace prefs
