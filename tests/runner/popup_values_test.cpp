/*
 * Tests how popup_values reads loosely typed QVariants: integers, colours, flags, text, rectangles
 * and margins. It also tests PopupTween opacity through layeredAlpha and the PopupReplyBox inside
 * a PopupWindow. ReplyBoxFixture builds a 300x120 popup whose callback appends each sent method
 * and its arguments to events, so tests read what the popup reports.
 */
#include "runner/popup_values.h"
#include "runner/popup_window.h"

#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace pv = popup_values;

TEST(PopupValues, ReadEachKindByItsRule) {
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    EXPECT_EQ(pv::integer(2.5, 0), 3);  // halves away from zero
    EXPECT_EQ(pv::integer(-2.5, 0), -3);
    EXPECT_EQ(pv::integer(u"4"_s, 7), 7);                 // text is no number
    // Only the low 32 bits are kept: 0x1'0000'0005 gives 5.
    EXPECT_EQ(pv::integer(qint64(0x1'0000'0005), 0), 5);  // taken as 32 bits
    // 0xFF102030 gives red 0x10, green 0x20, blue 0x30, with the top byte as alpha. Text such as
    // "red" gives black, not a named colour.
    EXPECT_EQ(pv::colour(qint64(0xFF102030)), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(pv::colour(u"red"_s), QColor(0, 0, 0));
    // Only a real bool counts as a flag, so the integer 1 reads false.
    EXPECT_FALSE(pv::flag(qint64(1)));
    EXPECT_EQ(pv::text(qint64(1)), QString());
    EXPECT_EQ(pv::rectangle(QVariantList{1, 2, 3}), pv::Edges{});  // three numbers: the empty rectangle
    // A non-number entry reads as 0, so the edges come out as 10, 20, 10+30 = 40 and 20+0 = 20.
    EXPECT_EQ(pv::rectangle(QVariantList{10, 20, 30, u"x"_s}), (pv::Edges{10, 20, 40, 20}));
    // Three entries are too few for margins, so the fallback is returned whole.
    EXPECT_EQ(pv::margins(QVariantList{1, 2, 3}, {4, 4, 4, 4}), (pv::Edges{4, 4, 4, 4}));
}

TEST(PopupTween, OpacityFollowsTheCurve) {
    struct Case {
        double from, to, duration;
        int curve;
        double at;
        int alpha;
    };
    // Linear 0→1 over 150 ms is 0.5 at 75 ms, which is 127.5 and rounds to 128. Ease-in from 1
    // toward 0 is still at 221 at the halfway time. Curve 7 behaves as linear. A target of 2 is
    // clamped only when applied, giving 255. Zero duration lands on the target at once.
    const Case cases[] = {
        {0, 1, 150, 0, 75, 128},     // 127.5 rounds up
        {1, 0, 4000, 1, 2000, 221},  // ease-in: slow at first
        {0, 1, 150, 7, 75, 128},     // an unknown curve is linear
        {0, 2, 100, 0, 75, 255},     // out of range is clamped when applied
        {0, 1, 0, 0, 0, 255},        // no duration: at the end at once
    };
    for (const auto& c : cases) {
        PopupTween t;
        // The tween starts at time 1000, so step is given 1000 plus the offset.
        t.begin(c.from, c.to, c.duration, c.curve, 1000);
        t.step(1000 + c.at);
        EXPECT_EQ(layeredAlpha(t.value), c.alpha) << c.duration << " " << c.at;
    }
    PopupTween t;
    t.begin(0, 1, 100, 0, 0);
    // step returns true only in the single step that reaches the end, and false both before and
    // after it.
    EXPECT_FALSE(t.step(50));
    EXPECT_TRUE(t.step(100));  // the step in which it ends
    EXPECT_FALSE(t.step(200));
}

namespace {

struct ReplyBoxFixture : ::testing::Test {
    QList<QPair<QString, QVariantMap>> events;
    PopupWindow popup{3,
                      {0, 0, 300, 120},
                      Qt::white,
                      false,
                      [this](const QString& m, QVariantMap a) {
                          events.append({m, a});
                      },
                      [] { return 0.0; }};

    // Entries in extra override the default rect and margins. events is cleared so that only what
    // follows the opening is seen.
    void openBox(QVariantMap extra = {}) {
        QVariantMap a{{u"rect"_s, QVariantList{10, 10, 200, 36}}, {u"margins"_s, QVariantList{4, 8, 4, 8}}};
        for (auto it = extra.begin(); it != extra.end(); ++it) a.insert(it.key(), it.value());
        popup.reply(a);
        events.clear();
    }
    // Returns the arguments of the most recent event with that method, or an empty map when there
    // is none.
    QVariantMap last(const QString& method) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->first == method) return it->second;
        return {};
    }
};

}  // namespace

// Shift+Return inserts a line break, Return submits "a\nb", and Escape sends replyCancelled.
TEST_F(ReplyBoxFixture, EnterSubmitsShiftEnterBreaksTheLineEscCancels) {
    openBox();
    PopupReplyBox* box = popup.replyBox();
    QTest::keyClicks(box, u"a"_s);
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(box, u"b"_s);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(last(u"replySubmitted"_s).value(u"text"_s), QVariant(u"a\nb"_s));
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(last(u"replyCancelled"_s).isEmpty());
    EXPECT_EQ(box->toPlainText(), u"a\nb"_s);  // the box keeps its text
}

// With line height 18 and top and bottom margins of 8, the height is 18 × lines + 16. One line
// gives 34, raised to the minimum 36. Two lines give 52 and three give 70. Four lines give 88,
// capped at 72. When the minimum of 80 is above the maximum of 72, one line gives 80 and five
// lines give 72.
TEST_F(ReplyBoxFixture, HeightWantedStaysWithinTheBounds) {
    struct Case {
        int min, max, lines, wanted;
    };
    const Case cases[] = {
        {36, 72, 1, 36},                                    // 34 raised to the minimum
        {36, 72, 2, 52}, {36, 72, 3, 70}, {36, 72, 4, 72},  // 88 capped
        {80, 72, 1, 80},                                    // a minimum above the maximum wins for short text
        {80, 72, 5, 72},
    };
    for (const auto& c : cases) {
        PopupReplyBox& box = *new PopupReplyBox(popup);
        box.lineHeight = 18;
        box.margins = {0, 8, 0, 8};
        box.minHeight = c.min;
        box.maxHeight = c.max;
        // -1 matches no real height, so the first measurement always sends replyResized.
        box.lastHeight = -1;
        box.resize(400, 200);
        QStringList lines;
        for (int i = 0; i < c.lines; ++i) lines << u"x"_s;
        events.clear();
        box.setPlainText(lines.join(u'\n'));
        EXPECT_EQ(last(u"replyResized"_s).value(u"height"_s).toInt(), c.wanted) << c.min << " " << c.lines;
        events.clear();
        box.measure();  // unchanged: nothing sent
        EXPECT_TRUE(events.isEmpty());
        delete &box;
    }
}

// A second reply leaves the font size and geometry set by the first one.
TEST_F(ReplyBoxFixture, SecondReplyOnlyFocusesAgain) {
    openBox({{u"fontSize"_s, 13}});
    const int size = popup.replyBox()->font().pixelSize();
    popup.reply({{u"fontSize"_s, 30}, {u"rect"_s, QVariantList{0, 0, 10, 10}}});
    EXPECT_EQ(popup.replyBox()->font().pixelSize(), size);
    EXPECT_EQ(popup.replyBox()->geometry(), QRect(10, 10, 200, 36));
}
