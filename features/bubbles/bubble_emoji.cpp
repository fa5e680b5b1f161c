/*
 * Decides whether a message is made only of emoji and how big to draw them. clustersOf splits text
 * into ICU grapheme clusters and isEmojiCluster judges each one. emojiCountOf counts them, giving
 * up on the first cluster that is neither white space nor emoji. bigEmojiOf applies this to a
 * whole message: with custom emoji it checks and counts the formatted runs one by one and keeps
 * them; otherwise it counts the plain text and requires the formatted text to agree. The size
 * functions turn a count into a font size or a custom emoji side.
 */
#include "features/bubbles/bubble_emoji.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <QList>

#include <memory>

using namespace Qt::StringLiterals;

namespace emoji_only {

namespace {

bool pictographic(char32_t c) {
    return u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC);
}

QList<QString> clustersOf(const QString& text) {
    QList<QString> clusters;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // If ICU cannot make the break iterator, the whole text becomes one cluster and is judged as a
    // unit.
    if (U_FAILURE(status)) return {text};
    // The UnicodeString aliases the QString's UTF-16 buffer read-only instead of copying it, so
    // ICU's break offsets are QString indices that text.mid can use directly.
    const icu::UnicodeString u(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    it->setText(u);
    // Each pair of consecutive boundaries is one cluster; an empty text yields no clusters,
    // because next() returns DONE at once.
    for (int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        clusters.push_back(text.mid(start, end - start));
    return clusters;
}

}  // namespace

bool isEmojiCluster(const QString& cluster) {
    const QList<uint> points = cluster.toUcs4();
    if (points.isEmpty()) return false;
    // A keycap is one of 0-9, # or * followed by optional FE0F marks and U+20E3. '1' FE0F 20E3
    // passes and 'A' 20E3 fails. A lone U+20E3 fails because it is not in the allowed set.
    if (points.last() == 0x20E3) {
        if (!u"0123456789#*"_s.contains(QChar(char16_t(points.first())))) return false;
        for (qsizetype i = 1; i + 1 < points.size(); ++i)
            if (points[i] != 0xFE0F) return false;
        return points.size() >= 2;
    }
    const auto regional = [](uint c) { return c >= 0x1F1E6 && c <= 0x1F1FF; };
    // A pair of regional indicators is a flag; any other arrangement of them goes to the general
    // test below.
    if (points.size() == 2 && regional(points[0]) && regional(points[1])) return true;
    bool any = false;
    // Every code point must be pictographic or a joining mark: ZWJ, FE0F, a skin tone 1F3FB-1F3FF
    // or a tag E0020-E007F. At least one must be pictographic, so FE0F alone is not an emoji.
    for (const uint c : points) {
        if (pictographic(c)) {
            any = true;
            continue;
        }
        const bool joiner =
            c == 0x200D || c == 0xFE0F || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
        if (!joiner) return false;
    }
    return any;
}

std::optional<int> emojiCountOf(const QString& text) {
    int count = 0;
    for (const QString& cluster : clustersOf(text)) {
        // White-space clusters are skipped, so two emoji separated by spaces count 2. Any other
        // non-emoji cluster makes the whole text fail.
        if (message_html::stripWhite(cluster).isEmpty()) continue;
        if (!isEmojiCluster(cluster)) return std::nullopt;
        ++count;
    }
    return count;
}

// Zero stands both for a text with no emoji and for a text that is not emoji-only.
int emojiOnlyCount(const QString& text) {
    return emojiCountOf(text).value_or(0);
}

namespace {

double base(double x) {
    return 120 * x + 4;
}

// The factor shrinks as the count grows: counts up to 2 share the largest value, and it stops
// falling at 7 with all custom emoji or at 5 otherwise.
double factor(int n, bool allCustom) {
    if (allCustom) {
        if (n <= 2) return 0.68;
        if (n == 3) return 0.46;
        if (n == 4) return 0.34;
        if (n == 5) return 0.28;
        if (n == 6) return 0.22;
        return 0.19;
    }
    if (n <= 2) return 0.34;
    if (n == 3) return 0.28;
    if (n == 4) return 0.22;
    return 0.19;
}

}  // namespace

// Example: one emoji gives factor 0.34, base 120*0.34+4 = 44.8, and 44.8 / 1.1636... = 38.5.
double emojiFontSize(int count) {
    return base(factor(count, false)) / 1.1636363636363636;
}
// On desktop, up to three emoji share one fixed size; more fall back to the shared scale.
double desktopEmojiFontSize(int count) {
    return count <= 3 ? 30.9375 : emojiFontSize(count);
}
// Example: one custom emoji in an all-custom message gives (120*0.68+4)*1.2 = 102.72.
double customEmojiSide(int count, bool allCustom) {
    return base(factor(count, allCustom)) * 1.2;
}
double desktopCustomEmojiSide(int count, bool allCustom) {
    return count <= 3 ? 36 : customEmojiSide(count, allCustom);
}

}  // namespace emoji_only

// Only a message of exactly one emoji that is itself custom has a single; it is taken from the
// first run carrying an emoji.
std::optional<message_html::InlineEmoji> BigEmoji::single() const {
    if (count != 1 || custom != 1) return std::nullopt;
    for (const auto& r : runs)
        if (r.style.emoji) return r.style.emoji;
    return std::nullopt;
}

namespace message_emoji {

std::optional<BigEmoji> bigEmojiOf(const ChatMessage& message) {
    // Only text messages qualify; any attachment, line message or update is drawn normally.
    if (message.kind != MessageKind::text || message.attachment || message.isLine || message.update)
        return std::nullopt;
    const auto runs =
        message.formattedText ? message_html::parseMessageHtml(*message.formattedText) : QList<message_html::TextRun>{};
    const bool anyCustom = std::any_of(runs.begin(), runs.end(), [](const auto& r) { return bool(r.style.emoji); });
    // With a custom emoji present the formatted runs decide. Any styling rejects the message, and
    // plain runs must be emoji-only. Each custom run must consist wholly of U+FFFC, and each of
    // those counts as one custom emoji. Example: a plain run of one emoji plus a custom run of two
    // U+FFFC gives count 3, custom 2.
    if (anyCustom) {
        int count = 0, custom = 0;
        for (const auto& r : runs) {
            const auto& s = r.style;
            if (s.bold || s.italic || s.underline || s.strike || s.code || s.quote || s.bar || s.spoiler || s.link)
                return std::nullopt;
            if (!s.emoji) {
                const auto n = emoji_only::emojiCountOf(r.text);
                if (!n) return std::nullopt;
                count += *n;
                continue;
            }
            if (r.text.count(QChar(0xFFFC)) != r.text.size()) return std::nullopt;
            count += int(r.text.size());
            custom += int(r.text.size());
        }
        return BigEmoji{count, custom, runs};
    }
    // Without custom emoji the plain text is counted first. If formatted text exists too, it must
    // be unstyled and its joined runs must also be emoji-only, and that second count is the one
    // returned.
    const int count = emoji_only::emojiOnlyCount(message.text);
    if (count == 0) return std::nullopt;
    if (!message.formattedText) return BigEmoji{count, 0, {}};
    if (!std::all_of(runs.begin(), runs.end(), [](const auto& r) { return r.style.isPlain(); })) return std::nullopt;
    QString joined;
    for (const auto& r : runs) joined += r.text;
    const int count2 = emoji_only::emojiOnlyCount(joined);
    if (count2 > 0) return BigEmoji{count2, 0, {}};
    return std::nullopt;
}

}  // namespace message_emoji
