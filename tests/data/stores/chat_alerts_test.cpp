/*
 * Tests the per-chat alert list. Decoding keeps only readable alerts that differ from the standard
 * one, in text order and up to 2000 entries. Titles are cut and left out of equality, hashing and
 * channel ids, and withChat moves or removes chats. The controller runs over a RecordingStore
 * injected through the provider container, showing saves only on real changes. The
 * preference-backed store is checked for a round trip and for its in-memory fallback when the
 * preferences cannot be opened.
 */
#include "data/stores/chat_alerts.h"
#include "platform/json/json.h"
#include "platform/prefs/memory_preference_store.h"
#include "platform/providers/container.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A picked sound shared by the tests; its title takes no part in comparisons.
const ChatSound bell = ChatSound::picked(u"content://media/1"_s, u"Bell"_s);

// Records what was saved; a save can be held to finish late.
class RecordingStore final : public ChatAlertStore {
public:
    const ChatAlerts& initial() const override { return initial_; }
    // Appends each saved value so the test can count saves and inspect the last one.
    QCoro::Task<void> save(ChatAlerts alerts) override {
        saved.append(alerts);
        co_return;
    }
    // Returned by initial(); set before the controller is created.
    ChatAlerts initial_;
    QList<ChatAlerts> saved;
};

}  // namespace

