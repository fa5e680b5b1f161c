#pragma once

// Where the settings record is kept: the JSON text of AppSettings::encode under the
// preference key "settings".

#include "data/stores/app_settings.h"
#include "data/stores/kept_value.h"

#include <qcoro/qcorotask.h>

#include <memory>

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The record read when the store was opened; saves do not change it.
    virtual const AppSettings& initial() const = 0;
    // Writes the whole record; completes when it is written, throws when it could not be.
    virtual QCoro::Task<void> save(AppSettings settings) = 0;
};

// Holds one record for its life and keeps nothing saved: the default of the store
// provider, and what a store that cannot be opened becomes.
class MemorySettingsStore final : public SettingsStore {
public:
    explicit MemorySettingsStore(AppSettings initial = {}) : initial_(std::move(initial)) {}
    const AppSettings& initial() const override { return initial_; }
    QCoro::Task<void> save(AppSettings settings) override;

private:
    AppSettings initial_;
};

class SharedPrefsSettingsStore final : public SettingsStore {
public:
    static inline const QString key = QStringLiteral("settings");

    SharedPrefsSettingsStore(std::shared_ptr<prefs::PreferenceStore> prefs, AppSettings initial)
        : prefs_(std::move(prefs)), initial_(std::move(initial)) {}

    // The preference-backed store, or the memory twin with the defaults on any failure.
    // Each call makes a new store object.
    static QCoro::Task<std::shared_ptr<SettingsStore>>
    open(kept_value::PreferenceSource source = kept_value::filePreferences());
    // Reloads the preference store from disk and decodes the record again, to see what
    // another process wrote; never fails (defaults). Open stores are not affected.
    static QCoro::Task<AppSettings> readFresh(kept_value::PreferenceSource source = kept_value::filePreferences());

    const AppSettings& initial() const override { return initial_; }
    QCoro::Task<void> save(AppSettings settings) override;

private:
    std::shared_ptr<prefs::PreferenceStore> prefs_;
    AppSettings initial_;
};
