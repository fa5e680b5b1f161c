#pragma once

// The bars over the desktop list: the desktop row (menu button, search field, lock button),
// the selection bar that replaces it while chats are chosen, and the snack bar at the foot
// of the list.

#include "features/chat_list/chat_selection.h"
#include "platform/providers/container.h"
#include "widgets/passcode_lock_button.h"

#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace list_header {
// A bare icon button of the list's bars, named by `key`.
QToolButton* iconButton(QWidget* parent, const QString& key, const QString& tooltip);
}  // namespace list_header

class DesktopListRow final : public QWidget {
    Q_OBJECT

public:
    // The lock button reads and locks the app lock of `container`.
    explicit DesktopListRow(prov::Container& container, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    void setFolderBarShown(bool shown);
    void setLockShown(bool shown);
    // While tabs are reordered the row holds only the menu and a Done button.
    void setReordering(bool on);
    QToolButton* doneButton() const { return done_; }
    QSize sizeHint() const override;

    std::function<void()> onMenu;
    std::function<void(const QString&)> onText;
    std::function<void()> onClose;  // Escape or the clear button
    std::function<void()> onDone;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void restyle();

    QToolButton* menu_;
    QLineEdit* field_;
    QToolButton* clear_;
    PasscodeLockButton* lock_;
    QToolButton* done_;
    bool folderBar_ = false;
    bool reordering_ = false;
    bool lockShown_ = false;
};

class SelectionBar final : public QWidget {
    Q_OBJECT

public:
    explicit SelectionBar(QWidget* parent = nullptr);

    void setChoice(int count, QList<chat_selection::Action> buttons, QList<chat_selection::Action> more, bool russian);
    QStringList buttonKeys() const;
    QList<chat_selection::Action> moreActions() const { return more_; }
    QSize sizeHint() const override;

    std::function<void()> onClose;
    std::function<void(chat_selection::Action)> onAction;

    static QString label(chat_selection::Action action, bool russian);
    static QString key(chat_selection::Action action);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void place();

    QToolButton* close_;
    QList<QToolButton*> buttons_;
    QToolButton* more_button_;
    QList<chat_selection::Action> more_;
    int count_ = 0;
    bool russian_ = false;
};

class ListNotice final : public QWidget {
    Q_OBJECT

public:
    explicit ListNotice(QWidget* parent = nullptr);

    // Replaces what is shown; `action` runs when its label is pressed.
    void show(const QString& text, const QString& key, int ms, const QString& actionLabel = {},
              std::function<void()> action = {});
    const QString& text() const { return text_; }
    const QString& actionLabel() const { return actionLabel_; }
    void press();  // the action, as a click on it
    void placeIn(const QRect& area);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString text_;
    QString actionLabel_;
    std::function<void()> action_;
    QTimer timer_;
};
