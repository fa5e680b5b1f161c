#pragma once

// The signed-in home on the desktop: the chat list and the open chat side by side, an
// optional third column, one column at a time when the window is narrow. It owns the column
// width rules, the draggable separators whose positions the settings keep, and the chat pane
// with its own page stack.

#include "features/desktop/chat_pane.h"
#include "features/desktop/column_rules.h"
#include "features/desktop/connecting_indicator.h"
#include "features/desktop/main_menu.h"
#include "platform/providers/container.h"

#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <optional>

// What the columns tell the views inside the chat pane.
struct DesktopColumnScope {
    bool oneColumn = true;
    double width = 0;
    bool thirdColumn = false;
    bool operator==(const DesktopColumnScope&) const = default;

    // The scope of the nearest chat pane above the view, or none.
    static std::optional<DesktopColumnScope> maybeOf(const QWidget* view);
    // Outside the columns a view behaves as in one column.
    static bool oneColumnOf(const QWidget* view);
};

// The pieces of the home that other features build; the composition root fills them in.
struct DesktopParts {
    struct ListContext {
        bool sideFolderBar = false;
        std::function<void()> openMainMenu;
        std::function<void()> editFolders;
    };
    // The chat list column. The home tells a later change of the side folder bar through
    // the list view's property "sideFolderBar" (a dynamic property change event).
    std::function<QWidget*(prov::Container&, const ListContext&, QWidget* parent)> chatList;
    // The conversation of a chat in the pane.
    std::function<QWidget*(prov::Container&, const OpenChat&, QWidget* parent)> conversation;
    // The third column (the emoji, sticker and GIF panel); none: never three columns.
    std::function<QWidget*(prov::Container&, QWidget* parent)> thirdColumn;
    // The chat the panel's compose target belongs to.
    std::function<std::optional<QString>()> composeTargetChat;
    // Told when the third column appears or goes (the window grows by it), with the home
    // and its columns width (app pixels) at that moment.
    std::function<void(QWidget* home, bool shown, double columnsWidth)> thirdColumnShown;
    // The folders editing screen, opened in the pane.
    PaneStack::PageBuilder folders;
    main_menu::Screens menu;
    DesktopConnecting::Links connecting;
};

namespace desktop_home {
// The stand-ins: a plain list of chat titles and a conversation with only its title bar.
extern const prov::Provider<DesktopParts> desktopPartsProvider;
QWidget* plainChatList(prov::Container& container, const DesktopParts::ListContext& context, QWidget* parent);
QWidget* pendingConversation(prov::Container& container, const OpenChat& chat, QWidget* parent);
}  // namespace desktop_home

// The pane's empty page: the chat background with "Select a chat to start messaging".
class NoChat final : public QWidget {
public:
    explicit NoChat(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    QWidget* wallpaper_;
    QWidget* pill_;
};

// A column separator: a 1 px line in a 6 px grab area reporting drags in the home's coordinates.
class Separator final : public QWidget {
public:
    Separator(std::function<void(double x)> moved, std::function<void()> ended, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    std::function<void(double)> moved_;
    std::function<void()> ended_;
    bool dragging_ = false;
};

// The chat pane: NoChat at the bottom of its own page stack, the open chat or a section above.
class ChatColumn final : public QWidget, public PaneStack {
    Q_OBJECT

public:
    ChatColumn(prov::Container& container, DesktopParts parts, QWidget* parent);
    ~ChatColumn() override;

    const DesktopColumnScope& scope() const { return scope_; }
    void setScope(const DesktopColumnScope& scope);
    void showSection(const PageBuilder& build) override;
    bool pop() override;
    // The page above NoChat, or none.
    QWidget* page() const { return page_; }
    std::optional<QString> pageChatId() const { return pageChat_; }

Q_SIGNALS:
    void scopeChanged();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void openChanged(const std::optional<OpenChat>& open);
    void setPage(QWidget* page, std::optional<QString> chatId);

    prov::Container& container_;
    DesktopParts parts_;
    DesktopColumnScope scope_;
    NoChat* noChat_;
    QPointer<QWidget> page_;
    std::optional<QString> pageChat_;
    bool replacing_ = false;
    prov::Listening paneListening_;
};

class DesktopHome final : public QWidget {
    Q_OBJECT

public:
    explicit DesktopHome(prov::Container& container, QWidget* parent = nullptr);
    ~DesktopHome() override;

    const columns::Layout& columnsLayout() const { return layout_; }
    QWidget* listView() const { return list_; }
    ChatColumn* chatColumn() const { return chat_; }
    QWidget* thirdColumn() const { return third_; }
    DesktopConnecting* connectingIndicator() const { return connecting_; }
    void relayout();
    // The list separator dragged to x (in this view's app pixels), then let go.
    void dragList(double x);
    void dragThird(double x);
    void endDrag();

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    bool event(QEvent* e) override;

private:
    prov::Container& container_;
    DesktopParts parts_;
    columns::Layout layout_;
    QWidget* list_ = nullptr;
    ChatColumn* chat_ = nullptr;
    QWidget* third_ = nullptr;
    Separator* listSeparator_ = nullptr;
    Separator* thirdSeparator_ = nullptr;
    DesktopConnecting* connecting_ = nullptr;
    std::optional<double> draggedRatio_, draggedThird_;
    std::vector<prov::Listening> listening_;
    bool thirdShown_ = false;
};
