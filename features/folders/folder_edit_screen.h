#pragma once

// The folder edit page: a new folder or an existing one, its name, the kinds and chats it
// takes in and leaves out, and its deletion. Nothing is written before Done (or Create /
// Apply when leaving); then the whole folder goes in one folder change.

#include "features/folders/folder_chats_screen.h"
#include "features/folders/folder_edit_state.h"
#include "platform/providers/container.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class GroupedScaffold;
class QLineEdit;
class QVBoxLayout;


class FolderEditScreen final : public QWidget {
public:
    // No folder id: a new folder. `onDone` closes the page (after a save, a delete, a
    // discard, or a back with nothing changed).
    FolderEditScreen(prov::Container& container, std::optional<QString> folderId, std::function<void()> onDone,
                     QWidget* parent = nullptr, QStringList addChats = {});

    const FolderEditState& state() const { return state_; }
    QLineEdit* nameField() const { return name_; }
    FolderChatsScreen* picker() const { return picker_; }

    // The back action: closes when nothing changed, else asks whether to apply.
    void back();
    void done();
    // True when the folder was written.
    QCoro::Task<bool> save();
    void pick(FolderSide side);
    void removeKindOrChat(FolderSide side, QString name, std::function<void()> removal);
    void deleteFolder();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    QList<QWidget*> sideRows(FolderSide side);
    QString text(const QString& en, const QString& ru) const;
    void close();

    prov::Container& container_;
    std::function<void()> onDone_;
    FolderEditState state_;
    GroupedScaffold* page_ = nullptr;
    QWidget* saveButton_ = nullptr;
    QLineEdit* name_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QList<QPointer<QWidget>> built_;
    QPointer<FolderChatsScreen> picker_;
    prov::Listening chats_;
};
