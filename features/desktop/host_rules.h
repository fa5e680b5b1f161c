#pragma once

// The rules of the desktop host, free of widgets: the unread count that the taskbar, the
// window title and the tray show, the title and tooltip texts, and the tray's menu and click.

#include "data/model/models.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace desktop {

// The unread messages shown on the taskbar, in the title and in the tray; muted when every
// chat that adds to the count is muted.
struct UnreadBadge {
    int count = 0;
    bool muted = false;
    bool operator==(const UnreadBadge&) const = default;
};

}  // namespace desktop

namespace desktop_host {

inline const QString kProductName = QStringLiteral("Nolm by Ravlen");

// Forum topics leave the count to their forum; a chat marked unread counts as one.
desktop::UnreadBadge unreadBadgeOf(const QList<ChatSummary>& chats);
QString windowTitle(const desktop::UnreadBadge& badge, const std::optional<QString>& chatTitle);
QString trayTooltip(const desktop::UnreadBadge& badge);
QStringList trayMenuKeys(bool shownAndFocused, bool notificationsOn);
QString trayMenuLabel(const QString& key, bool russian);
// A click that comes right after the window lost the focus to the tray itself still finds
// the window in front: within 500 ms of the loss it hides.
bool trayClickHides(const std::optional<QDateTime>& lostFocusAt, bool focused, const QDateTime& now, bool visible);

}  // namespace desktop_host
