#pragma once

// The desktop main menu (a panel sliding in from the left over a dimmed window) and the
// desktop box: a screen that is a full page on a phone, shown as a 400 × 560 dialog over
// the same dimmed barrier. A click on the barrier closes either without an answer.

#include "features/desktop/chat_pane.h"
#include "platform/providers/container.h"

#include <QPointer>
#include <QVariantAnimation>

#include <functional>
#include <optional>

namespace main_menu {

inline const QColor kBarrier = QColor(0, 0, 0, 127);
inline constexpr double kPanelWidth = 274;

// The screens the menu opens that other parts of the app build; an entry whose screen is
// not given is shown disabled.
struct Screens {
    PaneStack::PageBuilder profile;   // as a section in the pane
    PaneStack::PageBuilder settings;  // as a section in the pane
    PaneStack::PageBuilder newGroup;  // in a desktop box
    PaneStack::PageBuilder contacts;  // in a desktop box
    // For the Telegram account of the chat list's Telegram tab (none: the primary account).
    std::function<QWidget*(const std::optional<QString>& account, QWidget* parent)> telegramNewGroup;
    std::function<QWidget*(const std::optional<QString>& account, QWidget* parent)> telegramNewChannel;
};

struct Entry {
    QString key;
    QString label;
    QString icon;
    bool enabled = true;
};
// The entries in their order: six, or eight with a Telegram tab.
QList<Entry> entriesFor(bool russian, bool telegramTab, const Screens& screens);
QString versionLine(bool russian);

}  // namespace main_menu

// The dimmed barrier over the whole window, the ground of the menu and of desktop boxes.
class DesktopBackdrop : public RootOverlay {
    Q_OBJECT

public:
    explicit DesktopBackdrop(QWidget* window);
    // Plays the closing motion, then goes.
    virtual void close() { dismiss(); }

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void place() {}
    virtual double barrierOpacity() const { return 1; }
};

class MainMenu final : public DesktopBackdrop {
    Q_OBJECT

public:
    MainMenu(prov::Container& container, main_menu::Screens screens, QWidget* window);

    void close() override;
    double progress() const;  // 0 hidden .. 1 in place
    QWidget* panel() const { return panel_; }
    // Runs an entry's action, as a click on its row does.
    void choose(const QString& key);

protected:
    void place() override;
    double barrierOpacity() const override { return progress(); }

private:
    void openSaved();

    prov::Container& container_;
    main_menu::Screens screens_;
    QWidget* panel_;
    QVariantAnimation motion_;
    bool closing_ = false;
};

class DesktopBox final : public DesktopBackdrop {
    Q_OBJECT

public:
    DesktopBox(QWidget* screen, QWidget* window);
    QWidget* screen() const { return screen_; }

protected:
    void place() override;

private:
    QWidget* frame_;
    QWidget* screen_;
};

namespace main_menu {

MainMenu* showMainMenu(QWidget* context, prov::Container& container, Screens screens);
DesktopBox* showDesktopBox(QWidget* context, QWidget* screen);
// A short notice at the bottom of the window (the error of a menu action).
void showNotice(QWidget* context, const QString& text);

}  // namespace main_menu
