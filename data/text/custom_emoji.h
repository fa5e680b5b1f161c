#pragma once

// The custom emoji reference that texts, drafts and markup carry. The formatted
// text owns the rest of custom emoji; this is the part the chat model reads.

#include <QRegularExpression>
#include <QString>

#include <optional>

struct CustomEmoji {
    QString mxc;    // media address; may be empty or malformed when it came from outside
    QString still;  // still picture; equals mxc when there is no separate one
    QString alt;    // the emoji text it stands for in plain text
    std::optional<QString> telegramId;
    QString pack;
    QString id;
    bool repaint = false;

    // Identity is the media, the alt text and the Telegram id; the rest is presentation.
    bool operator==(const CustomEmoji& o) const { return mxc == o.mxc && alt == o.alt && telegramId == o.telegramId; }
};

namespace custom_emoji {

// An acceptable "mxc://server/media" address.
const QRegularExpression& mxc();
// The address trimmed when it is acceptable.
std::optional<QString> mxcAddressOf(const std::optional<QString>& address);
// 1 to 19 decimal digits with a value in 1..2^63-1.
std::optional<QString> telegramEmojiIdOf(const std::optional<QString>& id);

}  // namespace custom_emoji
