#pragma once

// The words and icons of the folder model: a folder's shown name and one-line summary,
// the description of a ready-made folder, the names of chat types and exclusions, the
// automatic name of a new folder, a folder's icon and the look of every kind as a kind
// avatar. Pure functions; the texts follow the table's language.

#include "data/model/chat_folders.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <set>

// The icon (a Material icon name) and gradient number of a chat type or exclusion.
struct KindLook {
    QString icon;
    int colour = 0;

    bool operator==(const KindLook&) const = default;
};

namespace folder_text {

inline constexpr int maxNameLength = 12;  // UTF-16 units, as the name field allows

QString folderName(const AppLocalizations& l, const ChatFolder& folder);
QString folderSummary(const AppLocalizations& l, const ChatFolder& folder);
QString presetInfo(const AppLocalizations& l, FolderPreset preset);
QString chatTypeName(const AppLocalizations& l, FolderChatType type);
QString exclusionName(const AppLocalizations& l, FolderExclusion exclusion);
// Possibly empty: the new folder then waits for the user's own name.
QString autoFolderName(const AppLocalizations& l, const std::set<FolderChatType>& types,
                       const std::set<FolderExclusion>& exclusions);
QString folderIcon(const ChatFolder& folder);

KindLook kindLook(FolderChatType type);
KindLook kindLook(FolderExclusion exclusion);

// Every value in its fixed order, for lists of kinds.
const QList<FolderChatType>& allChatTypes();
const QList<FolderExclusion>& allExclusions();
const QList<FolderPreset>& allPresets();

}  // namespace folder_text
