/*
 * Turns a JSON reply into a list of emoji groups. Each element of the groups array needs a valid
 * icon id, a kind of normal or greeting, and at least one non-empty emoticon, or it is skipped
 * without affecting the others. The optional icon and title are read when they are well formed.
 */
#include "data/content/emoji_groups.h"

#include "platform/json/json.h"

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace emoji_groups {
namespace {

// 1 to 19 digits, above 0 and within a signed 64-bit number.
bool isIconId(const QString& text) {
    // The 19-digit cap keeps toULongLong from overflowing, and the bound then keeps the value
    // within qint64, so "9223372036854775808" is refused; "0" fails the n > 0 test.
    if (text.isEmpty() || text.size() > 19) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    bool ok = false;
    const qulonglong n = text.toULongLong(&ok);
    return ok && n > 0 && n <= 9223372036854775807ULL;
}

std::optional<QString> iconOf(const boost::json::object& group) {
    const auto* icon = group.if_contains("icon");
    if (!icon || !icon->is_string()) return std::nullopt;
    static const QRegularExpression mxc(uR"(\Amxc://[A-Za-z0-9.\-:\[\]]{1,255}/[A-Za-z0-9_\-=.~]{1,255}\z)"_s);
    // The icon is trimmed before matching, and a malformed icon leaves the group without one
    // rather than dropping the group.
    const QString text = json::toQString(icon->as_string()).trimmed();
    if (!mxc.match(text).hasMatch()) return std::nullopt;
    return text;
}

}  // namespace

QList<EmojiGroup> emojiGroupsOf(const boost::json::value& reply) {
    QList<EmojiGroup> out;
    if (!reply.is_object()) return out;
    const auto* groups = reply.as_object().if_contains("groups");
    if (!groups || !groups->is_array()) return out;
    QSet<QString> taken;
    for (const auto& element : groups->as_array()) {
        if (!element.is_object()) continue;
        const auto& g = element.as_object();
        const auto* iconId = g.if_contains("icon_id");
        const auto* kind = g.if_contains("kind");
        if (!iconId || !iconId->is_string() || !kind || !kind->is_string()) continue;
        const QString id = json::toQString(iconId->as_string());
        const QString kindText = json::toQString(kind->as_string());
        if (!isIconId(id) || (kindText != u"normal"_s && kindText != u"greeting"_s)) continue;
        // The id is claimed before the emoticons are checked, so a first group with no emoticons
        // still blocks later groups with the same id.
        if (taken.contains(id)) continue;
        taken.insert(id);
        QStringList emoticons;
        if (const auto* list = g.if_contains("emoticons"); list && list->is_array()) {
            for (const auto& e : list->as_array())
                if (e.is_string() && !e.as_string().empty()) emoticons << json::toQString(e.as_string());
        }
        if (emoticons.isEmpty()) continue;
        EmojiGroup group;
        group.iconId = id;
        group.icon = iconOf(g);
        group.emoticons = emoticons;
        if (const auto* title = g.if_contains("title"); title && title->is_string())
            group.title = json::toQString(title->as_string());
        group.kind = kindText == u"greeting"_s ? EmojiGroupKind::greeting : EmojiGroupKind::normal;
        out << group;
    }
    return out;
}

}  // namespace emoji_groups