TEST(ChatAlerts, DecodeKeepsOnlyNonStandardReadableAlerts) {
    // 10 + 503 = 513 UTF-16 units, a URI length that decode refuses.
    const QString long513 = u"content://"_s + QString(503, u'a');
    struct Case {
        QString text;
        QList<QPair<QString, ChatAlert>> expected;
    };
    // Non-object texts and non-object entries give nothing. An alert that reads as standard is
    // dropped, whether through a null sound, an unknown vibration name or a refused sound. A file
    // URI, an over-long URI or a non-string title makes the sound fall back to ChatSound{}, yet a
    // non-standard vibration still keeps the entry. Entries keep the order of the text.
    const Case cases[] = {
        {u""_s, {}},
        {u"not json"_s, {}},
        {u"[1]"_s, {}},
        {uR"({"a": {"sound": "none"}})"_s, {{u"a"_s, {ChatSound::none(), ChatVibration::standard}}}},
        {uR"({"a": {"sound": null, "vibration": "standard"}, "b": 5})"_s, {}},
        {uR"({"a": {"vibration": "buzz"}})"_s, {}},  // unknown name: standard, so dropped
        {uR"({"a": {"sound": {"uri": "file:///x", "title": "t"}}})"_s, {}},
        {uR"({"a": {"sound": {"uri": "content://x", "title": 5}, "vibration": "long"}})"_s,
         {{u"a"_s, {ChatSound{}, ChatVibration::long_}}}},
        {u"{\"a\": {\"sound\": {\"uri\": \""_s + long513 + u"\", \"title\": \"t\"}}}"_s, {}},
        {uR"({"b": {"vibration": "off"}, "a": {"sound": {"uri": "content://media/1", "title": "Bell"}, "vibration": "short"}})"_s,
         {{u"b"_s, {ChatSound{}, ChatVibration::off}}, {u"a"_s, {bell, ChatVibration::short_}}}},
    };
    for (const auto& c : cases) {
        const auto alerts = ChatAlerts::decode(c.text);
        ASSERT_EQ(alerts.entries().size(), c.expected.size()) << c.text.toStdString();
        for (qsizetype i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(alerts.entries()[i].first, c.expected[i].first);
            EXPECT_EQ(alerts.entries()[i].second, c.expected[i].second) << c.text.toStdString();
        }
    }
    // No stored text gives the empty list.
    EXPECT_EQ(ChatAlerts::decode(std::nullopt), ChatAlerts{});
}

TEST(ChatAlerts, TitlesAreCutAndDoNotCount) {
    const QString title100(100, u't');
    const auto sound =
        ChatSound::fromJson(boost::json::object{{"uri", "content://x"}, {"title", json::fromQString(title100)}});
    // A 100-unit title is cut to 80 UTF-16 units.
    EXPECT_EQ(sound.title->size(), 80);
    QString split = QString(79, u't') + u"😀"_s + u"tail"_s;  // unit 80 is the second half of the pair
    const auto cut =
        ChatSound::fromJson(boost::json::object{{"uri", "content://x"}, {"title", json::fromQString(split)}});
    // Cutting at 80 would leave half a surrogate pair, so the cut backs off to 79.
    EXPECT_EQ(cut.title->size(), 79);
    // Sounds with the same URI are equal and hash alike whatever their titles.
    EXPECT_EQ(ChatSound::picked(u"content://x"_s, u"A"_s), ChatSound::picked(u"content://x"_s, u"B"_s));
    EXPECT_EQ(qHash(ChatSound::picked(u"content://x"_s, u"A"_s)), qHash(ChatSound::picked(u"content://x"_s, u"B"_s)));
}

TEST(ChatAlerts, RoundTripAndTheFirst2000Win) {
    ChatAlerts alerts;
    alerts = alerts.withChat(u"!a"_s, {bell, ChatVibration::long_})
                 .withChat(u"!b"_s, {ChatSound::none(), ChatVibration::standard});
    // encode writes entries in insertion order, the none sound as the string none and a picked
    // sound as uri and title.
    EXPECT_EQ(
        alerts.encode(),
        uR"({"!a":{"sound":{"uri":"content://media/1","title":"Bell"},"vibration":"long"},"!b":{"sound":"none","vibration":"standard"}})"_s);
    EXPECT_EQ(ChatAlerts::decode(alerts.encode()), alerts);

    boost::json::object many;
    // 2500 entries, each made non-standard by an off vibration. Decode keeps the first 2000 in
    // text order, so the last one kept is !1999.
    for (int i = 0; i < 2500; ++i) many[("!" + std::to_string(i))] = boost::json::object{{"vibration", "off"}};
    const auto decoded = ChatAlerts::decode(json::writeString(many));
    ASSERT_EQ(decoded.entries().size(), 2000);
    EXPECT_EQ(decoded.entries().last().first, u"!1999"_s);
}

TEST(ChatAlerts, WithChatMovesOrRemoves) {
    // A non-standard alert used to fill entries.
    const ChatAlert off{ChatSound{}, ChatVibration::off};
    auto alerts =
        ChatAlerts().withChat(u"!a"_s, off).withChat(u"!b"_s, off).withChat(u"!a"_s, {bell, ChatVibration::off});
    ASSERT_EQ(alerts.entries().size(), 2);
    EXPECT_EQ(alerts.entries()[1].first, u"!a"_s);  // a changed chat moves to the end
    // Setting the standard alert removes the entry, and of() then answers standard for the missing
    // chat.
    alerts = alerts.withChat(u"!a"_s, ChatAlert{});
    EXPECT_EQ(alerts.entries().size(), 1);
    EXPECT_TRUE(alerts.of(u"!a"_s).isStandard());
    // Equality does not depend on order.
    EXPECT_EQ(ChatAlerts().withChat(u"!a"_s, off).withChat(u"!b"_s, off),
              ChatAlerts().withChat(u"!b"_s, off).withChat(u"!a"_s, off));
    // The hash agrees with the order-free equality.
    EXPECT_EQ(qHash(ChatAlerts().withChat(u"!a"_s, off).withChat(u"!b"_s, off)),
              qHash(ChatAlerts().withChat(u"!b"_s, off).withChat(u"!a"_s, off)));
}

TEST(ChatAlerts, ChannelIds) {
    // The standard alert needs no channel, so it gets none.
    EXPECT_EQ(chat_alerts::alertChannelId(ChatAlert{}), std::nullopt);
    const auto shortOnly = chat_alerts::alertChannelId({ChatSound{}, ChatVibration::short_});
    ASSERT_TRUE(shortOnly);
    // The prefix messages_own_ is 13 units and the hash 8 hex digits, giving 21.
    EXPECT_EQ(shortOnly->size(), 21);
    EXPECT_TRUE(shortOnly->startsWith(u"messages_own_"_s));
    const ChatAlert a{bell, ChatVibration::long_};
    const ChatAlert b{ChatSound::picked(u"content://media/1"_s, u"Other title"_s), ChatVibration::long_};
    // The title is left out of the id; the vibration is not.
    EXPECT_EQ(chat_alerts::alertChannelId(a), chat_alerts::alertChannelId(b));
    EXPECT_NE(chat_alerts::alertChannelId(a), chat_alerts::alertChannelId({bell, ChatVibration::short_}));
    const auto alerts = ChatAlerts()
                            .withChat(u"!1"_s, a)
                            .withChat(u"!2"_s, b)
                            .withChat(u"!3"_s, {ChatSound::none(), ChatVibration::standard});
    // !1 and !2 share one id and !3 has another, so two channels are in use.
    EXPECT_EQ(chat_alerts::alertChannelsInUse(alerts).size(), 2);
}

// The expected ids are fixed so that any change in the hashed text or the hash shows up.
TEST(ChatAlerts, ChannelIdsAreFnv1aOfSoundAndVibration) {
    // Reference values of 32-bit FNV-1a over the UTF-8 texts.
    EXPECT_EQ(chat_alerts::alertChannelId({ChatSound::none(), ChatVibration::standard}), u"messages_own_3fea5168"_s);
    EXPECT_EQ(chat_alerts::alertChannelId({ChatSound{}, ChatVibration::short_}), u"messages_own_584b043b"_s);
}

// !a starts with an off vibration. Adding bell to !b saves, and renaming the same URI is no
// change, so nothing is saved. Setting !a back to standard removes it and saves. That is two saves
// in all, the last holding only !b.
TEST(ChatAlertsController, ChangesAreSavedOnlyWhenTheyDiffer) {
    auto store = std::make_shared<RecordingStore>();
    store->initial_ = ChatAlerts().withChat(u"!a"_s, {ChatSound{}, ChatVibration::off});
    // The store provider is overridden so the controller reads initial_ and records its saves.
    prov::Container container{chat_alerts::chatAlertStoreProvider.overrideWithValue(store)};
    auto controller = container.notifier(chat_alerts::chatAlertsProvider);
    EXPECT_EQ(container.read(chat_alerts::chatAlertsProvider), store->initial_);

    controller->setSound(u"!b"_s, bell);
    controller->setSound(u"!b"_s, ChatSound::picked(u"content://media/1"_s, u"Renamed"_s));  // same sound
    controller->setVibration(u"!a"_s, ChatVibration::standard);  // back to standard: removed
    // Saves finish asynchronously, so the test spins the event loop until two arrive or two
    // seconds pass.
    testsupport::spinUntil([&] { return store->saved.size() >= 2; }, std::chrono::seconds(2));
    ASSERT_EQ(store->saved.size(), 2);
    EXPECT_EQ(store->saved.last().entries().size(), 1);
    EXPECT_EQ(container.read(chat_alerts::chatAlertsProvider).of(u"!b"_s).sound, bell);
    EXPECT_TRUE(container.read(chat_alerts::chatAlertsProvider).of(u"!a"_s).isStandard());
}

TEST(ChatAlertStores, PreferenceStoreRoundTripAndFallbacks) {
    auto prefs = std::make_shared<prefs::MemoryPreferenceStore>();
    // The source is a coroutine handing back an in-memory preference store, so open, save and
    // readFresh run through SharedPrefsChatAlertStore.
    kept_value::PreferenceSource source = [prefs]() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> {
        co_return prefs;
    };
    auto store = testsupport::runTask(SharedPrefsChatAlertStore::open(source));
    EXPECT_TRUE(store->initial().isEmpty());
    const auto alerts = ChatAlerts().withChat(u"!a"_s, {bell, ChatVibration::short_});
    testsupport::runTask(store->save(alerts));
    // Both a fresh read and a reopened store see the saved alerts.
    EXPECT_EQ(testsupport::runTask(SharedPrefsChatAlertStore::readFresh(source)), alerts);
    EXPECT_EQ(testsupport::runTask(SharedPrefsChatAlertStore::open(source))->initial(), alerts);

    // The co_return makes the lambda a coroutine, so the thrown PrefsError surfaces through the
    // task. open then falls back to an in-memory store and readFresh to the empty list.
    kept_value::PreferenceSource broken = []() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> {
        throw prefs::PrefsError(u"cannot open"_s);
        co_return std::shared_ptr<prefs::PreferenceStore>();
    };
    auto fallback = testsupport::runTask(SharedPrefsChatAlertStore::open(broken));
    EXPECT_NE(dynamic_cast<MemoryChatAlertStore*>(fallback.get()), nullptr);
    EXPECT_TRUE(testsupport::runTask(SharedPrefsChatAlertStore::readFresh(broken)).isEmpty());
}
