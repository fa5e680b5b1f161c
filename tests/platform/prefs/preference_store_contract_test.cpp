// The file store and its memory twin answer the same way.
#include "platform/prefs/memory_preference_store.h"
#include "prefs_test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace Qt::StringLiterals;
using prefs::PreferenceStore;
using testsupport::runTask;

namespace {

// `name` becomes the suffix of each test name. `make` builds a store inside the given folder, and
// the memory store ignores the folder.
struct StoreKind {
    const char* name;
    std::function<std::shared_ptr<PreferenceStore>(const QString& folder)> make;
};

// Every test instance gets its own folder and store. `folder_` is declared first, so it exists
// before `make` runs.
class PreferenceStoreContract : public ::testing::TestWithParam<StoreKind> {
protected:
    QTemporaryDir folder_;
    std::shared_ptr<PreferenceStore> store_ = GetParam().make(folder_.path());
};

// Both kinds must round-trip the 64-bit extremes and a non-ASCII string, and keep an empty string
// as present. A read of the wrong kind gives nothing.
TEST_P(PreferenceStoreContract, StringsAndIntegersKeepTheirKind) {
    PreferenceStore& s = *store_;
    runTask(s.setString(u"settings"_s, u"{\"theme\":\"dark\"}"_s));
    runTask(s.setString(u"ru"_s, u"Привет, мир 👋"_s));
    runTask(s.setString(u"empty"_s, QString()));
    runTask(s.setString(u"digits"_s, u"5"_s));
    runTask(s.setInt(u"vless_fetched_at"_s, 1700000000123));
    runTask(s.setInt(u"min"_s, std::numeric_limits<qint64>::min()));
    runTask(s.setInt(u"max"_s, std::numeric_limits<qint64>::max()));

    EXPECT_EQ(s.getString(u"settings"_s), u"{\"theme\":\"dark\"}"_s);
    EXPECT_EQ(s.getString(u"ru"_s), u"Привет, мир 👋"_s);
    EXPECT_EQ(s.getString(u"empty"_s), QString());  // present, not absent
    EXPECT_EQ(s.getInt(u"vless_fetched_at"_s), 1700000000123);
    EXPECT_EQ(s.getInt(u"min"_s), std::numeric_limits<qint64>::min());
    EXPECT_EQ(s.getInt(u"max"_s), std::numeric_limits<qint64>::max());

    // Asking for the other kind gives nothing rather than a conversion.
    EXPECT_EQ(s.getInt(u"digits"_s), std::nullopt);
    EXPECT_EQ(s.getString(u"vless_fetched_at"_s), std::nullopt);
    EXPECT_EQ(s.getString(u"never"_s), std::nullopt);

    // Setting an integer on a key that held a string replaces it, and the string read then finds
    // nothing.
    runTask(s.setInt(u"digits"_s, 5));  // a key may change kind
    EXPECT_EQ(s.getInt(u"digits"_s), 5);
    EXPECT_EQ(s.getString(u"digits"_s), std::nullopt);

    // Keys come back sorted, not in the order they were written.
    EXPECT_EQ(s.keys(), (QStringList{u"digits"_s, u"empty"_s, u"max"_s, u"min"_s, u"ru"_s, u"settings"_s,
                                     u"vless_fetched_at"_s}));
}

TEST_P(PreferenceStoreContract, RemoveAndReload) {
    PreferenceStore& s = *store_;
    runTask(s.setString(u"a"_s, u"1"_s));
    runTask(s.setInt(u"b"_s, 2));
    runTask(s.remove(u"a"_s));
    runTask(s.remove(u"never-written"_s));  // not an error
    // After the reload, the removal still holds and "b" keeps its value.
    runTask(s.reload());
    EXPECT_EQ(s.getString(u"a"_s), std::nullopt);
    EXPECT_EQ(s.getInt(u"b"_s), 2);
    EXPECT_EQ(s.keys(), QStringList{u"b"_s});
}

// Each test runs once per store kind, with the kind's name as the suffix.
INSTANTIATE_TEST_SUITE_P(
    Stores, PreferenceStoreContract,
    ::testing::Values(
        StoreKind{"memory", [](const QString&) { return std::make_shared<prefs::MemoryPreferenceStore>(); }},
        StoreKind{"file", [](const QString& folder) { return prefstest::openStore(folder + u"/preferences.json"_s); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
