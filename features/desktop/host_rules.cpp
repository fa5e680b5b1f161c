#include "features/desktop/host_rules.h"

using namespace Qt::StringLiterals;

namespace desktop_host {

desktop::UnreadBadge unreadBadgeOf(const QList<ChatSummary>& chats) {
    int sum = 0;
    bool unmutedCounted = false;
    for (const auto& chat : chats) {
        if (chat.forumId) continue;
        if (chat.unreadCount < 1 && !chat.markedUnread) continue;
        if (!chat.isMuted) unmutedCounted = true;
        sum += chat.unreadCount < 1 ? 1 : chat.unreadCount;
    }
    if (sum == 0) return {};
    return {sum, !unmutedCounted};
}

QString windowTitle(const desktop::UnreadBadge& badge, const std::optional<QString>& chatTitle) {
    QString base = kProductName;
    if (badge.count != 0) base += u" ("_s + QString::number(badge.count) + u')';
    if (chatTitle && !chatTitle->isEmpty()) return *chatTitle + u" \u2013 "_s + base;
    return base;
}

QString trayTooltip(const desktop::UnreadBadge& badge) {
    if (badge.count == 0) return kProductName;
    return kProductName + u" ("_s + QString::number(badge.count) + u')';
}

QStringList trayMenuKeys(bool shownAndFocused, bool notificationsOn) {
    return {shownAndFocused ? u"hide"_s : u"open"_s, notificationsOn ? u"notifications-off"_s : u"notifications-on"_s,
            u"quit"_s};
}

QString trayMenuLabel(const QString& key, bool russian) {
    struct Label {
        QString key, english, russian;
    };
    static const Label labels[] = {
        {u"hide"_s, u"Minimize to Tray"_s, u"Свернуть"_s},
        {u"open"_s, u"Open Nolm by Ravlen"_s, u"Открыть Nolm by Ravlen"_s},
        {u"notifications-off"_s, u"Disable notifications"_s, u"Отключить уведомления"_s},
        {u"notifications-on"_s, u"Enable notifications"_s, u"Включить уведомления"_s},
        {u"quit"_s, u"Quit Nolm by Ravlen"_s, u"Закрыть Nolm by Ravlen"_s},
    };
    for (const auto& l : labels)
        if (l.key == key) return russian ? l.russian : l.english;
    return key;
}

bool trayClickHides(const std::optional<QDateTime>& lostFocusAt, bool focused, const QDateTime& now, bool visible) {
    if (!visible) return false;
    if (focused) return true;
    return lostFocusAt && lostFocusAt->msecsTo(now) < 500;
}

}  // namespace desktop_host
