/*
 * Tests SharedPrefsVlessStore and SharedPrefsEntryStore over an in-memory preference store and
 * secret store. Each store is opened asynchronously from a PreferenceSource. The relay key goes to
 * the secret store and only a marker goes into the preferences. A clear-text key is moved into the
 * secret store on open. When the secret store fails, the key stays in memory for the run, and when
 * the preference source fails, everything stays in memory. The entry store keeps a choice,
 * remembered entries per network kind and raw list text, which it never parses.
 */
#include "ravlen_net/relay_stores.h"

#include "platform/prefs/memory_preference_store.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::runTask;

namespace {

// A system without a secret store: every call fails.
class MissingSecrets final : public secrets::SecretStore {
public:
    // The co_return makes each function a coroutine, so the throw happens inside the returned
    // task.
    QCoro::Task<std::optional<QString>> read(QString) override {
        throw secrets::SecretStoreError(u"none"_s);
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString, QString) override {
        throw secrets::SecretStoreError(u"none"_s);
        co_return;
    }
    QCoro::Task<void> remove(QString) override {
        throw secrets::SecretStoreError(u"none"_s);
        co_return;
    }
};

// A source whose task yields the given store on every call.
kept_value::PreferenceSource sourceOf(std::shared_ptr<prefs::PreferenceStore> prefs) {
    return [prefs]() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> { co_return prefs; };
}
// A source whose task fails with PrefsError on every call.
kept_value::PreferenceSource brokenSource() {
    return []() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> {
        throw prefs::PrefsError(u"locked"_s);
        co_return std::shared_ptr<prefs::PreferenceStore>{};
    };
}

using Vless = SharedPrefsVlessStore;

}  // namespace

TEST(VlessStore, DeviceIdIsMadeOnceAndKept) {
    auto prefs = std::make_shared<prefs::MemoryPreferenceStore>();
    auto first = runTask(Vless::open(sourceOf(prefs), std::make_shared<secrets::MemorySecretStore>()));
    // The id is 32 characters long and is written under deviceIdKey.
    EXPECT_EQ(first->deviceId().size(), 32);
    EXPECT_EQ(prefs->getString(Vless::deviceIdKey), first->deviceId());
    // A second open finds the stored id and reuses it instead of making a new one.
    auto second = runTask(Vless::open(sourceOf(prefs), std::make_shared<secrets::MemorySecretStore>()));
    EXPECT_EQ(second->deviceId(), first->deviceId());
}

TEST(VlessStore, TheKeyIsNeverInThePreferences) {
    auto prefs = std::make_shared<prefs::MemoryPreferenceStore>();
    auto secrets = std::make_shared<secrets::MemorySecretStore>();
    auto store = runTask(Vless::open(sourceOf(prefs), secrets));
    runTask(store->save({.key = u"vless://secret@host"_s, .body = u"body"_s, .fetchedAt = 7}));
    // The preferences hold only the marker; the key itself goes to the secret store under
    // secretName.
    EXPECT_EQ(prefs->getString(Vless::keyKey), Vless::keyMarker);
    EXPECT_EQ(runTask(secrets->read(Vless::secretName)), u"vless://secret@host"_s);
    EXPECT_EQ(prefs->getString(Vless::bodyKey), u"body"_s);
    EXPECT_EQ(prefs->getInt(Vless::fetchedAtKey), 7);

    // On reopen, the marker leads to the secret store, where the key is read back.
    auto reopened = runTask(Vless::open(sourceOf(prefs), secrets));
    EXPECT_EQ(reopened->key(), u"vless://secret@host"_s);
    EXPECT_EQ(reopened->body(), u"body"_s);
    EXPECT_EQ(reopened->fetchedAt(), 7);

    // An empty record removes the key and the body from both stores and sets fetchedAt to 0.
    runTask(reopened->save({}));  // no key, no body
    EXPECT_FALSE(prefs->getString(Vless::keyKey));
    EXPECT_FALSE(prefs->getString(Vless::bodyKey));
    EXPECT_EQ(prefs->getInt(Vless::fetchedAtKey), 0);
    EXPECT_FALSE(runTask(secrets->read(Vless::secretName)));
}

TEST(VlessStore, AClearTextKeyMovesIntoTheSecretStore) {
    auto prefs = std::make_shared<prefs::MemoryPreferenceStore>();
    // A clear-text key in the preferences instead of the marker.
    runTask(prefs->setString(Vless::keyKey, u"old-key"_s));
    auto secrets = std::make_shared<secrets::MemorySecretStore>();
    auto store = runTask(Vless::open(sourceOf(prefs), secrets));
    EXPECT_EQ(store->key(), u"old-key"_s);
    // Open copied the key to the secret store and replaced it with the marker.
    EXPECT_EQ(prefs->getString(Vless::keyKey), Vless::keyMarker);
    EXPECT_EQ(runTask(secrets->read(Vless::secretName)), u"old-key"_s);
}

