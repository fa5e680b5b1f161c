#pragma once

// Messages of nothing but emoji are drawn without a bubble, the fewer the bigger. Clusters
// are user-perceived characters (ICU grapheme breaks); the emoji test reads ICU's emoji
// properties, so flags, keycaps, skin tones and joined sequences count as one emoji each.

#include "data/model/models.h"
#include "widgets/message_html.h"

#include <QString>

#include <optional>

struct BigEmoji {
    int count = 0;
    int custom = 0;
    QList<message_html::TextRun> runs;  // only when some emoji are custom

    bool operator==(const BigEmoji&) const = default;
    std::optional<message_html::InlineEmoji> single() const;
};

namespace emoji_only {

// The number of emoji when the text holds nothing else (white space aside); none otherwise.
std::optional<int> emojiCountOf(const QString& text);
int emojiOnlyCount(const QString& text);
bool isEmojiCluster(const QString& cluster);

double emojiFontSize(int count);
double desktopEmojiFontSize(int count);
double customEmojiSide(int count, bool allCustom);
double desktopCustomEmojiSide(int count, bool allCustom);

}  // namespace emoji_only

namespace message_emoji {

std::optional<BigEmoji> bigEmojiOf(const ChatMessage& message);

}  // namespace message_emoji
