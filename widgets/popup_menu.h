#pragma once

// The popup menu of the whole app, drawn inside the window in the theme's menu look: a
// rounded card of 48-pixel rows, each an icon of the icon font, a gap and the label; danger
// rows take the danger colour. It stands over everything on a transparent barrier; a click
// outside it, Escape or a choice closes it. Entries are QActions, as in a toolkit menu:
// their object name is their key, their enabled flag and triggered signal work as usual.

#include <QAction>
#include <QPointer>
#include <QWidget>

#include <functional>

class QEventLoop;

namespace popup_menu {

inline constexpr double kRowHeight = 48;
inline constexpr double kSideInset = 18;
inline constexpr double kIconGap = 16;
inline constexpr double kLeastWidth = 196;

struct ItemOptions {
    QString key;  // object name, for automation
    bool danger = false;
};

// The icon (a name of the icon font) and the danger flag an action is drawn with.
void setIcon(QAction* action, const QString& icon);
void setDanger(QAction* action, bool danger = true);

// Whether `view` lies in an open menu or dialog: the views under it then take no keys.
bool insideModalLayer(const QWidget* view);

// The text fields' own menus (undo, cut, copy, paste ...) shown as the app's menu, for
// every line and text field of the application while `owner` lives.
void installTextMenus(QObject* owner);

}  // namespace popup_menu

class QMenu;
class PopupMenu;

namespace popup_menu {

// The app's menu with the entries of a toolkit menu, which it takes over and deletes.
PopupMenu* fromToolkitMenu(QMenu* menu, QWidget* context);

}  // namespace popup_menu

class PopupMenu final : public QWidget {
    Q_OBJECT

public:
    // Stands on the ground of `context` (see ThemeScope::ground).
    explicit PopupMenu(QWidget* context);
    ~PopupMenu() override;

    using QWidget::addAction;
    QAction* addItem(const QString& icon, const QString& label, std::function<void()> chosen = {},
                     popup_menu::ItemOptions options = {});
    QAction* addSeparator();
    bool isEmpty() const { return actions().isEmpty(); }

    // Opens with its top-left corner at the global point, moved to fit the ground.
    void popup(const QPoint& global);
    // Opens and waits; the chosen action, or none when dismissed.
    QAction* exec(const QPoint& global);
    // Closes without a choice.
    void dismiss();

    // The card in the menu's coordinates, and the row of an action (for tests and anchors).
    QRect card() const { return card_; }
    QRect rowOf(const QAction* action) const;
    // Chooses as a click on the action's row does.
    void choose(QAction* action);

Q_SIGNALS:
    void aboutToShow();
    void aboutToHide();
    void triggered(QAction* action);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void leaveEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QString labelOf(const QAction* action);
    QList<QAction*> rows() const;
    QAction* actionAt(QPoint at) const;
    void place(QPoint at);
    void step(int delta);
    int separatorHeight() const;

    QPointer<QWidget> context_;
    QPointer<QWidget> ground_;
    QPointer<QWidget> focusBefore_;
    QRect card_;
    QPointer<QAction> hover_;
    QPointer<QAction> chosen_;
    QEventLoop* loop_ = nullptr;
    bool pressedInside_ = false;
};
