#pragma once

// The pieces the folder pages share: the list row of a person, chat or chat kind, the
// kind avatar and the picked mark, a column of rows reordered by dragging a grip, the
// folder deletion question and the notice at the bottom of the window.

#include "data/model/chat_error.h"
#include "features/folders/folder_text.h"
#include "widgets/text_layout.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include <QToolButton>
class QVBoxLayout;

// A tool button whose size hint is its fixed size (rows and bars place by the hint).
class FixedToolButton final : public QToolButton {
public:
    using QToolButton::QToolButton;
    QSize sizeHint() const override { return minimumSize(); }
};

namespace folder_views {

QString choose(const QWidget* view, const QString& en, const QString& ru);

// A 46 circle in the kind's gradient with its icon.
QWidget* kindAvatar(const KindLook& look);
// The avatar with a 24 check circle on its bottom end corner carrying `key`.
QWidget* pickedOver(QWidget* avatar, const QString& key);

// A 40 app-bar button with a 24 icon and a tooltip.
QToolButton* barButton(QWidget* context, const QString& icon, const QString& tooltip, const QString& key,
                       std::function<void()> onTap);
// A scrolling body on the grouped background; rows go into `column`, the rows' context
// is `owner` (theme and language).
QWidget* scrollBody(QWidget* owner, QWidget** content, QVBoxLayout** column);
// Takes the rows built before out of the column (later, as a tap on one may still run).
void clearRows(QVBoxLayout* column, QList<QPointer<QWidget>>& built);
void addRows(QVBoxLayout* column, QList<QPointer<QWidget>>& built, const QList<QWidget*>& rows);
// The row of an action in the accent colour with its icon at the start.
QWidget* accentRow(QWidget* context, const QString& icon, const QString& title, const QString& key,
                   std::function<void()> onTap, bool danger = false);
QWidget* keyed(QWidget* view, const QString& key);

// "Delete Folder" in the destructive style; true when confirmed.
QCoro::Task<bool> confirmDelete(QWidget* context);

// A short text at the bottom of the window for four seconds (object name "folder-notice").
void showNotice(QWidget* context, const QString& text);
void showChatError(QWidget* context, const ChatException& error);

}  // namespace folder_views

// A list row: the leading view in a 46 box, the title, an optional trailing view; 15 at
// the start, 12 at the end, 11 between leading and title, at least 58 high.
class PersonRowFrame final : public QWidget {
public:
    struct Options {
        QWidget* leading = nullptr;  // taken over
        QString title;
        QWidget* trailing = nullptr;  // taken over
        std::function<void()> onTap;
        std::optional<QColor> titleColor;
    };
    explicit PersonRowFrame(Options options, QWidget* parent = nullptr);
    const QString& title() const { return options_.title; }
    void tap() {
        if (options_.onTap) options_.onTap();
    }
    // Swaps the leading view (the old one is deleted).
    void setLeading(QWidget* leading);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    Options options_;
    bool hover_ = false;
    TextBlock block_;
};

// Rows one under another; pressing a row's grip (or holding the row) and moving drags it,
// and the drop reports the old and the new index (counted without the moved row).
class ReorderColumn final : public QWidget {
public:
    ReorderColumn(QList<QWidget*> rows, std::function<void(int from, int to)> onDrop, QWidget* parent = nullptr);
    // The grip that starts a drag of the row at once.
    void addGrip(int row, QWidget* grip);
    const QList<QWidget*>& rows() const { return rows_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void place();
    int slotAt(double y) const;

    QList<QWidget*> rows_;
    std::function<void(int, int)> onDrop_;
    int dragged_ = -1;
    double grabY_ = 0;
    double dragY_ = 0;
};
