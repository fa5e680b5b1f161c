#pragma once

// The rules of the archive page, free of widgets: which chats it shows, when it closes
// itself, the entries of its more-menu and the help sheet's texts.

#include "features/chat_list/chat_list_pass.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace archive_rules {

// The archived chats of the tab the page was opened from (none: All, or a folder that is
// gone), the leaving rows removed and the pending pin order applied. `leaving` loses the
// ids no longer in the archive.
ShownChats shownChats(const std::shared_ptr<const QList<ChatSummary>>& chats, const std::optional<ChatFolder>& folder,
                      QSet<QString>& leaving, const std::optional<QStringList>& pinOrder);

// The page closes itself once, when it has shown chats and then has none.
struct Closing {
    bool hadChats = false;
    bool closing = false;
};
// One build: true when this build starts the closing.
bool closesNow(Closing& state, bool anyShown);

// Whether the hidden stories of the folder's Telegram account go above the chats.
bool showsTelegramStories(const std::optional<ChatFolder>& folder);

enum class ArchiveMore { settings, help };
struct MoreEntry {
    ArchiveMore entry;
    QString icon;
    QString key;
    QString text;
    bool operator==(const MoreEntry&) const = default;
};
QList<MoreEntry> moreEntries(bool russian);

// The help sheet's explanation of what new messages do to archived chats.
QString helpExplanation(bool russian, bool keepArchivedUnmuted);

}  // namespace archive_rules
