/*
 * Checks the small stores kept in a preference store: hidden pins, Telegram folders and stories,
 * the admin id and the bot chat text. A preference source is a coroutine factory that returns a
 * preference store. sourceOf hands out one shared in-memory store the tests can inspect, and
 * brokenSource always throws, which makes each open fall back to an in-memory store. Hidden pins
 * are also driven through a provider container with a recording store. This is how the tests see
 * each change the notifier saves. The last test decodes the folders JSON shape, checks which
 * entries are dropped, and checks that encoding and decoding give back the same text.
 */
#include "data/stores/hidden_pins.h"
#include "data/stores/kept_stores.h"

#include "platform/json/json.h"
#include "platform/prefs/memory_preference_store.h"
#include "platform/providers/container.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::runTask;

namespace {

// The lambda captures the shared store, so every call returns the same instance and the test can
// read what the stores wrote to it.
kept_value::PreferenceSource sourceOf(std::shared_ptr<prefs::MemoryPreferenceStore> prefs) {
    return [prefs]() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> { co_return prefs; };
}

// Every call fails with PrefsError; this is how the open functions are sent to their in-memory
// fallback.
kept_value::PreferenceSource brokenSource() {
    return []() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> {
        throw prefs::PrefsError(u"cannot open"_s);
        // This co_return is never reached; it makes the lambda a coroutine whose result is the
        // task type.
        co_return std::shared_ptr<prefs::PreferenceStore>();
    };
}

// Seeds a fresh in-memory store with one raw text under key, used to feed broken texts to the open
// functions.
std::shared_ptr<prefs::MemoryPreferenceStore> prefsWith(const QString& key, const QString& text) {
    auto prefs = std::make_shared<prefs::MemoryPreferenceStore>();
    runTask(prefs->setString(key, text));
    return prefs;
}

// A store that remembers every save.
class RecordingPinsStore final : public HiddenPinsStore {
public:
    explicit RecordingPinsStore(HiddenPinMap initial) : initial_(std::move(initial)) {}
    // Returns the map given to the constructor, which becomes the provider's first value.
    const HiddenPinMap& initial() const override { return initial_; }
    // Records each map passed in and finishes at once, so the test can count saves and inspect the
    // last one.
    QCoro::Task<void> save(HiddenPinMap pins) override {
        saved.append(pins);
        co_return;
    }
    // Every saved map, in call order.
    QList<HiddenPinMap> saved;

private:
    HiddenPinMap initial_;
};

}  // namespace

