/*
 * Holds the edit page's working copy of one folder and turns it into folder changes. The
 * constructor copies the opened folder's kinds and chats, or starts a new folder with archived
 * chats left out. The page then edits the public fields directly and through applyPick, typeName
 * and fillName. changed compares the copies against the opened folder, ignoring order. saveChange
 * and deleteChange capture the fields by value into functions that run later on whatever folders
 * document is stored then.
 */
#include "features/folders/folder_edit_state.h"

#include "features/folders/folder_text.h"

using namespace Qt::StringLiterals;

namespace {

// Rows shown before a "show more" row, and the list length from which it appears.
constexpr int foldedRows = 5;
constexpr int foldFrom = 8;

// Same length and every element of the second in the first: the order does not count.
template <typename A, typename B>
bool sameItems(const A& a, const B& b) {
    if (a.size() != b.size()) return false;
    // Equal sizes plus every element of b found in a; for example, [x, y] against [y, x] counts as
    // the same.
    for (const auto& x : b)
        if (std::find(a.begin(), a.end(), x) == a.end()) return false;
    return true;
}

// Keeps the order of ids and drops each one that also appears in gone.
QStringList without(const QStringList& ids, const QStringList& gone) {
    QStringList kept;
    for (const auto& id : ids)
        if (!gone.contains(id)) kept << id;
    return kept;
}

}  // namespace

FolderEditState::FolderEditState(std::optional<ChatFolder> folder, QStringList addChats) : folder_(std::move(folder)) {
    if (folder_) {
        include = folder_->include;
        exclude = folder_->exclude;
        chats = folder_->chats;
        excluded = folder_->excludedChats;
    } else {
        // A new folder starts with nothing included and only archived chats left out.
        exclude = {FolderExclusion::archived};
    }
    // The selection's chats are appended after the folder's own included chats, and no chat limit
    // is applied here.
    chats += addChats;
}

void FolderEditState::typeName(const QString& text) {
    // Cut to the name length limit before it is stored; typed_ then keeps fillName from
    // overwriting the field.
    name_ = text.left(folder_text::maxNameLength);
    typed_ = true;
}

void FolderEditState::showInitialName(const QString& shown) {
    // Only the first non-empty shown name is kept, so the baseline that changed() and storedName()
    // compare against never moves afterwards.
    if (!initialName_.isEmpty()) return;
    initialName_ = shown;
    name_ = shown;
}

bool FolderEditState::valid() const {
    // Counted on the trimmed text, so a name of only spaces is invalid.
    const auto n = nameValue().size();
    return n >= 1 && n <= folder_text::maxNameLength;
}

bool FolderEditState::changed() const {
    // A new folder counts as changed once it has a name, an included kind or any chat; the default
    // archived exclusion alone does not count.
    if (creating()) return !nameValue().isEmpty() || !include.empty() || !chats.isEmpty() || !excluded.isEmpty();
    // For an opened folder the name is compared with the name first shown, and each list with the
    // opened folder's list, ignoring order.
    return nameValue() != initialName_ || !sameItems(include, folder_->include) ||
           !sameItems(exclude, folder_->exclude) || !sameItems(chats, folder_->chats) ||
           !sameItems(excluded, folder_->excludedChats);
}

bool FolderEditState::applyPick(FolderSide side, const FolderPick& pick) {
    // Each side has its own chat cap from ChatFolder.
    const int limit = side == FolderSide::include ? ChatFolder::maxChats : ChatFolder::maxExcludedChats;
    // Keeps the first `limit` picked ids, in pick order.
    const QStringList ids = pick.chats.mid(0, limit);
    if (side == FolderSide::include) {
        include.clear();
        // Kinds are rebuilt from the picked keys by checking every chat type's key, so a key that
        // matches no type is dropped.
        for (auto type : folder_text::allChatTypes())
            if (pick.kinds.contains(chat_folders::key(type))) include.insert(type);
        chats = ids;
        // A chat sits on one side only: the side just picked wins, and those ids leave the other
        // side.
        excluded = without(excluded, chats);
    } else {
        exclude.clear();
        for (auto exclusion : folder_text::allExclusions())
            if (pick.kinds.contains(chat_folders::key(exclusion))) exclude.insert(exclusion);
        excluded = ids;
        chats = without(chats, excluded);
    }
    // Reports whether nothing was cut; for example, with a cap of 200, picking 205 keeps 200 and
    // returns false.
    return pick.chats.size() <= limit;
}

