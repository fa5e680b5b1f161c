#pragma once

// The sheet that asks which folder the chosen chats go to: the user's folders, a check
// on those that already hold every chosen chat, and optionally a new folder. It only
// answers; the caller adds, removes or opens the new folder's page.

#include "data/model/chat_folders.h"
#include "data/model/models.h"
#include "features/folders/folder_rules.h"

#include <QDialog>
#include <QList>

#include <qcoro/qcorotask.h>

#include <optional>

class FolderSheet final : public QDialog {
public:
    FolderSheet(QWidget* context, bool canCreate, const QList<ChatSummary>& chats, const QList<ChatFolder>& folders);
    std::optional<FolderChoice> choice() const { return choice_; }

private:
    void choose(FolderChoice choice);

    std::optional<FolderChoice> choice_;
};

namespace add_to_folder_sheet {

// None when the sheet was dismissed.
QCoro::Task<std::optional<FolderChoice>> chooseFolder(QWidget* context, bool canCreate, QList<ChatSummary> chats,
                                                      QList<ChatFolder> folders);

}  // namespace add_to_folder_sheet
