/*
 * Checks the parts a message bubble is built from: which reaction chips show faces, how desktop
 * chips wrap, the meta tooltip and width, and how MessageBubble shapes itself and handles large
 * emoji. Each test builds its inputs directly and checks the returned geometry or text without a
 * window. Where painting is needed, it goes into an off-screen QImage, and a drawEmoji callback
 * records the squares handed to it.
 */
#include "features/bubbles/bubble_meta.h"
#include "features/bubbles/bubble_reactions.h"
#include "features/bubbles/bubble_view.h"
#include "theme/theme_data.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The display name is characters 1 to 3 of the id, for example "@bob:x" gives "bob". Only the user
// id matters to the assertions.
Person person(const char* id) {
    return Person{QString::fromUtf8(id), QString::fromUtf8(id).mid(1, 3)};
}

// Keeps order, so the comparison checks both who appears and in which order.
QStringList idsOf(const QList<Person>& people) {
    QStringList ids;
    for (const auto& p : people) ids << p.userId;
    return ids;
}

}  // namespace

// Cases read from the table: with two known senders in a direct chat the own face comes first, and
// a group of three puts the last sender first. A total of 4 or 5, or senders not all known, gives
// no faces, so the count is shown instead.
TEST(ReactionsRow, ShowsFacesOnlyForFewKnownPeople) {
    struct Case {
        const char* what;
        Reaction reaction;
        bool inGroup;
        int total;
        QStringList faces;
    };
    const Case cases[] = {
        {"direct chat: mine in front",
         {u"x"_s, 2, true, {person("@bob:x"), person("@me:x")}},
         false,
         2,
         {u"@me:x"_s, u"@bob:x"_s}},
        {"group of three: last sender in front",
         {u"x"_s, 3, false, {person("@a:x"), person("@b:x"), person("@c:x")}},
         true,
         3,
         {u"@c:x"_s, u"@b:x"_s, u"@a:x"_s}},
        {"group with four in all: the count", {u"x"_s, 2, false, {person("@a:x"), person("@b:x")}}, true, 4, {}},
        {"five: always the count", {u"x"_s, 5, false, {}}, false, 5, {}},
        {"senders not all known", {u"x"_s, 2, false, {person("@a:x")}}, false, 2, {}},
    };
    // The total is passed separately from the reaction's own count, so the group case with 2
    // listed people but 4 in all still falls back to the count.
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(reactions_row::facesOf(c.reaction, c.inGroup, u"@me:x"_s, c.total)), c.faces) << c.what;
}

TEST(ReactionsRow, WrapsDesktopChips) {
    QFont font(u"Open Sans"_s);
    font.setPixelSize(13);
    const QList<Reaction> reactions = {{u"a"_s, 7, false, {}}, {u"b"_s, 8, true, {}}, {u"c"_s, 9, false, {}}};
    // The width of 100 is narrow enough for three chips of 13-pixel text to need two lines.
    const auto row = reactions_row::layOut(reactions, 100, true, true, u"@me:x"_s, font);
    ASSERT_EQ(row.chips.size(), 3);
    // Chips are 22 high with a 4-pixel gap. The third chip wraps to top 26 (22 + 4), so the row is
    // 22 + 4 + 22 = 48 high.
    EXPECT_EQ(row.chips[0].box.height(), 22);
    EXPECT_EQ(row.chips[1].box.left(), row.chips[0].box.right() + 4);
    EXPECT_EQ(row.chips[2].box.top(), 26);  // wrapped, 4 under the first line
    EXPECT_EQ(row.size.height(), 48);
}

TEST(MessageMeta, TellsTheFullDate) {
    ChatMessage m;
    m.time = QDateTime(QDate(2024, 5, 6), QTime(9, 5, 7));
    m.edited = true;
    m.editedAt = QDateTime(QDate(2024, 5, 6), QTime(10, 0, 0));
    // With no label given, the en_US tooltip puts the full sent time and an "Edited:" line with
    // the edit time on two lines.
    EXPECT_EQ(message_meta::dateTooltipText(m, QLocale(u"en_US"_s), std::nullopt),
              u"Monday, May 6, 2024 9:05:07 AM\nEdited: Monday, May 6, 2024 10:00:00 AM"_s);
    // A given label takes the place of the edited line, which then ends in that label.
    EXPECT_TRUE(message_meta::dateTooltipText(m, QLocale(u"de_DE"_s), u"Ed"_s).endsWith(u"\nEd"_s));
    EXPECT_TRUE(message_meta::dateTooltipText(m, QLocale(u"de_DE"_s), std::nullopt).contains(u"г."_s));
    QFont font(u"Open Sans"_s);
    font.setPixelSize(12);
    ChatMessage other = m;
    other.edited = false;
    ChatMessage own = other;
    own.isMine = true;
    // An own message leaves room for the status mark, another person's message none.
    EXPECT_NEAR(message_meta::metaSize(own, UiLanguage::english, font).width() -
                    message_meta::metaSize(other, UiLanguage::english, font).width(),
                message_meta::kStatusGap + message_meta::kStatusBox, 1.0);
}

