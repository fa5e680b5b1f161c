/*
 * Looks a key up in a value map and returns what the json readers make of its value; a missing key
 * answers none before any reading.
 */
#include "platform/prefs/preference_store.h"

#include "platform/json/json.h"

namespace prefs {

std::optional<QString> stringIn(const Values& values, const QString& key) {
    const auto it = values.constFind(key);
    if (it == values.cend()) return std::nullopt;
    return json::readString(&it.value()).value;
}

std::optional<qint64> intIn(const Values& values, const QString& key) {
    const auto it = values.constFind(key);
    if (it == values.cend()) return std::nullopt;
    return json::readInt(&it.value()).value;
}

}  // namespace prefs
