/*
 * Tests the big-emoji rules for message bubbles. emojiCountOf counts emoji clusters in a text,
 * returns zero for blank text, and returns none when anything else is present. The size functions
 * shrink the glyph or custom emoji side as the count grows, and bigEmojiOf accepts only plain text
 * messages, or an inline custom emoticon image.
 */
#include "features/bubbles/bubble_emoji.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each code point goes through fromUcs4, so points above the BMP become surrogate pairs in the
// QString.
QString ucs(std::initializer_list<char32_t> points) {
    QString s;
    for (char32_t c : points) s += QString::fromUcs4(&c, 1);
    return s;
}

}  // namespace

TEST(EmojiOnly, CountsClustersOfEmoji) {
    const char32_t up = 0x1F44D;
    struct Case {
        const char* what;
        QString text;
        std::optional<int> count;
    };
    // A digit or "#" with a combining keycap counts as one emoji with or without the variation
    // selector, but a letter keycap does not; a pair of regional indicators is one flag, a lone
    // one is not; skin tones and zero-width joiners merge into one cluster.
    const Case cases[] = {
        {"one thumbs-up", ucs({up}), 1},
        {"three with spaces", ucs({up, ' ', up, ' ', up}), 3},
        {"keycap with selector", ucs({'1', 0xFE0F, 0x20E3}), 1},
        {"keycap without selector", ucs({'#', 0x20E3}), 1},
        {"letter keycap", ucs({'a', 0x20E3}), std::nullopt},
        {"flag", ucs({0x1F1E9, 0x1F1EA}), 1},
        {"lone regional indicator", ucs({0x1F1E9}), std::nullopt},
        {"skin tone", ucs({up, 0x1F3FD}), 1},
        {"joined family", ucs({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}), 1},
        {"copyright sign", ucs({0xA9}), 1},
        {"word and emoji", ucs({'h', 'i', up}), std::nullopt},
        {"blank", u"  "_s, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(emoji_only::emojiCountOf(c.text), c.count) << c.what;
}

TEST(EmojiOnly, SizesShrinkWithTheCount) {
    // Exact values are pinned: 1 emoji gives 38.5, 3 give 32.3125, 4 give 26.125 and 9 give
    // 23.03125.
    EXPECT_DOUBLE_EQ(emoji_only::emojiFontSize(1), 38.5);
    EXPECT_DOUBLE_EQ(emoji_only::emojiFontSize(3), 32.3125);
    EXPECT_DOUBLE_EQ(emoji_only::emojiFontSize(4), 26.125);
    EXPECT_DOUBLE_EQ(emoji_only::emojiFontSize(9), 23.03125);
    EXPECT_DOUBLE_EQ(emoji_only::desktopEmojiFontSize(3), 30.9375);
    EXPECT_NEAR(emoji_only::customEmojiSide(2, true), 102.72, 1e-9);
    EXPECT_NEAR(emoji_only::customEmojiSide(2, false), 53.76, 1e-9);
    EXPECT_DOUBLE_EQ(emoji_only::desktopCustomEmojiSide(2, false), 36);
}

TEST(EmojiOnly, QualifiesPlainTextMessagesOnly) {
    ChatMessage m;
    m.text = ucs({0x1F44D});
    EXPECT_EQ(message_emoji::bigEmojiOf(m), (BigEmoji{1, 0, {}}));
    ChatMessage bold = m;
    // Bold formatting disqualifies a message even when its plain text is a single emoji.
    bold.formattedText = u"<b>"_s + m.text + u"</b>"_s;
    EXPECT_EQ(message_emoji::bigEmojiOf(bold), std::nullopt);
    ChatMessage custom = m;
    custom.text = u":cat:"_s;
    // An image marked as a Matrix emoticon counts, and single() gives back its mxc source and alt
    // text.
    custom.formattedText = u"<img data-mx-emoticon src=\"mxc://s/c\" alt=\":cat:\">"_s;
    const auto big = message_emoji::bigEmojiOf(custom);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->single(), (message_html::InlineEmoji{u"mxc://s/c"_s, u":cat:"_s}));
    ChatMessage line = m;
    // Line messages and non-text kinds such as images never get the big-emoji look.
    line.isLine = true;
    EXPECT_EQ(message_emoji::bigEmojiOf(line), std::nullopt);
    ChatMessage photo = m;
    photo.kind = MessageKind::image;
    EXPECT_EQ(message_emoji::bigEmojiOf(photo), std::nullopt);
}
