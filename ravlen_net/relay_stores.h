#pragma once

// The preference-backed entry and VLESS stores. The entry store keeps
// "server_entries" and "server_entry_list"; the VLESS store keeps
// "vless_device_id", "vless_body" and "vless_fetched_at".
//
// The VLESS key is a credential: it lives in the desktop's secret store, and
// "vless_key" in the preferences holds only a marker that a key is kept there. A
// clear-text key left under "vless_key" by an earlier version moves into the secret
// store on opening. Without a secret store the key lives in memory for the run.

#include "data/stores/kept_value.h"
#include "platform/desktop/secret_store.h"
#include "ravlen_net/relay_entries.h"

#include <memory>

class SharedPrefsEntryStore final : public EntryStore {
public:
    static inline const QString entriesKey = QStringLiteral("server_entries");
    static inline const QString listKey = QStringLiteral("server_entry_list");

    SharedPrefsEntryStore(std::shared_ptr<prefs::PreferenceStore> prefs, entries::DecodedEntries decoded,
                          std::optional<QString> list)
        : prefs_(std::move(prefs)), choice_(std::move(decoded.choice)), remembered_(std::move(decoded.remembered)),
          list_(std::move(list)) {}

    // The memory store ("auto", nothing remembered, no list) when the preferences cannot be used.
    static QCoro::Task<std::shared_ptr<EntryStore>>
    open(kept_value::PreferenceSource source = kept_value::filePreferences());

    QString choice() const override { return choice_; }
    QMap<NetworkKind, QString> remembered() const override { return remembered_; }
    std::optional<QString> listText() const override { return list_; }
    QCoro::Task<void> save(QString choice, QMap<NetworkKind, QString> remembered) override;
    // Kept unchanged: the store does not read the list.
    QCoro::Task<void> saveList(QString text) override;

private:
    std::shared_ptr<prefs::PreferenceStore> prefs_;
    QString choice_;
    QMap<NetworkKind, QString> remembered_;
    std::optional<QString> list_;
};

class SharedPrefsVlessStore final : public VlessStore {
public:
    static inline const QString deviceIdKey = QStringLiteral("vless_device_id");
    static inline const QString keyKey = QStringLiteral("vless_key");
    static inline const QString bodyKey = QStringLiteral("vless_body");
    static inline const QString fetchedAtKey = QStringLiteral("vless_fetched_at");
    // What "vless_key" holds while the key is in the secret store.
    static inline const QString keyMarker = QStringLiteral("in-secret-store");
    // The key's name in the secret store.
    static inline const QString secretName = QStringLiteral("vless_key");

    SharedPrefsVlessStore(QString deviceId, std::shared_ptr<prefs::PreferenceStore> prefs,
                          std::shared_ptr<secrets::SecretStore> secrets, VlessValues values)
        : deviceId_(std::move(deviceId)), prefs_(std::move(prefs)), secrets_(std::move(secrets)),
          values_(std::move(values)) {}

    // Without usable preferences: a fresh device id for this run, nothing held, and
    // saves that change only memory. `secrets` defaults to the desktop's store.
    static QCoro::Task<std::shared_ptr<VlessStore>>
    open(kept_value::PreferenceSource source = kept_value::filePreferences(),
         std::shared_ptr<secrets::SecretStore> secrets = nullptr);

    QString deviceId() const override { return deviceId_; }
    std::optional<QString> key() const override { return values_.key; }
    std::optional<QString> body() const override { return values_.body; }
    qint64 fetchedAt() const override { return values_.fetchedAt; }
    // Memory at once, then the key, the body and the time one after the other; a
    // failed write is logged and the values stay in memory.
    QCoro::Task<void> save(VlessValues values) override;

private:
    QCoro::Task<void> keepKey(std::optional<QString> key);

    QString deviceId_;
    std::shared_ptr<prefs::PreferenceStore> prefs_;
    std::shared_ptr<secrets::SecretStore> secrets_;
    VlessValues values_;
};

namespace relay_stores {
// The desktop's secret store for this program's secrets.
std::shared_ptr<secrets::SecretStore> systemSecrets();
}  // namespace relay_stores
