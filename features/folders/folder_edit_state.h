#pragma once

// The state of the folder edit page, free of widgets: its own copies of the folder's
// kinds and chats, the name field's rules, what counts as a change, and the one change
// of the folders document that a save writes.

#include "data/model/chat_folders.h"
#include "features/folders/folder_rules.h"
#include "l10n/app_localizations.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <set>

enum class FolderSide { include, exclude };

class FolderEditState {
public:
    // No folder: a new one. `addChats` join the included chats (the chosen chats of a selection).
    explicit FolderEditState(std::optional<ChatFolder> folder, QStringList addChats = {});

    bool creating() const { return !folder_; }
    const std::optional<ChatFolder>& opened() const { return folder_; }

    std::set<FolderChatType> include;
    std::set<FolderExclusion> exclude;
    QStringList chats;
    QStringList excluded;
    bool includeExpanded = false;
    bool excludeExpanded = false;
    bool saving = false;

    // The field's text as the page shows it.
    const QString& name() const { return name_; }
    // By the user: stops the automatic name for the rest of the page's life.
    void typeName(const QString& text);
    // Once, when the page first knows the folder's shown name.
    void showInitialName(const QString& shown);
    const QString& initialName() const { return initialName_; }
    bool typed() const { return typed_; }

    QString nameValue() const { return name_.trimmed(); }
    bool valid() const;
    bool changed() const;

    // Applies the picker's answer for one side; false when more than 200 chats were
    // picked there and only the first 200 were kept.
    bool applyPick(FolderSide side, const FolderPick& pick);
    void fillName(const AppLocalizations& l);
    QSet<QString> kindKeys(FolderSide side) const;

    // The ids that get a row, and how many more a "show more" row offers.
    struct ChatRows {
        QStringList ids;  // those with a known chat
        int more = 0;
    };
    ChatRows chatRows(FolderSide side, const QSet<QString>& known) const;

    // The name the folder keeps: empty for a preset folder still under its preset's name.
    QString storedName() const;

    // The save's change. Creating: a new folder with `newId` (drawn again when taken by
    // then), left out when the document holds 30 folders by then, which `refused` then
    // tells. Editing: the folder of the moment with the page's fields.
    FolderChange saveChange(const QString& newId, std::shared_ptr<bool> refused) const;
    FolderChange deleteChange() const;

private:
    std::optional<ChatFolder> folder_;
    QString name_;
    QString initialName_;
    bool typed_ = false;
};

// The picker's own copy of one side's choice.
class FolderPickState {
public:
    FolderPickState(QSet<QString> kinds, QStringList chats) : kinds_(std::move(kinds)), chats_(std::move(chats)) {}

    void toggleKind(const QString& key);
    void toggleChat(const QString& id);
    FolderPick pick() const { return {kinds_, chats_}; }
    bool kindPicked(const QString& key) const { return kinds_.contains(key); }
    bool chatPicked(const QString& id) const { return chats_.contains(id); }

private:
    QSet<QString> kinds_;
    QStringList chats_;
};
