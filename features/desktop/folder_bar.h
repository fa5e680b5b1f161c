#pragma once

// The vertical folder bar at the left edge of the desktop chat list: the main-menu button,
// one button per folder tab (icon, short label, unread counter) and an "Edit" button. The
// chat list decides when it is shown and what each action does; the bar draws and reports.

#include "data/model/chat_folders.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace folder_bar {

inline constexpr double kWidth = 72;

// One folder tab as the chat list counts it: "all" for the tab of all chats.
struct Tab {
    QString id;
    QString title;
    int unread = 0;
    bool allMuted = false;
    bool operator==(const Tab&) const = default;
};

// The Material icon of a folder's button, filled when selected, outlined otherwise.
QString folderIcon(const std::optional<ChatFolder>& folder, bool selected);
QString labelOf(const Tab& tab, bool russian);
// The first folder of the document with the tab's id; none for "all".
std::optional<ChatFolder> folderOf(const ChatFolders& folders, const QString& tabId);

}  // namespace folder_bar

class FolderButton final : public QWidget {
public:
    struct Options {
        QString label;
        QString icon;
        int unread = 0;
        bool allMuted = false;
        bool selected = false;
        std::function<void()> onClick;
        std::function<void(QPoint screenPosition)> onSecondaryClick;
    };
    explicit FolderButton(Options options, QWidget* parent = nullptr);
    const Options& options() const { return options_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    Options options_;
    bool pressed_ = false;
};

class FolderBar final : public QWidget {
public:
    struct Options {
        QList<folder_bar::Tab> tabs;
        ChatFolders folders;
        QString selected;
        std::function<void(const QString& tabId)> select;
        std::function<void()> openMenu;
        std::function<void()> edit;
        std::function<void(const folder_bar::Tab& tab, QPoint screenPosition)> tabMenu;
    };
    explicit FolderBar(Options options, QWidget* parent = nullptr);
    void setOptions(Options options);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    void rebuild();

    Options options_;
    QWidget* menu_;
    QScrollArea* scroll_;
};