TEST(MessageBubble, ShapesByRunAndDrawsLargeEmojiWithoutBubble) {
    // A bubble needs colors, text styles and a view size from its BubbleEnv before it can lay out.
    const ThemeData theme = theme::lightTheme(true);
    BubbleEnv env;
    env.colors = &theme.colors;
    env.styles = &theme.textStyles;
    env.view = QSizeF(800, 600);
    ChatMessage m;
    m.text = u"hello"_s;
    m.time = QDateTime(QDate(2024, 5, 6), QTime(9, 5));
    const auto message = std::make_shared<const ChatMessage>(m);
    // Both bubbles share one message; only the last-in-run flag differs, which decides whether the
    // bubble has a tail.
    const MessageBubble last(message, false, true, env), middle(message, false, false, env);
    EXPECT_FALSE(last.bubbleless());
    // The tail reaches into the strip at the bottom left; a middle bubble stays out of it.
    EXPECT_TRUE(last.outline(0, 800).contains(QPointF(5 + 2, last.height() - 0.5)));
    EXPECT_FALSE(middle.outline(0, 800).contains(QPointF(5 + 2, middle.height() - 0.5)));
    // A short text takes its meta on the same line: one line high.
    EXPECT_LT(last.height(), 40);

    ChatMessage big = m;
    big.text = u"\U0001F44D"_s;
    // With the env's default largeEmoji, a message that is a single emoji drops its bubble;
    // switching largeEmoji off brings the bubble back.
    EXPECT_TRUE(MessageBubble(std::make_shared<const ChatMessage>(big), true, true, env).bubbleless());
    env.largeEmoji = false;
    EXPECT_FALSE(MessageBubble(std::make_shared<const ChatMessage>(big), true, true, env).bubbleless());
}

// Custom emoji are given as img tags with data-mx-emoticon in the formatted text. The plain text
// "x" does not decide the large-emoji case.
TEST(MessageBubble, DrawsCustomEmojiOnlyRowsLarge) {
    const ThemeData theme = theme::lightTheme(true);
    BubbleEnv env;
    env.colors = &theme.colors;
    env.styles = &theme.textStyles;
    env.view = QSizeF(800, 600);
    const QString cat = u"<img data-mx-emoticon src=\"mxc://s/cat\" alt=\":cat:\">"_s;
    struct Case {
        const char* name;
        QString html;
        bool bubbleless;
        QList<double> sides;  // of the emoji squares drawn
    };
    // One custom emoji alone is drawn as a 112 square, and up to three are drawn at 36 each. A
    // standard emoji next to a custom one keeps the row large, but only the custom one reaches
    // drawEmoji. Any words keep the bubble.
    const Case cases[] = {
        {"one custom alone", cat, true, {112}},
        {"three custom", cat + cat + cat, true, {36, 36, 36}},
        {"custom and plain", cat + u"\U0001F44D"_s, true, {36}},
        {"custom with words", cat + u" hi"_s, false, {}},
    };
    for (const auto& c : cases) {
        ChatMessage m;
        m.text = u"x"_s;
        m.formattedText = c.html;
        m.time = QDateTime(QDate(2024, 5, 6), QTime(9, 5));
        const MessageBubble bubble(std::make_shared<const ChatMessage>(m), true, true, env);
        EXPECT_EQ(bubble.bubbleless(), c.bubbleless) << c.name;
        if (!c.bubbleless) continue;
        QList<double> sides;
        BubblePaintState state;
        // Only custom emoji reach this callback, so the recorded sides list exactly the squares
        // drawn for them, in paint order.
        state.drawEmoji = [&](QPainter&, const message_html::InlineEmoji& e, const QRectF& box) {
            EXPECT_EQ(e.mxc, u"mxc://s/cat"_s);
            EXPECT_DOUBLE_EQ(box.width(), box.height());
            sides << box.width();
        };
        // The image is as wide as the width passed to paint, so nothing is clipped on the right.
        QImage image(800, 300, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        bubble.paint(p, 0, 800, state);
        EXPECT_EQ(sides, c.sides) << c.name;
        // The bubble must be at least as tall as its first emoji square; value(0) gives 0 for an
        // empty list.
        EXPECT_GE(bubble.height(), c.sides.value(0)) << c.name;
    }
}
