/*
 * Implements the widget-free rules of the folder screens over a ChatFolders document and a chat
 * list. The lookups recommended, mainListSummary, orderableSections, pickerChats and
 * folderHoldsAll read their inputs and return values to show. addPreset and sectionsOrder return
 * FolderChange functions that capture their argument and are applied to the document stored when
 * the change is written.
 */
#include "features/folders/folder_rules.h"

#include "features/folders/folder_text.h"

using namespace Qt::StringLiterals;

namespace folder_rules {
namespace {

// The recommendations stop here: a user with this many folders has made their own.
constexpr int recommendUpTo = 10;

// Each network preset needs chats of its network, the ravlen preset needs chats of any network,
// and the agent preset needs agentAvailable. Every other preset is always offered.
bool offered(FolderPreset preset, bool agentAvailable, const Networks& n) {
    switch (preset) {
    case FolderPreset::telegram: return n.telegram;
    case FolderPreset::whatsapp: return n.whatsapp;
    case FolderPreset::instagram: return n.instagram;
    case FolderPreset::ravlen: return n.any();
    case FolderPreset::agent: return agentAvailable;
    default: return true;
    }
}

}  // namespace

QList<FolderPreset> recommended(const ChatFolders& folders, bool agentAvailable, const Networks& networks) {
    QList<FolderPreset> presets;
    // From 10 folders on, nothing is offered.
    if (folders.folders.size() >= recommendUpTo) return presets;
    for (auto preset : folder_text::allPresets()) {
        // A preset already added is found by its fixed id and skipped.
        if (folders.folder(chat_folders::presetId(preset))) continue;
        if (offered(preset, agentAvailable, networks)) presets << preset;
    }
    return presets;
}

FolderChange addPreset(FolderPreset preset) {
    return [preset](const ChatFolders& folders) {
        // Checked again on the document of the moment, so applying the change twice adds only one
        // folder.
        if (folders.folder(chat_folders::presetId(preset))) return folders;
        return folders.withFolder(chat_folders::presetFolder(preset));
    };
}

QString mainListSummary(const AppLocalizations& l, const ChatFolders& f, const Networks& n) {
    // A network counts as shown only when the user has its chats and the document shows it on the
    // main list.
    const bool whatsapp = n.whatsapp && f.showWhatsAppOnMain;
    const bool instagram = n.instagram && f.showInstagramOnMain;
    // The full label needs showTelegramOnMain, plus each other network the user has chats of being
    // shown; a network without chats does not block it.
    if (f.showTelegramOnMain && (!n.whatsapp || whatsapp) && (!n.instagram || instagram))
        return l.isRussian() ? u"Все чаты"_s : u"All Chats"_s;
    // Otherwise the list starts with the ravlen kind's name, which is always present, followed by
    // each shown network.
    QStringList parts{folder_text::chatTypeName(l, FolderChatType::ravlen)};
    if (f.showTelegramOnMain) parts << folder_text::chatTypeName(l, FolderChatType::telegram);
    if (whatsapp) parts << folder_text::chatTypeName(l, FolderChatType::whatsapp);
    if (instagram) parts << folder_text::chatTypeName(l, FolderChatType::instagram);
    return parts.join(u", "_s);
}

QStringList moved(QStringList ids, int from, int to) {
    // An out-of-range from returns the list unchanged.
    if (from < 0 || from >= ids.size()) return ids;
    const QString id = ids.takeAt(from);
    // to counts positions in the shortened list and is clamped; for example, moving index 0 of [a,
    // b, c] to 5 gives [b, c, a].
    ids.insert(std::clamp(to, 0, int(ids.size())), id);
    return ids;
}

QStringList folderIds(const ChatFolders& folders) {
    QStringList ids;
    for (const auto& folder : folders.folders) ids << folder.id;
    return ids;
}

QList<MainSection> orderableSections(const QList<ChatSummary>& chats, const ChatFolders& folders) {
    QList<MainSection> shown;
    // Sections come from the main tab as the document shows it; empty sections are left out, so
    // they cannot be ordered.
    for (const auto& section : chat_folders::mainSections(chat_folders::mainTab(chats, folders), folders))
        if (!section.chats.isEmpty()) shown << section;
    return shown;
}

FolderChange sectionsOrder(const QStringList& ids) {
    return [ids](const ChatFolders& folders) { return folders.withMainSectionsOrder(ids); };
}

QList<ChatSummary> pickerChats(const QList<ChatSummary>& chats, const ChatFolders& folders, const QString& search,
                               const ChatTitle& titleOf) {
    // Every network flag is forced on, so the picker also offers chats that the main list hides.
    const ChatFolders everyNetwork =
        folders.copyWith({.showTelegramOnMain = true, .showWhatsAppOnMain = true, .showInstagramOnMain = true});
    QList<ChatSummary> offered = chat_folders::mainTab(chats, everyNetwork).all();
    offered += chat_folders::archiveTab(chats, true).all();
    // Matching is a lowercased substring test on the title that titleOf returns; a blank search
    // returns every offered chat.
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty()) return offered;
    QList<ChatSummary> found;
    for (const auto& chat : offered)
        if (titleOf(chat).toLower().contains(needle)) found << chat;
    return found;
}

bool folderHoldsAll(const ChatFolder& folder, const QList<ChatSummary>& chats) {
    // No chosen chats gives false, so an empty selection never shows as held.
    if (chats.isEmpty()) return false;
    for (const auto& chat : chats)
        if (!chat_folders::folderIncludes(folder, chat)) return false;
    return true;
}

}  // namespace folder_rules