TEST(HiddenPins, DecodesOnlyTextMembersOfAnObject) {
    struct Case {
        std::optional<QString> text;
        HiddenPinMap pins;
    };
    // Only string members of an object are kept: no text, an array or text that is not JSON gives
    // an empty map, and members holding a number or null are dropped.
    const Case cases[] = {
        {std::nullopt, {}},
        {u"[\"!a\"]"_s, {}},
        {u"not json"_s, {}},
        {u"{\"!a\":\"$1\",\"!b\":5,\"!c\":null}"_s, {{u"!a"_s, u"$1"_s}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hidden_pins::decodeHiddenPins(c.text), c.pins) << c.text.value_or(u"none"_s).toStdString();
}

TEST(HiddenPins, HideReplacesShowRemovesAndEachChangeIsSaved) {
    auto store = std::make_shared<RecordingPinsStore>(HiddenPinMap{{u"!a"_s, u"$1"_s}});
    // The override puts the recording store in place of the real one, so the pins provider loads
    // from it and saves to it.
    prov::Container container{hidden_pins::hiddenPinsStoreProvider.overrideWithValue(store)};
    auto pins = container.notifier(hidden_pins::hiddenPinsProvider);
    EXPECT_EQ(container.read(hidden_pins::hiddenPinsProvider), store->initial());

    // Hiding "!a" again replaces its value, and that is the single save expected below.
    pins->hide(u"!a"_s, u"$2"_s);
    pins->show(u"!nobody"_s);  // no entry: nothing saved
    // Saves arrive asynchronously, so the event loop is spun until the first one lands. The extra
    // 20 ms then gives any unwanted save from show("!nobody") time to appear.
    testsupport::spinUntil([&] { return !store->saved.isEmpty(); }, std::chrono::seconds(2));
    testsupport::spinFor(std::chrono::milliseconds(20));
    ASSERT_EQ(store->saved.size(), 1);
    EXPECT_EQ(store->saved.last(), (HiddenPinMap{{u"!a"_s, u"$2"_s}}));
    pins->show(u"!a"_s);
    testsupport::spinUntil([&] { return store->saved.size() == 2; }, std::chrono::seconds(2));
    // Showing the only pin leaves an empty map, and that empty map is still saved.
    EXPECT_EQ(store->saved.last(), HiddenPinMap{});
    EXPECT_EQ(container.read(hidden_pins::hiddenPinsProvider), HiddenPinMap{});
}

TEST(HiddenPins, StoreWritesTheWholeObject) {
    auto prefs = std::make_shared<prefs::MemoryPreferenceStore>();
    auto store = runTask(SharedPrefsHiddenPinsStore::open(sourceOf(prefs)));
    EXPECT_TRUE(store->initial().isEmpty());
    runTask(store->save({{u"!a"_s, u"$1"_s}}));
    // Each save writes the whole map as one JSON object under "hidden_pins"; an empty map writes
    // "{}" and keeps the key.
    EXPECT_EQ(prefs->getString(u"hidden_pins"_s), u"{\"!a\":\"$1\"}"_s);
    runTask(store->save({}));
    EXPECT_EQ(prefs->getString(u"hidden_pins"_s), u"{}"_s);

    // If the preference source throws, open returns the in-memory store instead of failing.
    auto fallback = runTask(SharedPrefsHiddenPinsStore::open(brokenSource()));
    EXPECT_NE(dynamic_cast<MemoryHiddenPinsStore*>(fallback.get()), nullptr);
}

TEST(KeptStores, EmptyValuesRemoveTheirKeys) {
    auto prefs = std::make_shared<prefs::MemoryPreferenceStore>();
    auto folders = runTask(SharedPrefsTelegramFoldersStore::open(sourceOf(prefs)));
    TelegramFolders one;
    one.folders.append(*ChatFolder::tryParse(*json::parse(R"({"id":"tg-3","name":"Work"})")));
    runTask(folders->save(one));
    // getString gives an optional here, so this checks only that the key is present.
    EXPECT_TRUE(prefs->getString(u"telegram_folders"_s));
    EXPECT_EQ(runTask(SharedPrefsTelegramFoldersStore::open(sourceOf(prefs)))->initial().folders.size(), 1);
    // Saving no folders removes the key entirely, and reopening then reads an empty list.
    runTask(folders->save(TelegramFolders{}));
    EXPECT_FALSE(prefs->getString(u"telegram_folders"_s));
    EXPECT_TRUE(runTask(SharedPrefsTelegramFoldersStore::open(sourceOf(prefs)))->initial().folders.isEmpty());

    auto stories = runTask(SharedPrefsTelegramStoriesStore::open(sourceOf(prefs)));
    // The story peer is held as a JSON object and written unchanged inside "peers".
    runTask(stories->save(TelegramStories{{TelegramStoryPeer{{{"peer", 7}}}}}));
    EXPECT_EQ(prefs->getString(u"telegram_stories"_s), u"{\"peers\":[{\"peer\":7}]}"_s);
    EXPECT_EQ(runTask(SharedPrefsTelegramStoriesStore::open(sourceOf(prefs)))->initial().peers.size(), 1);
    runTask(stories->save(TelegramStories{}));
    EXPECT_FALSE(prefs->getString(u"telegram_stories"_s));

    auto admin = runTask(SharedPrefsAdminStore::open(sourceOf(prefs)));
    EXPECT_EQ(admin->initial(), std::nullopt);
    runTask(admin->save(u"@boss:x"_s));
    EXPECT_EQ(runTask(SharedPrefsAdminStore::open(sourceOf(prefs)))->initial(), u"@boss:x"_s);
    // Saving nullopt removes the stored admin, so a reopened store reports none.
    runTask(admin->save(std::nullopt));
    EXPECT_EQ(runTask(SharedPrefsAdminStore::open(sourceOf(prefs)))->initial(), std::nullopt);

    auto bots = runTask(SharedPrefsBotChatStore::open(sourceOf(prefs)));
    // The bot chat value is kept as plain text, including its null member, and comes back
    // unchanged.
    runTask(bots->save(u"{\"!b\":null}"_s));
    EXPECT_EQ(runTask(SharedPrefsBotChatStore::open(sourceOf(prefs)))->initial(), u"{\"!b\":null}"_s);
}

TEST(KeptStores, BrokenTextsReadEmptyAndBrokenPreferencesGiveMemoryTwins) {
    // Stored texts of the wrong shape, an array for folders or cut-off JSON for stories, open as
    // empty instead of failing.
    EXPECT_TRUE(runTask(SharedPrefsTelegramFoldersStore::open(sourceOf(prefsWith(u"telegram_folders"_s, u"[1]"_s))))
                    ->initial()
                    .folders.isEmpty());
    EXPECT_TRUE(runTask(SharedPrefsTelegramStoriesStore::open(sourceOf(prefsWith(u"telegram_stories"_s, u"{"_s))))
                    ->initial()
                    .peers.isEmpty());
    // Each kept store has its own in-memory fallback type, checked with dynamic_cast.
    EXPECT_NE(
        dynamic_cast<MemoryTelegramFoldersStore*>(runTask(SharedPrefsTelegramFoldersStore::open(brokenSource())).get()),
        nullptr);
    EXPECT_NE(
        dynamic_cast<MemoryTelegramStoriesStore*>(runTask(SharedPrefsTelegramStoriesStore::open(brokenSource())).get()),
        nullptr);
    EXPECT_NE(dynamic_cast<MemoryBotChatStore*>(runTask(SharedPrefsBotChatStore::open(brokenSource())).get()), nullptr);
    EXPECT_NE(dynamic_cast<MemoryAdminStore*>(runTask(SharedPrefsAdminStore::open(brokenSource())).get()), nullptr);
}

TEST(TelegramFolders, ReadsAndWritesTheBridgeShape) {
    // Folder "4" has a string id and folder 5 an empty title, so both are dropped; folders 3 and 6
    // stay. The number in contacts is dropped too.
    const auto read = telegram_folders::decodeTelegramFolders(QString::fromUtf8(R"({
        "folders":[{"id":3,"title":"Work","chats":["!a"],"pinned":["!b"],"missing":2},
                   {"id":"4","title":"Bad id"},{"id":5,"title":""},{"id":6,"title":"Six","missing":0}],
        "all_at":9,"contacts":["!c",5]})"));
    ASSERT_EQ(read.folders.size(), 2);
    EXPECT_EQ(read.folders[0].id, u"tg-3"_s);
    EXPECT_EQ(read.folders[0].name, u"Work"_s);
    // Chats and pinned are merged into one list, chats first.
    EXPECT_EQ(read.folders[0].chats, (QStringList{u"!a"_s, u"!b"_s}));
    EXPECT_EQ(read.allAt, 2);  // clamped to the number of folders
    EXPECT_EQ(read.contacts, QStringList{u"!c"_s});
    // Folder 6 has missing 0 and gets no entry, so only nonzero counts appear to be kept.
    EXPECT_EQ(read.missing, (QMap<QString, int>{{u"tg-3"_s, 2}}));

    // Decoding the encoded value and encoding it again must give the same text.
    const auto again = telegram_folders::decodeTelegramFolders(telegram_folders::encodeTelegramFolders(read));
    EXPECT_EQ(telegram_folders::encodeTelegramFolders(again), telegram_folders::encodeTelegramFolders(read));
    const auto first =
        json::parseObject(telegram_folders::encodeTelegramFolders(read))->at("folders").at(0).as_object();
    // Encoding turns "tg-3" back into the number 3 and does not write a "name" key.
    EXPECT_EQ(first.at("id").as_int64(), 3);
    EXPECT_EQ(first.at("missing").as_int64(), 2);
    EXPECT_FALSE(first.contains("name"));
}
