#pragma once

// The page that picks, for one side of a folder, the kinds of chats and the single chats:
// its own copy of the choice, handed back whole on Done; back hands back nothing.

#include "features/folders/folder_edit_state.h"
#include "platform/providers/container.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class GroupedScaffold;
class SearchPill;
class QVBoxLayout;

class FolderChatsScreen final : public QWidget {
public:
    FolderChatsScreen(prov::Container& container, FolderSide side, QSet<QString> kinds, QStringList chats,
                      std::function<void(std::optional<FolderPick>)> onClose, QWidget* parent = nullptr);

    const FolderPickState& state() const { return state_; }
    void setSearch(const QString& text);
    void toggleKind(const QString& key);
    void toggleChat(const QString& id);
    void done();
    void back();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    QString text(const QString& en, const QString& ru) const;

    prov::Container& container_;
    FolderSide side_;
    FolderPickState state_;
    QString search_;
    std::function<void(std::optional<FolderPick>)> onClose_;
    GroupedScaffold* page_ = nullptr;
    SearchPill* searchPill_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QList<QPointer<QWidget>> built_;
    prov::Listening chats_;
};
