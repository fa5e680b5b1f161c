/*
 * Tests plain value providers. Each is computed on first read and then kept. Changes flow through
 * watch but not through read. A recompute with an unchanged result does not touch its dependents,
 * and a diamond is recomputed once with consistent values. A failure reaches every reader until
 * its cause changes. Providers without a default need an override, which belongs to one container.
 */
#include "providers_test_support.h"

#include <gtest/gtest.h>

using prov::Container;
using prov::Provider;
using prov::Ref;

TEST(ValueProvider, ComputedOnFirstUseThenKeptAndRecomputedFromScratchOnChange) {
    int computed = 0;
    const auto base = cellProvider("base", 2);
    const Provider<int> doubled{"doubled", [&](Ref ref) {
                                    ++computed;
                                    return ref.watch(base) * 2;
                                }};
    Container c;
    EXPECT_EQ(computed, 0);
    // The first read computes 2 * 2 = 4; the second read uses the kept value.
    EXPECT_EQ(c.read(doubled), 4);
    EXPECT_EQ(c.read(doubled), 4);
    EXPECT_EQ(computed, 1);

    // A new base value recomputes doubled: 5 * 2 = 10.
    c.notifier(base)->set(5);
    EXPECT_EQ(c.read(doubled), 10);
    EXPECT_EQ(computed, 2);

    c.notifier(base)->set(5);  // same state: nothing changes
    EXPECT_EQ(computed, 2);
}

TEST(ValueProvider, ReadTakesTheValueOnceWithoutADependency) {
    int computed = 0;
    const auto base = cellProvider("base", 1);
    const Provider<int> reader{"reader", [&](Ref ref) {
                                   ++computed;
                                   // read takes the current value without a dependency, so later
                                   // changes never recompute reader.
                                   return ref.read(base);
                               }};
    Container c;
    EXPECT_EQ(c.read(reader), 1);
    c.notifier(base)->set(7);
    EXPECT_EQ(c.read(reader), 1);
    EXPECT_EQ(computed, 1);
}

TEST(ValueProvider, AnUnchangedResultDoesNotRecomputeItsDependents) {
    int parityComputed = 0, labelComputed = 0;
    const auto base = cellProvider("base", 1);
    const Provider<bool> odd{"odd", [&](Ref ref) {
                                 ++parityComputed;
                                 return ref.watch(base) % 2 == 1;
                             }};
    const Provider<QString> label{"label", [&](Ref ref) {
                                      ++labelComputed;
                                      return ref.watch(odd) ? QStringLiteral("odd") : QStringLiteral("even");
                                  }};
    Container c;
    c.read(label);
    // 3 is still odd: odd is recomputed, but its result is unchanged, so label is not.
    c.notifier(base)->set(3);
    c.read(label);
    EXPECT_EQ(parityComputed, 2);
    EXPECT_EQ(labelComputed, 1);
}

// D watches B and C, both of A: one change of A computes D once, with both new values.
TEST(ValueProvider, ADiamondIsComputedOnceWithConsistentValues) {
    std::vector<std::pair<int, int>> seen;
    const auto a = cellProvider("a", 1);
    const Provider<int> b{"b", [&](Ref ref) { return ref.watch(a) + 10; }};
    const Provider<int> c{"c", [&](Ref ref) { return ref.watch(a) + 100; }};
    const Provider<int> d{"d", [&](Ref ref) {
                              // Pairs record both inputs at each computation; {12, 102} shows b
                              // and c were both updated before d ran.
                              seen.emplace_back(ref.watch(b), ref.watch(c));
                              return 0;
                          }};
    // A longer path too: e sits one step further from a than d's direct watch of a.
    const Provider<int> e{"e", [&](Ref ref) { return ref.watch(b) * 2; }};
    std::vector<std::pair<int, int>> seenLong;
    const Provider<int> f{"f", [&](Ref ref) {
                              seenLong.emplace_back(ref.watch(a), ref.watch(e));
                              return 0;
                          }};
    Container container;
    auto keepD = container.listen(d, [](int) {});
    auto keepF = container.listen(f, [](int) {});
    container.notifier(a)->set(2);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{11, 101}, {12, 102}}));
    // f sees a = 2 together with e = (2 + 10) * 2 = 24, never the new a with the old e.
    EXPECT_EQ(seenLong, (std::vector<std::pair<int, int>>{{1, 22}, {2, 24}}));
}

TEST(ValueProvider, AFailureIsRethrownToReadersAndWatchersAndClearsWhenTheCauseChanges) {
    const auto base = cellProvider("base", 0);
    const Provider<int> inverse{"inverse", [&](Ref ref) {
                                    int v = ref.watch(base);
                                    // Throws when base is 0, so the read of plusOne rethrows the
                                    // failure through inverse.
                                    if (v == 0) throw std::domain_error("zero");
                                    return 100 / v;
                                }};
    const Provider<int> plusOne{"plusOne", [&](Ref ref) { return ref.watch(inverse) + 1; }};
    Container c;
    EXPECT_THROW(c.read(plusOne), std::domain_error);
    c.notifier(base)->set(4);
    // 100 / 4 + 1 = 26.
    EXPECT_EQ(c.read(plusOne), 26);
}

TEST(ValueProvider, WithoutDefaultFailsAtOnceUnlessOverridden) {
    // A provider with only a name: reading it fails unless a container overrides it.
    const Provider<std::shared_ptr<int>> serviceProvider{"chatServiceProvider"};
    const Provider<int> user{"user", [&](Ref ref) { return *ref.watch(serviceProvider) + 1; }};
    {
        Container c;
        try {
            c.read(serviceProvider);
            FAIL() << "no failure";
        } catch (const prov::Unimplemented& e) {
            EXPECT_STREQ(e.what(), "chatServiceProvider must be overridden");
        }
        EXPECT_THROW(c.read(user), prov::Unimplemented);
    }
    // The override supplies 41, so user gives 41 + 1 = 42.
    Container c{serviceProvider.overrideWithValue(std::make_shared<int>(41))};
    EXPECT_EQ(c.read(user), 42);
}

TEST(ValueProvider, OverridesBelongToTheirContainerAndCannotBeGivenTwice) {
    const Provider<int> answer{"answer", [](Ref) { return 1; }};
    Container plain;
    // The override applies only in overridden; plain still uses the provider's own function.
    Container overridden{answer.overrideWith([](Ref) { return 2; })};
    EXPECT_EQ(plain.read(answer), 1);
    EXPECT_EQ(overridden.read(answer), 2);
    // Two overrides of one provider in one container throw invalid_argument.
    EXPECT_THROW((Container{answer.overrideWithValue(3), answer.overrideWithValue(4)}), std::invalid_argument);
}
