/*
 * Checks the two references a custom emoji carries, an mxc media address and a Telegram emoji id.
 * Each function returns the value when it passes and nothing otherwise.
 */
#include "data/text/custom_emoji.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace custom_emoji {

const QRegularExpression& mxc() {
    // Anchored at the very end: a plain "$" would also accept a trailing line feed.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(u"mxc://[A-Za-z0-9.\\-:\\[\\]]{1,255}/[A-Za-z0-9_\\-=.~]{1,255}"_s));
    return re;
}

std::optional<QString> mxcAddressOf(const std::optional<QString>& address) {
    if (!address) return std::nullopt;
    // White space around the address is dropped before matching and in the result.
    const QString trimmed = address->trimmed();
    if (!mxc().match(trimmed).hasMatch()) return std::nullopt;
    return trimmed;
}

std::optional<QString> telegramEmojiIdOf(const std::optional<QString>& id) {
    if (!id) return std::nullopt;
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(u"[0-9]{1,19}"_s));
    if (!digits.match(*id).hasMatch()) return std::nullopt;
    bool ok = false;
    const qulonglong value = id->toULongLong(&ok);
    // Nineteen digits can exceed the qint64 maximum, as 9999999999999999999 does, so the parsed
    // value is checked too; zero is refused.
    if (!ok || value == 0 || value > qulonglong(std::numeric_limits<qint64>::max())) return std::nullopt;
    // Leading zeros stay in the returned id, as in "007".
    return *id;
}

}  // namespace custom_emoji
