/*
 * Opens the preference-backed entry and VLESS stores from a preference source, and falls back to
 * in-memory state when the source fails. Each store caches its values in fields that the getters
 * return, and a save updates those fields before writing to the preferences. The VLESS key goes
 * through readKey on opening and keepKey on saving, which leave a marker under "vless_key" while
 * the key sits in the secret store. failureText turns any caught exception into the text that the
 * warnings log.
 */
#include "ravlen_net/relay_stores.h"

#include "data/text/random_id.h"
#include "platform/desktop/keychain_secret_store.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

// The two store error types are tried before std::exception so that their message() is used;
// anything else logs a fixed text.
QString failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const prefs::PrefsError& e) {
        return e.message();
    } catch (const secrets::SecretStoreError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown failure"_s;
    }
}

QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> obtain(kept_value::PreferenceSource source) {
    auto prefs = co_await source();
    // A null store becomes an exception, so the callers' single catch handles both a failed and an
    // empty source.
    if (!prefs) throw std::runtime_error("no preference store");
    co_return prefs;
}

// The key behind "vless_key": read from the secret store behind the marker, or a
// clear-text key of an earlier version moved there. None when the secret store
// cannot give it (the marker stays, so the key is back once the store answers).
QCoro::Task<std::optional<QString>> readKey(std::shared_ptr<prefs::PreferenceStore> prefs,
                                            std::shared_ptr<secrets::SecretStore> secrets) {
    const auto held = prefs->getString(SharedPrefsVlessStore::keyKey);
    // Nothing under "vless_key" means no key, and there is nothing to move.
    if (!held) co_return std::nullopt;
    if (*held == SharedPrefsVlessStore::keyMarker) {
        try {
            co_return co_await secrets->read(SharedPrefsVlessStore::secretName);
        } catch (const secrets::SecretStoreError& e) {
            qWarning().noquote() << "vless store: the key cannot be read from the secret store:" << e.message();
            co_return std::nullopt;
        }
    }
    // Left in the clear by an earlier version: the clear text goes only once the secret store holds it.
    try {
        // The secret is written first and the marker only after: if either step throws, the clear
        // text stays in the preferences and the next open tries the move again. The key is
        // returned either way, so this run has it.
        co_await secrets->write(SharedPrefsVlessStore::secretName, *held);
        co_await prefs->setString(SharedPrefsVlessStore::keyKey, SharedPrefsVlessStore::keyMarker);
    } catch (...) {
        qWarning().noquote() << "vless store: the key stays where it was:" << failureText(std::current_exception());
    }
    co_return held;
}

}  // namespace

QCoro::Task<std::shared_ptr<EntryStore>> SharedPrefsEntryStore::open(kept_value::PreferenceSource source) {
    std::exception_ptr failure;
    try {
        // Any failure while obtaining or reading is kept and logged below, and a MemoryEntryStore
        // is returned in its place.
        auto prefs = co_await obtain(std::move(source));
        auto decoded = entries::decodeEntries(prefs->getString(entriesKey));
        auto list = prefs->getString(listKey);
        co_return std::make_shared<SharedPrefsEntryStore>(std::move(prefs), std::move(decoded), std::move(list));
    } catch (...) {
        failure = std::current_exception();
    }
    qWarning().noquote() << "entry store: the preference store cannot be used, entries live in memory:"
                         << failureText(failure);
    co_return std::make_shared<MemoryEntryStore>();
}

QCoro::Task<void> SharedPrefsEntryStore::save(QString choice, QMap<NetworkKind, QString> remembered) {
    // Memory changes before the write, and setString errors are not caught here; they reach the
    // awaiting caller with the new values already held.
    choice_ = choice;
    remembered_ = remembered;
    co_await prefs_->setString(entriesKey, entries::encodeEntries(choice, remembered));
}

QCoro::Task<void> SharedPrefsEntryStore::saveList(QString text) {
    list_ = text;
    co_await prefs_->setString(listKey, text);
}

QCoro::Task<std::shared_ptr<VlessStore>> SharedPrefsVlessStore::open(kept_value::PreferenceSource source,
                                                                     std::shared_ptr<secrets::SecretStore> secrets) {
    // A null argument falls back to the shared desktop store from systemSecrets.
    if (!secrets) secrets = relay_stores::systemSecrets();
    std::exception_ptr failure;
    try {
        auto prefs = co_await obtain(std::move(source));
        auto deviceId = prefs->getString(deviceIdKey);
        // The id is generated once and stored, so later opens reuse it; if storing it throws, the
        // whole open falls back to memory.
        if (!deviceId) {
            deviceId = random_id::newHexId();
            co_await prefs->setString(deviceIdKey, *deviceId);
        }
        VlessValues values;
        values.key = co_await readKey(prefs, secrets);
        values.body = prefs->getString(bodyKey);
        // An absent time reads as 0, the "never fetched" value.
        values.fetchedAt = prefs->getInt(fetchedAtKey).value_or(0);
        co_return std::make_shared<SharedPrefsVlessStore>(*deviceId, std::move(prefs), std::move(secrets),
                                                          std::move(values));
    } catch (...) {
        failure = std::current_exception();
    }
    qWarning().noquote() << "vless store: the preference store cannot be used, values live in memory:"
                         << failureText(failure);
    // Null prefs and secrets make save stop after updating memory, so this store never touches
    // storage.
    co_return std::make_shared<SharedPrefsVlessStore>(random_id::newHexId(), nullptr, nullptr, VlessValues{});
}

QCoro::Task<void> SharedPrefsVlessStore::keepKey(std::optional<QString> key) {
    if (!key) {
        // Clearing the key removes the preference before the secret. A failed secret removal is
        // only logged, while a preference error reaches save's catch.
        co_await prefs_->remove(keyKey);
        try {
            co_await secrets_->remove(secretName);
        } catch (const secrets::SecretStoreError& e) {
            qWarning().noquote() << "vless store: the old key could not be removed from the secret store:"
                                 << e.message();
        }
        co_return;
    }
    bool kept = true;
    try {
        co_await secrets_->write(secretName, *key);
    } catch (const secrets::SecretStoreError& e) {
        qWarning().noquote() << "vless store: no secret store, the key is kept for this run only:" << e.message();
        // The key still sits in values_, so key() returns it for this run.
        kept = false;
    }
    // Never into the clear: without the secret store the key lives in memory for
    // this run, and no marker is left to point at an older key.
    if (kept) co_await prefs_->setString(keyKey, keyMarker);
    else co_await prefs_->remove(keyKey);
}

QCoro::Task<void> SharedPrefsVlessStore::save(VlessValues values) {
    // Only PrefsError is caught below, and the writes run in order, so a failure stops the rest: a
    // failed body write leaves the old fetched time stored.
    values_ = values;
    if (!prefs_) co_return;
    try {
        co_await keepKey(values.key);
        // A body of none removes the stored body instead of writing an empty one.
        if (values.body) co_await prefs_->setString(bodyKey, *values.body);
        else co_await prefs_->remove(bodyKey);
        co_await prefs_->setInt(fetchedAtKey, values.fetchedAt);
    } catch (const prefs::PrefsError& e) {
        qWarning().noquote() << "vless store: save failed, the values stay in memory:" << e.message();
    }
}

namespace relay_stores {

std::shared_ptr<secrets::SecretStore> systemSecrets() {
    // A function-local static: one shared instance, created on the first call, with initialisation
    // the language makes thread-safe.
    static const auto store = std::make_shared<secrets::KeychainSecretStore>(u"ravlen"_s);
    return store;
}

}  // namespace relay_stores
