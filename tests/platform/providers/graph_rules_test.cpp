/*
 * Tests the rules of the provider graph. select narrows a watch or listen to one derived part, so
 * other changes are ignored. ref.listen calls back on changes without recomputing its owner. Watch
 * cycles throw CycleError and recover once broken. Families keep one entry per key. whileListened
 * entries are dropped with their last listener. dispose ends each entry once, newest first, and a
 * rebuilt notifier replaces the old one.
 */
#include "providers_test_support.h"

#include <gtest/gtest.h>

using prov::AsyncValue;
using prov::Container;
using prov::Provider;
using prov::Ref;

namespace {
// The defaulted equality compares both flags.
struct Settings {
    bool notify = true;
    bool showOnline = true;
    bool operator==(const Settings&) const = default;
};

// update exposes the protected setState so tests can push new settings.
class SettingsStore : public prov::Notifier<Settings> {
public:
    SettingsStore() : Notifier(Settings{}) {}
    void update(Settings s) { setState(s); }
};
}  // namespace

TEST(Selectors, OnlyAChangeOfTheSelectedPartCounts) {
    const prov::NotifierProvider<SettingsStore> settings{"settings",
                                                         [](Ref) { return std::make_shared<SettingsStore>(); }};
    int computed = 0;
    std::vector<bool> heard;
    const Provider<bool> muted{"muted", [&](Ref ref) {
                                   ++computed;
                                   // Only notify is watched, so only a notify change recomputes
                                   // muted.
                                   return !ref.watch(settings.select([](const Settings& s) { return s.notify; }));
                               }};
    Container c;
    c.read(muted);
    // An outside listener that gets only showOnline changes.
    auto listening = c.listen(settings.select([](const Settings& s) { return s.showOnline; }),
                              [&](bool online) { heard.push_back(online); });
    auto store = c.notifier(settings);

    store->update({true, false});   // only showOnline
    store->update({false, false});  // only notify
    store->update({false, false});  // nothing
    store->update({false, true});   // only showOnline
    // notify is now false, so muted is true.
    EXPECT_TRUE(c.read(muted));
    // Two computations: the first read and the notify change at the second update.
    EXPECT_EQ(computed, 2);
    // Only the first and fourth updates change showOnline; they give false, then true.
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

TEST(Listen, RunsTheCallbackOnEachChangeWithoutRecomputingTheListener) {
    const auto rules = cellProvider("rules", 1);
    int computed = 0;
    std::vector<int> heard;
    const Provider<int> overlay{"overlay", [&](Ref ref) {
                                    ++computed;
                                    // Registered once, since computed stays 1; the callback gets
                                    // each new value but not the initial 1.
                                    ref.listen(rules, [&](int r) { heard.push_back(r); });
                                    return 0;
                                }};
    Container c;
    c.read(overlay);
    c.notifier(rules)->set(2);
    c.notifier(rules)->set(3);
    EXPECT_EQ(computed, 1);
    EXPECT_EQ(heard, (std::vector<int>{2, 3}));
}

TEST(Listen, ACancelledListenerHearsNothingMoreAndAListenEndsWithItsComputation) {
    const auto value = cellProvider("value", 0);
    const auto trigger = cellProvider("trigger", 0);
    std::vector<int> fromProvider, fromOutside;
    const Provider<int> listener{"listener", [&](Ref ref) {
                                     ref.watch(trigger);
                                     ref.listen(value, [&](int v) { fromProvider.push_back(v); });
                                     return 0;
                                 }};
    Container c;
    c.read(listener);
    auto outside = c.listen(value, [&](int v) { fromOutside.push_back(v); });
    c.notifier(value)->set(1);
    outside.cancel();
    EXPECT_FALSE(outside.active());
    // The provider's first listen heard 1; after this recompute, only the new listen remains, so 2
    // is heard once.
    c.notifier(trigger)->set(1);  // recomputed: the earlier listen is gone, one new one is made
    c.notifier(value)->set(2);
    EXPECT_EQ(fromOutside, std::vector<int>{1});
    EXPECT_EQ(fromProvider, (std::vector<int>{1, 2}));
}

TEST(Cycles, AWatchCycleIsAnErrorNotAHang) {
    // a -> b -> a, found while the first computation is still running.
    const Provider<int>* bRef = nullptr;
    const Provider<int> a{"a", [&](Ref ref) { return ref.watch(*bRef) + 1; }};
    const Provider<int> b{"b", [&](Ref ref) { return ref.watch(a) + 1; }};
    bRef = &b;
    // A cycle of one step: self watches itself.
    const Provider<int> self{"self", [&](Ref ref) -> int { return ref.watch(self); }};
    Container c;
    try {
        c.read(a);
        FAIL() << "no failure";
    } catch (const prov::CycleError& e) {
        // The message names the path from the first provider back to itself.
        EXPECT_STREQ(e.what(), "provider cycle: a -> b -> a");
    }
    // Reading b first finds the same loop in the order b -> a -> b.
    EXPECT_THROW(c.read(b), prov::CycleError);
    EXPECT_THROW(c.read(self), prov::CycleError);
}

TEST(Cycles, ALoopClosedByARecomputeIsAnErrorToo) {
    // b watches a; a starts watching b only after a change, when b is not being computed.
    const auto mode = cellProvider("mode", 0);
    const Provider<int>* bRef = nullptr;
    // With mode 0, a is the constant 1; with mode 1 it watches b, which watches a.
    const Provider<int> a{"a", [&](Ref ref) { return ref.watch(mode) == 0 ? 1 : ref.watch(*bRef) + 1; }};
    const Provider<int> b{"b", [&](Ref ref) { return ref.watch(a) + 1; }};
    bRef = &b;
    Container c;
    // a is 1, so b is 1 + 1 = 2.
    EXPECT_EQ(c.read(b), 2);
    c.notifier(mode)->set(1);
    EXPECT_THROW(c.read(a), prov::CycleError);
    c.notifier(mode)->set(0);  // and it recovers once the loop is gone
    // Back to mode 0, a no longer watches b, so b is again 1 + 1 = 2.
    EXPECT_EQ(c.read(b), 2);
}

TEST(Families, EachKeyHasItsOwnEntry) {
    int computed = 0;
    const prov::ProviderFamily<QString, QString> greeting{"greeting", [&](Ref, const QString& name) -> QString {
                                                              ++computed;
                                                              return QStringLiteral("hi ") + name;
                                                          }};
    Container c;
    EXPECT_EQ(c.read(greeting(QStringLiteral("anna"))), QStringLiteral("hi anna"));
    EXPECT_EQ(c.read(greeting(QStringLiteral("boris"))), QStringLiteral("hi boris"));
    EXPECT_EQ(c.read(greeting(QStringLiteral("anna"))), QStringLiteral("hi anna"));
    // The second read of anna uses the kept entry, so there are only two computations.
    EXPECT_EQ(computed, 2);
}

TEST(Families, AnEntryDroppedWhenUnwatchedIsMadeAgainFromScratch) {
    int computed = 0, disposed = 0;
    const prov::ProviderFamily<QString, int> identity{"identity",
                                                      [&](Ref ref, const QString&) {
                                                          // Counts each disposal of the entry.
                                                          ref.onDispose([&] { ++disposed; });
                                                          // Returns the computation count, so a new entry
                                                          // returns a higher number than the one it replaces.
                                                          return ++computed;
                                                      },
                                                      prov::Lifetime::whileListened};
    const auto showScreen = cellProvider("showScreen", 1);
    const Provider<int> screen{
        "screen", [&](Ref ref) { return ref.watch(showScreen) ? ref.watch(identity(QStringLiteral("@a:x"))) : 0; }};
    Container c;
    auto keep = c.listen(screen, [](int) {});
    EXPECT_EQ(c.read(screen), 1);

    auto extra = c.listen(identity(QStringLiteral("@a:x")), [](int) {});
    // screen no longer watches the entry, but the outside listener still holds it.
    c.notifier(showScreen)->set(0);
    EXPECT_EQ(disposed, 0) << "still listened from outside";
    extra.cancel();
    EXPECT_EQ(disposed, 1) << "dropped with its last listener";

    c.notifier(showScreen)->set(1);
    // The new entry is the second computation, so it returns 2.
    EXPECT_EQ(c.read(screen), 2) << "made again from scratch";
}

TEST(Families, AWatcherRecomputedKeepsItsDroppableEntry) {
    int computed = 0;
    // `0 * ++computed` counts computations while the result stays the key.
    const prov::ProviderFamily<int, int> entry{"entry", [&](Ref, int key) { return key + 0 * ++computed; },
                                               prov::Lifetime::whileListened};
    const auto tick = cellProvider("tick", 0);
    // Watches tick and entry 5, so the expected value is tick + 5.
    const Provider<int> watcher{"watcher", [&](Ref ref) { return ref.watch(tick) + ref.watch(entry(5)); }};
    Container c;
    auto keep = c.listen(watcher, [](int) {});
    c.notifier(tick)->set(1);
    c.notifier(tick)->set(2);
    EXPECT_EQ(c.read(watcher), 7);
    // The entry was made once, even though watcher was recomputed twice: it was not dropped
    // between computations.
    EXPECT_EQ(computed, 1);
}

TEST(Lifetime, ProvidersAreKeptWithoutListenersUnlessDeclaredDroppable) {
    int kept = 0, dropped = 0;
    const Provider<int> keptProvider{"kept", [&](Ref) { return ++kept; }};
    const Provider<int> droppedProvider{"dropped", [&](Ref) { return ++dropped; }, prov::Lifetime::whileListened};
    Container c;
    c.read(keptProvider);
    c.read(keptProvider);
    c.read(droppedProvider);
    c.read(droppedProvider);  // only read, never listened: made each time
    EXPECT_EQ(kept, 1);
    // The kept provider is computed once, while the droppable one is computed on each read.
    EXPECT_EQ(dropped, 2);
}

TEST(Dispose, EndsEveryEntryOnceNewestFirst) {
    QStringList ended;
    // Builds a provider that records its name in ended when disposed, and watches dependency if
    // one is given.
    auto provider = [&](const char* name, const Provider<int>* dependency) {
        return Provider<int>(name, [&ended, name, dependency](Ref ref) {
            ref.onDispose([&ended, name] { ended.push_back(QString::fromUtf8(name)); });
            return dependency ? ref.watch(*dependency) : 0;
        });
    };
    const auto first = provider("first", nullptr);
    const auto second = provider("second", &first);
    const auto third = provider("third", nullptr);
    {
        Container c;
        c.read(second);  // creates second, then first
        c.read(third);
        c.dispose();
        // A second dispose ends nothing more: each name appears once in ended.
        c.dispose();
        EXPECT_THROW(c.read(first), prov::Disposed);
    }
    // Creation order was second, first, third, so it ends in reverse: third, first, second.
    EXPECT_EQ(ended, (QStringList{QStringLiteral("third"), QStringLiteral("first"), QStringLiteral("second")}));
}

TEST(Notifiers, ARebuiltNotifierReplacesTheOldOneWhoseChangesNoLongerCount) {
    const auto session = cellProvider("session", 1);
    const prov::NotifierProvider<Cell> counter{
        "counter", [&](Ref ref) { return std::make_shared<Cell>(ref.watch(session) * 100); }};
    Container c;
    std::vector<int> heard;
    auto listening = c.listen(counter, [&](int v) { heard.push_back(v); });
    // old is the first Cell, built for session 1.
    auto old = c.notifier(counter);
    old->set(101);
    // The rebuild gives a new Cell at 200, and the listener hears 200.
    c.notifier(session)->set(2);
    old->set(102);  // a stale object: ignored
    c.notifier(counter)->set(201);
    EXPECT_EQ(c.read(counter), 201);
    // 101 from the old Cell, 200 from the rebuild, 201 from the new Cell; 102 is absent.
    EXPECT_EQ(heard, (std::vector<int>{101, 200, 201}));
}
