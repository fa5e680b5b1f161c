/*
 * Turns folder model values into the strings and icons the folder screens show, picking the
 * English or the Russian text by the localizations' isRussian flag. Fixed lists give the order of
 * chat types, exclusions and presets that other code walks. The name, summary and icon helpers
 * read a folder's include and exclude sets. autoFolderName proposes a name for a new folder from
 * its kinds and exclusions.
 */
#include "features/folders/folder_text.h"

#include "data/model/folder_tabs.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace folder_text {
namespace {

QString choose(const AppLocalizations& l, const QString& en, const QString& ru) {
    return l.isRussian() ? ru : en;
}

// True when every wanted type is in the set; extra types do not matter.
bool holdsAll(const std::set<FolderChatType>& types, std::initializer_list<FolderChatType> wanted) {
    for (auto t : wanted)
        if (!types.contains(t)) return false;
    return true;
}

// The test for covering every chat by kind; it still holds when network kinds are included as
// well.
bool allBaseTypes(const std::set<FolderChatType>& types) {
    return holdsAll(
        types, {FolderChatType::contacts, FolderChatType::nonContacts, FolderChatType::groups, FolderChatType::bots});
}

// The same test, run over the four network kinds.
bool allNetworkTypes(const std::set<FolderChatType>& types) {
    return holdsAll(
        types, {FolderChatType::ravlen, FolderChatType::telegram, FolderChatType::whatsapp, FolderChatType::instagram});
}

}  // namespace

// folderSummary lists included kinds in this order, and applyPick walks it to match the picked
// keys.
const QList<FolderChatType>& allChatTypes() {
    static const QList<FolderChatType> all{
        FolderChatType::contacts, FolderChatType::nonContacts, FolderChatType::groups,   FolderChatType::bots,
        FolderChatType::ravlen,   FolderChatType::telegram,    FolderChatType::whatsapp, FolderChatType::instagram};
    return all;
}

const QList<FolderExclusion>& allExclusions() {
    static const QList<FolderExclusion> all{
        FolderExclusion::muted,    FolderExclusion::read,     FolderExclusion::archived, FolderExclusion::ravlen,
        FolderExclusion::telegram, FolderExclusion::whatsapp, FolderExclusion::instagram};
    return all;
}

// recommended offers presets in this order.
const QList<FolderPreset>& allPresets() {
    static const QList<FolderPreset> all{FolderPreset::telegram, FolderPreset::whatsapp, FolderPreset::instagram,
                                         FolderPreset::personal, FolderPreset::groups,   FolderPreset::unread,
                                         FolderPreset::ravlen,   FolderPreset::agent};
    return all;
}

QString folderName(const AppLocalizations& l, const ChatFolder& folder) {
    // A stored name wins. An empty name falls back to the preset's name, or to the generic
    // new-folder name when the folder has no preset.
    if (!folder.name.isEmpty()) return folder.name;
    const auto preset = folder.preset();
    if (!preset) return choose(l, u"New Folder"_s, u"Новая папка"_s);
    switch (*preset) {
    case FolderPreset::telegram: return u"Telegram"_s;
    case FolderPreset::whatsapp: return u"WhatsApp"_s;
    case FolderPreset::instagram: return u"Instagram"_s;
    case FolderPreset::personal: return choose(l, u"Personal"_s, u"Личные"_s);
    case FolderPreset::groups: return choose(l, u"Groups"_s, u"Группы"_s);
    case FolderPreset::unread: return choose(l, u"Unread"_s, u"Непрочитанные"_s);
    case FolderPreset::ravlen: return u"Nolm"_s;
    case FolderPreset::agent: return u"Agent Ravlen"_s;
    }
    // Reached only for a value outside the listed cases.
    return {};
}

QString chatTypeName(const AppLocalizations& l, FolderChatType type) {
    switch (type) {
    case FolderChatType::contacts: return choose(l, u"Contacts"_s, u"Контакты"_s);
    case FolderChatType::nonContacts: return choose(l, u"Non Contacts"_s, u"Не контакты"_s);
    case FolderChatType::groups: return choose(l, u"Groups"_s, u"Группы"_s);
    case FolderChatType::bots: return choose(l, u"Bots"_s, u"Боты"_s);
    case FolderChatType::ravlen: return choose(l, u"Nolm chats"_s, u"Чаты Nolm"_s);
    case FolderChatType::telegram: return choose(l, u"Telegram chats"_s, u"Чаты Telegram"_s);
    case FolderChatType::whatsapp: return choose(l, u"WhatsApp chats"_s, u"Чаты WhatsApp"_s);
    case FolderChatType::instagram: return choose(l, u"Instagram chats"_s, u"Чаты Instagram"_s);
    }
    return {};
}

QString exclusionName(const AppLocalizations& l, FolderExclusion exclusion) {
    switch (exclusion) {
    case FolderExclusion::muted: return choose(l, u"Muted"_s, u"Без уведомлений"_s);
    case FolderExclusion::read: return choose(l, u"Read"_s, u"Прочитанные"_s);
    case FolderExclusion::archived: return choose(l, u"Archived"_s, u"Архивированные"_s);
    // The network exclusions reuse the chat type names, so both sides of a folder read alike.
    case FolderExclusion::ravlen: return chatTypeName(l, FolderChatType::ravlen);
    case FolderExclusion::telegram: return chatTypeName(l, FolderChatType::telegram);
    case FolderExclusion::whatsapp: return chatTypeName(l, FolderChatType::whatsapp);
    case FolderExclusion::instagram: return chatTypeName(l, FolderChatType::instagram);
    }
    return {};
}

