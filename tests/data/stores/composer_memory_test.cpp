/*
 * Tests the composer memory: default emoji filled in on the first decode, and tolerant decoding of
 * each field. Use counts are capped at maxRecent keys, with the lowest count evicted, and custom
 * emoji are stored under their use key. Reactions form a 20-entry list, and the controller writes
 * to its store only when the state changes.
 */
#include "data/stores/composer_memory.h"

#include "platform/prefs/memory_preference_store.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::runTask;

namespace {

// Builds a custom emoji whose still image equals its mxc; the key it is counted under comes from
// pack and id.
CustomEmoji custom(const QString& pack, const QString& id, const QString& mxc = u"mxc://s/a"_s) {
    CustomEmoji e;
    e.mxc = mxc;
    e.still = mxc;
    e.alt = u"🙂"_s;
    e.pack = pack;
    e.id = id;
    return e;
}

// Gives empty text for a custom emoji so checks can compare plain keys.
QString plain(const RecentEmoji& e) {
    return std::holds_alternative<QString>(e) ? std::get<QString>(e) : QString();
}

// A memory holding 48 plain keys counted 100 down to 53.
ComposerMemory full() {
    // filledDefault true keeps the use map empty instead of filling in the defaults. The keys are
    // zero-padded to two digits, e00 to e47.
    auto m = ComposerMemory::decode(uR"({"use": {}, "filledDefault": true})"_s);
    for (int i = 0; i < ComposerMemory::maxRecent; ++i) m.emojiUse.insert(u"e%1"_s.arg(i, 2, 10, QChar(u'0')), 100 - i);
    return m;
}

class CountingStore final : public ComposerStore {
public:
    const ComposerMemory& initial() const override { return initial_; }
    QCoro::Task<void> save(ComposerMemory) override {
        ++saves;
        co_return;
    }
    // Starts from decoding no text, which fills in the default emoji.
    ComposerMemory initial_ = ComposerMemory::decode(std::nullopt);
    int saves = 0;
};

}  // namespace

TEST(ComposerMemory, AFreshMemoryHasTheDefaultEmoji) {
    const auto m = ComposerMemory::decode(std::nullopt);
    const auto recent = m.recentAll();
    // With no text, the 34 default emoji fill the recent list.
    ASSERT_EQ(recent.size(), 34);
    EXPECT_EQ(plain(recent.front()), QString::fromUcs4(U"\U0001F602"));
    EXPECT_EQ(plain(recent[2]), QString::fromUcs4(U"\u2764"));  // no variation selector
    EXPECT_EQ(plain(recent.back()), QString::fromUcs4(U"\U0001F615"));
    // Once saved, an empty "use" is not filled again.
    EXPECT_TRUE(ComposerMemory::decode(uR"({"use": {}})"_s).emojiUse.size() == 34);
    // Without the flag an empty use map is still filled with the 34 defaults. With it, the map
    // stays empty through encode and decode, so encode keeps the flag.
    EXPECT_TRUE(ComposerMemory::decode(ComposerMemory::decode(uR"({"use": {}, "filledDefault": true})"_s).encode())
                    .emojiUse.isEmpty());
}

TEST(ComposerMemory, Decodes) {
    const auto m = ComposerMemory::decode(uR"({"use": {"a": 3, "b": -1, "c": "x", "custom:p/1": 2, "custom:p/2": 1},
        "tones": {"👍": "👍🏽", "x": 5}, "tab": "gifs", "kbd": 300.5, "kbdLand": "200",
        "reactions": ["❤", 5, "👍"],
        "custom": {"custom:p/1": {"mxc": " mxc://s/a ", "alt": "🙂", "still": "bad", "tg": "12", "pack": "p", "id": "1"},
                   "custom:p/2": {"mxc": "mxc://s/b", "alt": ""},
                   "custom:p/3": {"mxc": "mxc://s/c", "alt": "x"},
                   "custom:p/4": {"mxc": "https://s/d", "alt": "x"}}})"_s);
    // Of the five use entries only the string count is dropped; -1 is kept as written.
    EXPECT_EQ(m.emojiUse.size(), 4);
    EXPECT_EQ(m.emojiUse.value(u"b"_s), -1);
    EXPECT_EQ(m.skinTones.size(), 1);
    // The unknown tab name gifs falls back to the emoji tab, and the string landscape height
    // leaves it unset.
    EXPECT_EQ(m.tab, ComposerTab::emoji);
    EXPECT_EQ(m.keyboardHeight, 300.5);
    EXPECT_FALSE(m.keyboardHeightLandscape);
    EXPECT_EQ(m.recentReactions, (QStringList{u"❤"_s, u"👍"_s}));
    ASSERT_EQ(m.customRecent.keys(), QStringList{u"custom:p/1"_s});  // empty alt, no use, bad mxc dropped
    const auto& e = m.customRecent.first();
    // The mxc is trimmed, and the unusable still image is replaced by the mxc.
    EXPECT_EQ(e.mxc, u"mxc://s/a"_s);
    EXPECT_EQ(e.still, u"mxc://s/a"_s);
    EXPECT_EQ(e.telegramId, u"12"_s);
    EXPECT_EQ(ComposerMemory::decode(m.encode()), m);
}

