/*
 * Converts network kinds to and from their text names, and turns the entry choice plus the
 * per-kind remembered entry ids into a JSON object text and back. The decoder falls back to the
 * defaults of DecodedEntries for anything it cannot read. The two memory stores implement their
 * saves by replacing their fields, so the returned tasks finish without suspending.
 */
#include "ravlen_net/relay_entries.h"

#include "data/text/random_id.h"
#include "platform/json/json.h"

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace entries {

QString kindName(NetworkKind kind) {
    switch (kind) {
    case NetworkKind::none: return u"none"_s;
    case NetworkKind::mobile: return u"mobile"_s;
    case NetworkKind::wifi: return u"wifi"_s;
    }
    // Reached only for a value outside the three listed kinds; the empty name matches nothing in
    // kindOf.
    return {};
}

// Compares against kindName of each kind, so the two functions round-trip; an unknown name such as
// "ethernet" gives nullopt.
std::optional<NetworkKind> kindOf(const QString& name) {
    for (auto kind : {NetworkKind::none, NetworkKind::mobile, NetworkKind::wifi})
        if (kindName(kind) == name) return kind;
    return std::nullopt;
}

DecodedEntries decodeEntries(const std::optional<QString>& text) {
    DecodedEntries decoded;
    if (!text) return decoded;
    auto object = json::parseObject(*text);
    if (!object) return decoded;
    const auto* choice = object->if_contains("choice");
    // A missing or non-text "choice" returns before "remembered" is read, so
    // {"remembered":{"wifi":"a"}} decodes to "auto" with nothing remembered.
    if (!choice || !choice->is_string()) return decoded;
    decoded.choice = json::toQString(choice->get_string());
    if (const auto* remembered = object->if_contains("remembered"); remembered && remembered->is_object()) {
        for (const auto& [name, id] : remembered->get_object()) {
            auto kind = kindOf(json::toQString(name));
            // Entries are filtered one by one: {"wifi":"a","cable":"b","mobile":3} keeps only wifi
            // → "a".
            if (kind && id.is_string()) decoded.remembered.insert(*kind, json::toQString(id.get_string()));
        }
    }
    return decoded;
}

QString encodeEntries(const QString& choice, const QMap<NetworkKind, QString>& remembered) {
    bj::object object;
    object["choice"] = json::toValue(choice);
    bj::object kinds;
    // QMap iterates in key order, so the kinds are written in enum order.
    for (auto it = remembered.cbegin(); it != remembered.cend(); ++it)
        kinds[json::fromQString(kindName(it.key()))] = json::toValue(it.value());
    object["remembered"] = std::move(kinds);
    return json::writeString(object);
}

}  // namespace entries

QCoro::Task<void> MemoryEntryStore::save(QString choice, QMap<NetworkKind, QString> remembered) {
    choice_ = std::move(choice);
    remembered_ = std::move(remembered);
    co_return;
}

QCoro::Task<void> MemoryEntryStore::saveList(QString text) {
    list_ = std::move(text);
    co_return;
}

MemoryVlessStore::MemoryVlessStore(std::optional<QString> deviceId, VlessValues values)
    : deviceId_(deviceId ? *deviceId : random_id::newHexId()), values_(std::move(values)) {}

QCoro::Task<void> MemoryVlessStore::save(VlessValues values) {
    values_ = std::move(values);
    co_return;
}
