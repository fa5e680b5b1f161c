#pragma once

// The folders settings page: the user's folders in tab order (drag to reorder, edit,
// delete, create), ready-made folders to add with one press, and the options of the
// main list. Nothing is kept here: every change is written at once as a folder change,
// and the page follows the folders it then shows.

#include "data/model/chat_folders.h"
#include "features/folders/folder_rules.h"
#include "platform/providers/container.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class GroupedScaffold;
class QVBoxLayout;

namespace folders_screen {

// Applies the change through the folder changes; a store failure is shown over `context`.
QCoro::Task<void> change(QWidget* context, prov::Container& container, FolderChange change);

}  // namespace folders_screen

class FoldersScreen final : public QWidget {
public:
    FoldersScreen(prov::Container& container, std::function<void()> onBack, QWidget* parent = nullptr);

    // Opens the edit page over this one, for the folder or a new folder.
    void edit(std::optional<ChatFolder> folder);
    void deleteFolder(ChatFolder folder);
    void openSectionsOrder();
    void drop(int from, int to);
    QWidget* openedPage() const { return page_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    QString text(const QString& en, const QString& ru) const;
    void change(FolderChange change);
    void openPage(QWidget* page);

    prov::Container& container_;
    GroupedScaffold* scaffold_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QList<QPointer<QWidget>> built_;
    QPointer<QWidget> page_;
    prov::Listening folders_, chats_;
};

// The order of the main list's network groups, stored at each drop.
class MainSectionsOrderScreen final : public QWidget {
public:
    MainSectionsOrderScreen(prov::Container& container, std::function<void()> onBack, QWidget* parent = nullptr);
    void drop(int from, int to);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();

    prov::Container& container_;
    GroupedScaffold* scaffold_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QList<QPointer<QWidget>> built_;
    QStringList shownIds_;
    prov::Listening folders_, chats_;
};
