/*
 * Tests the spoiler dust: a seed mixer giving values in the unit range, and three layers of
 * particles placed from boxes, density and time alone. It also checks a particle count set by area
 * under a cap, and the radius and duration of the reveal ripple. Finally it checks SpoilerReveals,
 * which keeps revealed keys and calls each listener once per newly revealed key. The expected
 * values are exact, so any change to the generator's arithmetic shows up here.
 */
#include "widgets/spoiler_dust.h"

#include <gtest/gtest.h>

#include <cmath>

// Expected values worked out by hand-following the generator's steps in a separate program.

TEST(SpoilerDust, MixesSeedsIntoTheUnitRange) {
    struct Case {
        std::int64_t x;
        double value;
    };
    const Case cases[] = {
        {0, 0.0},
        {1, 0.20443755388259888},
        {12345, 0.6848781704902649},
        {-1, 0.0},  // the arithmetic shift keeps the sign bits: x XOR (x >> 15) is 0
        {0x9E3779B1LL, 0.3711579442024231},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(spoiler::mix(c.x), c.value) << c.x;
    EXPECT_DOUBLE_EQ(spoiler::randomOf(0x9E3779B1LL, 1), 0.8800269365310669);
}

// There is no hidden state: the same boxes, density and time always give the same particles.
// Changing only the time changes both the layer counts and the positions.
TEST(SpoilerDust, PlacesParticlesFromIndexAndTimeAlone) {
    struct Case {
        QList<QRectF> rects;
        double density, time;
        std::array<int, 3> counts;
        QPointF firstOfLayer0;
    };
    const Case cases[] = {
        {{QRectF(0, 0, 100, 20)}, 10, 0.0, {52, 61, 59}, {17.535127864646647, 19.863849646928127}},
        {{QRectF(0, 0, 100, 20)}, 10, 1.5, {60, 62, 47}, {95.34482564537512, 4.546972478947708}},
        // Two boxes: the choice is weighted by area.
        {{QRectF(5, 5, 40, 10), QRectF(0, 30, 60, 12)}, 10, 0.7, {31, 32, 28}, {16.676328541948024, 37.3083852340646}},
        {{QRectF(0, 0, 1000, 1000)}, 40, 2.0, {401, 365, 426}, {199.79320325804318, 590.3509005673897}},
    };
    for (const auto& c : cases) {
        const auto layers = spoiler::dustParticles(c.rects, c.density, c.time);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(layers[i].size(), c.counts[i]) << c.time << " layer " << i;
        ASSERT_FALSE(layers[0].isEmpty());
        EXPECT_NEAR(layers[0][0].x(), c.firstOfLayer0.x(), 1e-9);
        EXPECT_NEAR(layers[0][0].y(), c.firstOfLayer0.y(), 1e-9);
    }
}

TEST(SpoilerDust, CountsParticlesByAreaUpToTheCap) {
    struct Case {
        QList<QRectF> rects;
        double density;
        int count;
    };
    // The density is area per particle: 100 × 100 / 40 = 250. The larger box would give 25000 and
    // is capped at 1200. 10 × 1.05 / 10 = 1.05 rounds up to 2, and empty or zero-area boxes give
    // none.
    const Case cases[] = {
        {{QRectF(0, 0, 100, 100)}, 40, 250},
        {{QRectF(0, 0, 1000, 1000)}, 40, 1200},
        {{QRectF(0, 0, 10, 1.05)}, 10, 2},  // rounded up
        {{}, 10, 0},
        {{QRectF(0, 0, 0, 50), QRectF(3, 3, 20, 0)}, 10, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spoiler::particleCount(c.rects, c.density), c.count);
        const auto layers = spoiler::dustParticles(c.rects, c.density, 0.5);
        // The particles placed over the three layers never exceed the count.
        EXPECT_LE(layers[0].size() + layers[1].size() + layers[2].size(), c.count);
    }
}

TEST(SpoilerDust, WipesAtAPaceOfThePhysicalRadius) {
    struct Case {
        QPointF tap;
        QSizeF size;
        double dpr;
        double radius;
        int ms;
    };
    // The radius reaches the corner farthest from the tap. For (0, 0) in 800 × 600 that is the
    // 1000 diagonal, and for (10, 0) in 1000 × 100 it is the corner (1000, 100). The duration is
    // held between 250 and 550 ms.
    const Case cases[] = {
        {{100, 50}, {200, 100}, 1, std::hypot(100, 50), 250},    // 33.5 ms, clamped up
        {{0, 0}, {1000, 1000}, 2, std::hypot(1000, 1000), 550},  // 848.5 ms, clamped down
        {{0, 0}, {800, 600}, 1, 1000, 300},
        {{10, 0}, {1000, 100}, 1.5, std::hypot(990, 100), 448},
    };
    for (const auto& c : cases) {
        const double r = spoiler::rippleRadius(c.tap, c.size);
        EXPECT_NEAR(r, c.radius, 1e-9);
        EXPECT_EQ(spoiler::rippleDurationMs(r, c.dpr), c.ms) << r;
    }
}

TEST(SpoilerDust, RevealedKeysStayAndTellTheirWatchers) {
    SpoilerReveals reveals;
    int told = 0;
    // The returned id is what unlisten takes later.
    const int id = reveals.listen([&] { ++told; });
    reveals.reveal(u"$a"_qs);
    reveals.reveal(u"$a"_qs);  // already revealed: nobody is told again
    EXPECT_TRUE(reveals.contains(u"$a"_qs));
    EXPECT_FALSE(reveals.contains(u"$b"_qs));
    EXPECT_EQ(told, 1);
    // After unlisten, revealing a new key calls nobody, but the key is still recorded.
    reveals.unlisten(id);
    reveals.reveal(u"$b"_qs);
    EXPECT_EQ(told, 1);
}