QString presetInfo(const AppLocalizations& l, FolderPreset preset) {
    switch (preset) {
    case FolderPreset::telegram: return choose(l, u"All chats from Telegram"_s, u"Все чаты из Telegram"_s);
    case FolderPreset::whatsapp: return choose(l, u"All chats from WhatsApp"_s, u"Все чаты из WhatsApp"_s);
    case FolderPreset::instagram: return choose(l, u"All chats from Instagram"_s, u"Все чаты из Instagram"_s);
    case FolderPreset::personal:
        return choose(l, u"Only messages from personal chats"_s, u"Только сообщения из личных чатов"_s);
    case FolderPreset::groups: return choose(l, u"Only messages from groups"_s, u"Только сообщения из групп"_s);
    case FolderPreset::unread: return choose(l, u"New messages from all chats"_s, u"Новые сообщения из всех чатов"_s);
    case FolderPreset::ravlen: return choose(l, u"Only Nolm chats"_s, u"Только чаты Nolm"_s);
    case FolderPreset::agent: return choose(l, u"Your agent's projects and chats"_s, u"Проекты и чаты вашего агента"_s);
    }
    return {};
}

QString folderSummary(const AppLocalizations& l, const ChatFolder& folder) {
    // The agent folder is described by its preset text, whatever its kinds.
    if (chat_folders::isAgentFolder(folder)) return presetInfo(l, FolderPreset::agent);
    QStringList parts;
    // All four base kinds, or all four network kinds, read as "All Chats" instead of a list.
    if (allBaseTypes(folder.include) || allNetworkTypes(folder.include)) {
        parts << choose(l, u"All Chats"_s, u"Все чаты"_s);
    } else {
        for (auto type : allChatTypes())
            if (folder.include.contains(type)) parts << chatTypeName(l, type);
    }
    // Included and excluded chat ids count once each as exceptions; for example, chats [a, b] and
    // excluded [b, c] give 3.
    QSet<QString> exceptions(folder.chats.cbegin(), folder.chats.cend());
    for (const auto& id : folder.excludedChats) exceptions.insert(id);
    if (!exceptions.isEmpty()) parts << l.folderExceptions(exceptions.size());
    // Nothing included and no exceptions gives the no-chats text.
    return parts.isEmpty() ? choose(l, u"No Chats"_s, u"Нет чатов"_s) : parts.join(u", "_s);
}

QString autoFolderName(const AppLocalizations& l, const std::set<FolderChatType>& types,
                       const std::set<FolderExclusion>& exclusions) {
    // With every base kind, the name follows the exclusions: read chats left out gives the unread
    // name, muted left out gives the not-muted name, and neither gives no name. Read is tested
    // first, so with both left out the unread name wins.
    if (allBaseTypes(types)) {
        if (exclusions.contains(FolderExclusion::read)) return choose(l, u"Unread"_s, u"Новые"_s);
        if (exclusions.contains(FolderExclusion::muted)) return choose(l, u"Not Muted"_s, u"Важные"_s);
        return {};
    }
    // Apart from that case, only a single included kind gets a name; network kinds use their bare
    // names.
    if (types.size() != 1) return {};
    QString name;
    switch (*types.begin()) {
    case FolderChatType::ravlen: name = u"Nolm"_s; break;
    case FolderChatType::telegram: name = u"Telegram"_s; break;
    case FolderChatType::whatsapp: name = u"WhatsApp"_s; break;
    case FolderChatType::instagram: name = u"Instagram"_s; break;
    default: name = chatTypeName(l, *types.begin()); break;
    }
    // A name longer than the limit is dropped, not cut.
    return name.size() <= maxNameLength ? name : QString();
}

QString folderIcon(const ChatFolder& folder) {
    const auto& types = folder.include;
    // Exactly contacts and non-contacts, with nothing else, gets the person icon.
    if (types.size() == 2 && types.contains(FolderChatType::contacts) && types.contains(FolderChatType::nonContacts))
        return u"person_outline"_s;
    // Every base kind with read chats left out gets the unread icon, even when network kinds are
    // included too.
    if (folder.exclude.contains(FolderExclusion::read) && allBaseTypes(types)) return u"mark_chat_unread"_s;
    // A single kind borrows that kind's icon.
    if (types.size() == 1) return kindLook(*types.begin()).icon;
    return u"folder_open"_s;
}

KindLook kindLook(FolderChatType type) {
    switch (type) {
    case FolderChatType::contacts: return {u"person_outline"_s, 5};
    case FolderChatType::nonContacts: return {u"person_off"_s, 3};
    case FolderChatType::groups: return {u"group"_s, 1};
    case FolderChatType::bots: return {u"smart_toy"_s, 6};
    case FolderChatType::ravlen: return {u"chat_bubble_outline"_s, 4};
    case FolderChatType::telegram: return {u"send"_s, 4};
    case FolderChatType::whatsapp: return {u"phone_in_talk"_s, 3};
    case FolderChatType::instagram: return {u"photo_camera"_s, 6};
    }
    return {};
}

// Network exclusions share the look of the matching included kind.
KindLook kindLook(FolderExclusion exclusion) {
    switch (exclusion) {
    case FolderExclusion::muted: return {u"notifications_off"_s, 0};
    case FolderExclusion::read: return {u"done_all"_s, 2};
    case FolderExclusion::archived: return {u"archive"_s, 6};
    case FolderExclusion::ravlen: return kindLook(FolderChatType::ravlen);
    case FolderExclusion::telegram: return kindLook(FolderChatType::telegram);
    case FolderExclusion::whatsapp: return kindLook(FolderChatType::whatsapp);
    case FolderExclusion::instagram: return kindLook(FolderChatType::instagram);
    }
    return {};
}

}  // namespace folder_text
