/*
 * Turns the hidden-bar map to and from a JSON object of texts, keeps it under a preference key or
 * only in memory, and publishes it through the HiddenPins notifier. hide and show build the next
 * map from the current state, and apply publishes it at once and hands it to saves_ for the store
 * to write.
 */
#include "data/stores/hidden_pins.h"

#include "platform/json/json.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace hidden_pins {

HiddenPinMap decodeHiddenPins(const std::optional<QString>& text) {
    HiddenPinMap pins;
    if (!text) return pins;
    const auto object = json::parseObject(*text);
    if (!object) return pins;
    // For {"a":"7","b":3} only a maps to 7; b is skipped.
    for (const auto& kv : *object)
        if (kv.value().is_string()) pins.insert(json::toQString(kv.key()), json::toQString(kv.value().get_string()));
    return pins;
}

QString encodeHiddenPins(const HiddenPinMap& pins) {
    boost::json::object o;
    for (auto it = pins.constBegin(); it != pins.constEnd(); ++it)
        o[json::fromQString(it.key())] = json::toValue(it.value());
    return json::writeString(o);
}

const prov::Provider<std::shared_ptr<HiddenPinsStore>> hiddenPinsStoreProvider{
    "hiddenPinsStoreProvider",
    [](prov::Ref) -> std::shared_ptr<HiddenPinsStore> { return std::make_shared<MemoryHiddenPinsStore>(); }};

const prov::NotifierProvider<HiddenPins> hiddenPinsProvider{
    "hiddenPinsProvider",
    [](prov::Ref ref) { return std::make_shared<HiddenPins>(ref.watch(hiddenPinsStoreProvider)); }};

}  // namespace hidden_pins

QCoro::Task<void> MemoryHiddenPinsStore::save(HiddenPinMap) {
    co_return;
}

QCoro::Task<std::shared_ptr<HiddenPinsStore>> SharedPrefsHiddenPinsStore::open(kept_value::PreferenceSource source) {
    try {
        auto prefs = co_await source();
        if (prefs) {
            // A throw from the source or the read lands in the catch, and a null store falls
            // through: both give an empty memory store.
            auto initial = hidden_pins::decodeHiddenPins(prefs->getString(key));
            co_return std::make_shared<SharedPrefsHiddenPinsStore>(std::move(prefs), std::move(initial));
        }
    } catch (...) {}
    qWarning() << "hidden pins: the preference store cannot be used, hidden bars live in memory";
    co_return std::make_shared<MemoryHiddenPinsStore>();
}

QCoro::Task<void> SharedPrefsHiddenPinsStore::save(HiddenPinMap pins) {
    co_await prefs_->setString(key, hidden_pins::encodeHiddenPins(pins));
}

HiddenPins::HiddenPins(std::shared_ptr<HiddenPinsStore> store)
    : prov::Notifier<HiddenPinMap>(store->initial()), store_(std::move(store)) {}

void HiddenPins::hide(const QString& chatId, const QString& messageId) {
    auto next = state();
    next.insert(chatId, messageId);
    apply(std::move(next));
}

void HiddenPins::show(const QString& chatId) {
    if (!state().contains(chatId)) return;
    auto next = state();
    next.remove(chatId);
    apply(std::move(next));
}

namespace {
QCoro::Task<void> saveTo(std::shared_ptr<HiddenPinsStore> store, HiddenPinMap pins) {
    co_await store->save(std::move(pins));
}
}  // namespace

void HiddenPins::apply(HiddenPinMap next) {
    // An equal map neither notifies nor saves.
    if (next == state()) return;
    setState(next);
    auto store = store_;
    // saveTo takes the store by value, so its frame keeps it alive through the await.
    saves_.push(std::move(next), [store](HiddenPinMap pins) { return saveTo(store, std::move(pins)); });
}