void FolderEditState::fillName(const AppLocalizations& l) {
    // Runs only for a new folder whose name the user has not typed; an empty automatic name clears
    // the field.
    if (!creating() || typed_) return;
    name_ = folder_text::autoFolderName(l, include, exclude);
}

QSet<QString> FolderEditState::kindKeys(FolderSide side) const {
    QSet<QString> keys;
    if (side == FolderSide::include)
        for (auto type : include) keys.insert(chat_folders::key(type));
    else
        for (auto exclusion : exclude) keys.insert(chat_folders::key(exclusion));
    return keys;
}

FolderEditState::ChatRows FolderEditState::chatRows(FolderSide side, const QSet<QString>& known) const {
    const QStringList& ids = side == FolderSide::include ? chats : excluded;
    const bool expanded = side == FolderSide::include ? includeExpanded : excludeExpanded;
    // Expanded, or fewer than 8 ids, shows every id; otherwise only the first 5. For example, 12
    // folded ids give taken 5 and more 7.
    const int taken = expanded || ids.size() < foldFrom ? int(ids.size()) : foldedRows;
    ChatRows rows;
    for (int i = 0; i < taken; ++i)
        if (known.contains(ids[i])) rows.ids << ids[i];
    rows.more = int(ids.size()) - taken;
    return rows;
}

QString FolderEditState::storedName() const {
    // A folder stored without a name shows a generated one; while the field still shows that name,
    // saving keeps the stored name empty.
    if (folder_ && folder_->name.isEmpty() && nameValue() == initialName_) return {};
    return nameValue();
}

FolderChange FolderEditState::saveChange(const QString& newId, std::shared_ptr<bool> refused) const {
    const QString name = storedName();
    if (creating()) {
        return
            [=, include = include, exclude = exclude, chats = chats, excluded = excluded](const ChatFolders& folders) {
                *refused = !folders.canAddFolder();
                // When refused, the document passes through unchanged and the shared flag tells
                // the caller afterwards.
                if (*refused) return folders;
                ChatFolder folder;
                // The id was drawn against the shown document; the stored one may hold it by now.
                folder.id = folders.folder(newId) ? folders.newFolderId() : newId;
                folder.name = name;
                folder.include = include;
                folder.exclude = exclude;
                folder.chats = chats;
                folder.excludedChats = excluded;
                return folders.withFolder(folder);
            };
    }
    // Captures the opened folder and the page's lists by value, so the change still works after
    // the page is gone.
    return [=, opened = *folder_, include = include, exclude = exclude, chats = chats,
            excluded = excluded](const ChatFolders& folders) {
        // Deleted elsewhere meanwhile: saving adds it again, within the same limit.
        *refused = !folders.folder(opened.id) && !folders.canAddFolder();
        if (*refused) return folders;
        // Starts from the folder as stored now, falling back to the opened copy if it was deleted,
        // so fields the page does not edit keep their newest values.
        const ChatFolder current = folders.folder(opened.id).value_or(opened);
        // Pinned ids that are no longer among the included chats are dropped; the rest keep their
        // stored order.
        QStringList pinned;
        for (const auto& id : current.pinned)
            if (chats.contains(id)) pinned << id;
        return folders.withFolder(current.copyWith({.name = name,
                                                    .include = include,
                                                    .exclude = exclude,
                                                    .chats = chats,
                                                    .excludedChats = excluded,
                                                    .pinned = pinned}));
    };
}

FolderChange FolderEditState::deleteChange() const {
    const QString id = folder_ ? folder_->id : QString();
    // The id is fixed when the change is made, and it is removed from whatever document the change
    // is applied to.
    return [id](const ChatFolders& folders) { return folders.without(id); };
}

void FolderPickState::toggleKind(const QString& key) {
    // Removes the key if it is present; otherwise adds it.
    if (!kinds_.remove(key)) kinds_.insert(key);
}

void FolderPickState::toggleChat(const QString& id) {
    // Removing first keeps one entry per id; a new id is appended, so the list stays in pick
    // order.
    if (!chats_.removeOne(id)) chats_.append(id);
}
