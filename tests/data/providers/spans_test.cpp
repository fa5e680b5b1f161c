/*
 * Tests Spans, which records named time spans in a ring holding the last 512. It keeps per-name
 * counts and totals over everything ever added. during() sums each name's overlap with an
 * interval, and run() times a callable with the clock given to the constructor.
 */
#include "data/providers/spans.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

TEST(Spans, RingKeepsTheLast512AndCountsLastForever) {
    Spans spans([] { return qint64(0); });
    // There are 513 spans of 10 each. The 513th overwrites slot 0, so nextIndex is 1, while counts
    // and totals (513 and 5,130) still include every span.
    for (int i = 0; i < 513; ++i) spans.add(u"w"_s, i * 10, 10);
    EXPECT_EQ(spans.filled(), 512);
    EXPECT_EQ(spans.nextIndex(), 1);
    EXPECT_EQ(spans.counts().value(u"w"_s), 513);
    EXPECT_EQ(spans.totals().value(u"w"_s), 5130);
    // The first span (0..10) is gone; the next starts at 10.
    EXPECT_TRUE(spans.during(0, 10).isEmpty());
    EXPECT_EQ(spans.during(10, 20), (QList<QPair<QString, qint64>>{{u"w"_s, 10}}));
}

TEST(Spans, CountAndAddShareTheCount) {
    Spans spans([] { return qint64(0); });
    EXPECT_EQ(spans.count(u"a"_s), 1);
    EXPECT_EQ(spans.count(u"a"_s), 2);
    spans.add(u"a"_s, 0, 7);
    EXPECT_EQ(spans.counts().value(u"a"_s), 3);
    EXPECT_EQ(spans.totals().value(u"a"_s), 7);
}

TEST(Spans, DuringSumsOverlapsLargestFirst) {
    Spans spans([] { return qint64(0); });
    spans.add(u"early"_s, 0, 100);  // starts before the interval, ends inside: 50 count
    spans.add(u"inside"_s, 60, 20);
    spans.add(u"inside"_s, 90, 30);  // ends after the interval: 10 count
    spans.add(u"outside"_s, 200, 5);
    // Over 50..100, early overlaps by 50, the two inside spans by 20 and 10, and outside not at
    // all; names come sorted by largest sum.
    const QList<QPair<QString, qint64>> expected{{u"early"_s, 50}, {u"inside"_s, 30}};
    EXPECT_EQ(spans.during(50, 100), expected);
    EXPECT_TRUE(spans.during(1000, 2000).isEmpty());
}

TEST(Spans, RunRecordsAFailingWorkAndPassesTheFailureOn) {
    qint64 clock = 0;
    Spans spans([&] { return clock; });
    EXPECT_EQ(spans.run(u"ok"_s,
                        [&] {
                            clock += 5;
                            return 42;
                        }),
              42);
    // The failing work's 3 ticks are recorded before the exception goes on.
    EXPECT_THROW(spans.run(u"bad"_s,
                           [&]() -> int {
                               clock += 3;
                               throw std::runtime_error("x");
                           }),
                 std::runtime_error);
    EXPECT_EQ(spans.totals().value(u"ok"_s), 5);
    EXPECT_EQ(spans.totals().value(u"bad"_s), 3);
    EXPECT_EQ(spans.filled(), 2);
}