TEST(ComposerMemory, CountsPicksWithinFortyEightKeys) {
    auto m = full();
    // A new key in a full map evicts the lowest count, e47 at 53, and starts at 1; picking e47
    // itself raises it to 54 without eviction.
    auto picked = m.usedEmoji(u"new"_s);
    EXPECT_EQ(picked.emojiUse.size(), 48);
    EXPECT_FALSE(picked.emojiUse.contains(u"e47"_s));  // the lowest ranked goes
    EXPECT_EQ(picked.emojiUse.value(u"new"_s), 1);
    auto again = m.usedEmoji(u"e47"_s);
    EXPECT_EQ(again.emojiUse.size(), 48);
    EXPECT_EQ(again.emojiUse.value(u"e47"_s), 54);
}

TEST(ComposerMemory, CustomEmojiShareTheirKey) {
    // Custom emoji count under custom:pack/id, here custom:p/1, and push out e47 like any new key.
    auto m = full().usedCustomEmoji(custom(u"p"_s, u"1"_s));
    EXPECT_FALSE(m.emojiUse.contains(u"e47"_s));
    EXPECT_EQ(m.emojiUse.value(u"custom:p/1"_s), 1);
    // A second pick counts 2 and replaces the stored emoji with the one carrying the newer mxc.
    m = m.usedCustomEmoji(custom(u"p"_s, u"1"_s, u"mxc://s/later"_s));
    EXPECT_EQ(m.emojiUse.value(u"custom:p/1"_s), 2);
    EXPECT_EQ(m.customRecent.value(u"custom:p/1"_s).mxc, u"mxc://s/later"_s);
    // Evicted later, its emoji goes with it (the custom key now ranks last at count 2).
    m.emojiUse.insert(u"custom:p/1"_s, 0);
    m = m.usedEmoji(u"other"_s);
    EXPECT_FALSE(m.customRecent.contains(u"custom:p/1"_s));
}

TEST(ComposerMemory, Reactions) {
    ComposerMemory m;
    // Picking r19 down to r0 fills the 20-entry list, latest first.
    for (int i = 19; i >= 0; --i) m = m.usedReaction(u"r%1"_s.arg(i));
    // Re-picking r5 moves it to the front without growing the list; a new reaction pushes the
    // oldest out.
    m = m.usedReaction(u"r5"_s);
    EXPECT_EQ(m.recentReactions.front(), u"r5"_s);
    EXPECT_EQ(m.recentReactions.size(), 20);
    m = m.usedReaction(u"new"_s);
    EXPECT_EQ(m.recentReactions.size(), 20);
    EXPECT_EQ(m.recentReactions.front(), u"new"_s);
}

TEST(ComposerMemory, ControllerSavesOnlyChanges) {
    auto store = std::make_shared<CountingStore>();
    ComposerMemoryController controller(store);
    // The first height change saves once; repeating the same height or the present tab writes
    // nothing.
    controller.setKeyboardHeight(false, 300);
    testsupport::spinUntil([&] { return store->saves >= 1; }, std::chrono::seconds(2));
    controller.setKeyboardHeight(false, 300);  // the same height: no write
    controller.setTab(ComposerTab::emoji);     // the present tab: no write
    testsupport::spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(store->saves, 1);
    controller.setKeyboardHeight(true, 300);  // the other orientation was unknown
    controller.setTab(ComposerTab::gif);
    // Portrait and landscape heights are kept apart, each 300 here.
    EXPECT_EQ(controller.state().keyboardHeight, 300);
    EXPECT_EQ(controller.state().keyboardHeightLandscape, 300);
    EXPECT_EQ(controller.state().tab, ComposerTab::gif);
    testsupport::spinUntil([&] { return store->saves >= 2; }, std::chrono::seconds(2));
    EXPECT_GE(store->saves, 2);

    auto prefs = std::make_shared<prefs::MemoryPreferenceStore>();
    kept_value::PreferenceSource source = [prefs]() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> {
        co_return prefs;
    };
    // Saving through SharedPrefsComposerStore and reopening gives back the controller state.
    auto kept = runTask(SharedPrefsComposerStore::open(source));
    runTask(kept->save(controller.state()));
    EXPECT_EQ(runTask(SharedPrefsComposerStore::open(source))->initial(), controller.state());
}
