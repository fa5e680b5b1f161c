#pragma once

// The rules of the folder screens, free of widgets: what the folders page offers, the
// summary of the main list, moving a row, the sections of the main list that can be
// ordered, the folder's chats picker and the add-to-folder sheet's marks. Every change of
// the folders document is a function from the document of the moment to the next one, so
// that it applies again to the newest stored document when it is written.

#include "data/model/chat_folders.h"
#include "data/model/folder_tabs.h"
#include "data/model/models.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

using FolderChange = std::function<ChatFolders(const ChatFolders&)>;

// The result of the chats picker: the picked kind keys and chat ids in pick order.
struct FolderPick {
    QSet<QString> kinds;
    QStringList chats;

    bool operator==(const FolderPick&) const = default;
};

// The add-to-folder sheet's answer: a folder, or none for a new folder.
struct FolderChoice {
    std::optional<ChatFolder> folder;
};

namespace folder_rules {

// Which networks the user has chats of.
struct Networks {
    bool telegram = false;
    bool whatsapp = false;
    bool instagram = false;

    bool any() const { return telegram || whatsapp || instagram; }
};

// The ready-made folders to offer, in their order; none from 10 folders on.
QList<FolderPreset> recommended(const ChatFolders& folders, bool agentAvailable, const Networks& networks);
// Adds the preset's folder unless one with its id exists by then (or there is no room).
FolderChange addPreset(FolderPreset preset);
// The subtitle of the "All Chats" row: which networks the main list shows.
QString mainListSummary(const AppLocalizations& l, const ChatFolders& folders, const Networks& networks);
// The ids with the one at `from` taken out and put at `to` (counted without it).
QStringList moved(QStringList ids, int from, int to);
QStringList folderIds(const ChatFolders& folders);

// The main list's sections that hold chats, in the user's order.
QList<MainSection> orderableSections(const QList<ChatSummary>& chats, const ChatFolders& folders);
FolderChange sectionsOrder(const QStringList& ids);

// The chats the picker offers: the main list as if every network were shown, then the
// whole archive; with a search text only those whose title contains it, in any case.
using ChatTitle = std::function<QString(const ChatSummary&)>;
QList<ChatSummary> pickerChats(const QList<ChatSummary>& chats, const ChatFolders& folders, const QString& search,
                               const ChatTitle& titleOf);

// Whether every chosen chat is in the folder (false for none chosen).
bool folderHoldsAll(const ChatFolder& folder, const QList<ChatSummary>& chats);

}  // namespace folder_rules