TEST(VlessStore, WithoutASecretStoreTheKeyLivesForTheRunOnly) {
    auto prefs = std::make_shared<prefs::MemoryPreferenceStore>();
    auto store = runTask(Vless::open(sourceOf(prefs), std::make_shared<MissingSecrets>()));
    // The secret store fails, yet save succeeds and keeps the key in memory.
    runTask(store->save({.key = u"k"_s, .body = u"b"_s, .fetchedAt = 3}));
    EXPECT_EQ(store->key(), u"k"_s);
    EXPECT_FALSE(prefs->getString(Vless::keyKey));
    EXPECT_EQ(prefs->getString(Vless::bodyKey), u"b"_s);
    // No preference holds the key, under any name.
    for (const auto& key : prefs->keys()) EXPECT_NE(prefs->getString(key), u"k"_s) << key.toStdString();

    // A key kept behind the marker while the secret store is away: not known this run, not lost.
    runTask(prefs->setString(Vless::keyKey, Vless::keyMarker));
    // The marker is present but the secret cannot be read: the key is unknown, and the marker is
    // left in place.
    auto reopened = runTask(Vless::open(sourceOf(prefs), std::make_shared<MissingSecrets>()));
    EXPECT_FALSE(reopened->key());
    EXPECT_EQ(prefs->getString(Vless::keyKey), Vless::keyMarker);
}

TEST(VlessStore, WithoutPreferencesEverythingStaysInMemory) {
    auto store = runTask(Vless::open(brokenSource(), std::make_shared<secrets::MemorySecretStore>()));
    auto other = runTask(Vless::open(brokenSource(), std::make_shared<secrets::MemorySecretStore>()));
    EXPECT_EQ(store->deviceId().size(), 32);
    // Without preferences, each open makes its own id, so two opens differ.
    EXPECT_NE(store->deviceId(), other->deviceId());
    EXPECT_FALSE(store->key());
    runTask(store->save({.key = u"k"_s, .body = std::nullopt, .fetchedAt = 5}));
    EXPECT_EQ(store->key(), u"k"_s);
    EXPECT_EQ(store->fetchedAt(), 5);
}

TEST(EntryStore, OpensSavesAndKeepsTheListUnread) {
    auto prefs = std::make_shared<prefs::MemoryPreferenceStore>();
    // Unreadable entries fall back to choice "auto" with nothing remembered; the list text is
    // returned as stored.
    runTask(prefs->setString(SharedPrefsEntryStore::entriesKey, u"{broken"_s));
    runTask(prefs->setString(SharedPrefsEntryStore::listKey, u"[1,2"_s));
    auto store = runTask(SharedPrefsEntryStore::open(sourceOf(prefs)));
    EXPECT_EQ(store->choice(), u"auto"_s);
    EXPECT_TRUE(store->remembered().isEmpty());
    EXPECT_EQ(store->listText(), u"[1,2"_s);

    // The choice, with relay-1 remembered for wifi.
    runTask(store->save(u"relay-2"_s, {{NetworkKind::wifi, u"relay-1"_s}}));
    runTask(store->saveList(u"not json"_s));
    auto reopened = runTask(SharedPrefsEntryStore::open(sourceOf(prefs)));
    EXPECT_EQ(reopened->choice(), u"relay-2"_s);
    EXPECT_EQ(reopened->remembered().value(NetworkKind::wifi), u"relay-1"_s);
    EXPECT_EQ(reopened->listText(), u"not json"_s);

    // With a failing source, the defaults apply and there is no list text.
    auto memory = runTask(SharedPrefsEntryStore::open(brokenSource()));
    EXPECT_EQ(memory->choice(), u"auto"_s);
    EXPECT_FALSE(memory->listText());
}

TEST(EntryStore, DecodesTheChoiceDocument) {
    // Input text, expected choice and expected count of remembered entries.
    struct Case {
        std::optional<QString> text;
        QString choice;
        int remembered;
    };
    // In the last case, only wifi's "a" is kept: mobile's 5 is not a string, and satellite is
    // dropped as well.
    const Case cases[] = {
        {std::nullopt, u"auto"_s, 0},
        {u"[]"_s, u"auto"_s, 0},
        {uR"({"remembered": {"wifi": "a"}})"_s, u"auto"_s, 0},  // no choice: nothing is read
        {uR"({"choice": "x", "remembered": {"wifi": "a", "mobile": 5, "satellite": "b"}})"_s, u"x"_s, 1},
    };
    for (const auto& c : cases) {
        auto decoded = entries::decodeEntries(c.text);
        EXPECT_EQ(decoded.choice, c.choice) << c.text.value_or(u"-"_s).toStdString();
        EXPECT_EQ(decoded.remembered.size(), c.remembered) << c.text.value_or(u"-"_s).toStdString();
    }
    const QMap<NetworkKind, QString> map{{NetworkKind::mobile, u"m"_s}, {NetworkKind::none, u"n"_s}};
    // A round trip through encode and decode gives back the same map, including NetworkKind::none.
    auto back = entries::decodeEntries(entries::encodeEntries(u"c"_s, map));
    EXPECT_EQ(back.choice, u"c"_s);
    EXPECT_EQ(back.remembered, map);
}
