#pragma once

// Hidden pinned bars: per chat, the newest pinned message at the time the user hid
// the bar. The bar stays hidden while that message is still the newest pinned one.
// Kept under "hidden_pins" as a JSON object {chat id: message id}.

#include "data/stores/kept_value.h"
#include "data/stores/save_line.h"
#include "platform/providers/provider.h"

#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

using HiddenPinMap = QMap<QString, QString>;

class HiddenPinsStore {
public:
    virtual ~HiddenPinsStore() = default;
    // The map read when the store was opened; saves do not change it.
    virtual const HiddenPinMap& initial() const = 0;
    virtual QCoro::Task<void> save(HiddenPinMap pins) = 0;
};

class MemoryHiddenPinsStore final : public HiddenPinsStore {
public:
    explicit MemoryHiddenPinsStore(HiddenPinMap initial = {}) : initial_(std::move(initial)) {}
    const HiddenPinMap& initial() const override { return initial_; }
    QCoro::Task<void> save(HiddenPinMap pins) override;

private:
    HiddenPinMap initial_;
};

class SharedPrefsHiddenPinsStore final : public HiddenPinsStore {
public:
    static inline const QString key = QStringLiteral("hidden_pins");

    SharedPrefsHiddenPinsStore(std::shared_ptr<prefs::PreferenceStore> prefs, HiddenPinMap initial)
        : prefs_(std::move(prefs)), initial_(std::move(initial)) {}

    // The preference-backed store, or the memory twin with an empty map on any failure.
    static QCoro::Task<std::shared_ptr<HiddenPinsStore>>
    open(kept_value::PreferenceSource source = kept_value::filePreferences());

    const HiddenPinMap& initial() const override { return initial_; }
    // Always writes the whole map, the empty object included.
    QCoro::Task<void> save(HiddenPinMap pins) override;

private:
    std::shared_ptr<prefs::PreferenceStore> prefs_;
    HiddenPinMap initial_;
};

// The hidden bars; each change is the state at once and saved without waiting.
class HiddenPins final : public prov::Notifier<HiddenPinMap> {
public:
    explicit HiddenPins(std::shared_ptr<HiddenPinsStore> store);

    void hide(const QString& chatId, const QString& messageId);
    void show(const QString& chatId);

private:
    void apply(HiddenPinMap next);

    std::shared_ptr<HiddenPinsStore> store_;
    SaveLine<HiddenPinMap> saves_{QStringLiteral("hidden pins:")};
};

namespace hidden_pins {

// Empty for none, a text that is not JSON or JSON that is no object; members
// whose value is not a text are skipped.
HiddenPinMap decodeHiddenPins(const std::optional<QString>& text);
QString encodeHiddenPins(const HiddenPinMap& pins);

// A memory store with an empty map until start-up overrides it.
extern const prov::Provider<std::shared_ptr<HiddenPinsStore>> hiddenPinsStoreProvider;
// Built again from the new store's map when the store changes.
extern const prov::NotifierProvider<HiddenPins> hiddenPinsProvider;

}  // namespace hidden_pins
