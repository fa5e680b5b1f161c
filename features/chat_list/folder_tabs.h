#pragma once

// The strip of folder tabs above the list: each tab its title and unread counter, a pill
// under the chosen one that follows a slide of the pages, the chosen tab scrolled into view,
// mouse drag and wheel to scroll the strip, a held press for the owner's menu, and an
// editing mode in which the tabs wobble and a held tab drags to a new place. Painted on a
// glass panel.

#include "features/chat_list/chat_list_place.h"

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class FolderTabs final : public QWidget {
    Q_OBJECT

public:
    explicit FolderTabs(QWidget* parent = nullptr);

    void setTabs(QList<FolderTab> tabs, const QString& chosenId);
    const QList<FolderTab>& tabs() const { return tabs_; }
    // While the pages slide: the tab they move towards and how far (clamped to 0..1).
    void setSlide(std::optional<QString> target, double progress);
    std::function<void(const QString&)> onSelect;
    // A tab held (or clicked with the secondary button): its id and its bounds on screen.
    std::function<void(const QString&, QRect)> onMenu;

    // Editing: taps do nothing, "all" stays first, a held tab drags; a drop hands every id
    // but "all" in the new order.
    void setEditing(bool on);
    bool editing() const { return editing_; }
    std::function<void(const QStringList&)> onReorder;
    // The wobble's phase, 0..1 (tests hold it still).
    double wobble() const { return wobble_.currentValue().toDouble(); }

    // Laid-out widths (logical px) and the strip's scroll offset, for tests.
    QList<double> tabWidths() const { return widths_; }
    double scrollOffset() const { return scroll_; }
    QRectF pillRect() const;
    QSize sizeHint() const override;

    static constexpr double stripHeight = 50;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    void measure();
    int chosenIndex() const;
    double startOf(int i) const;
    double maxScroll() const;
    void reveal(int i);
    QRectF panelRect() const;
    QRectF targetPill() const;
    int tabAt(double x) const;
    double contentX(double widgetX) const;
    void held();
    // The tabs in the order the drag in progress would leave them.
    QList<int> shownOrder() const;

    QList<FolderTab> tabs_;
    QString chosen_;
    std::optional<QString> slideTarget_;
    double slideProgress_ = 0;
    QList<double> widths_;
    double scroll_ = 0;
    QRectF pill_;
    QVariantAnimation pillMotion_, scrollMotion_;
    // The mouse drag: where it went down, the offset then, whether it moved past 18 px.
    std::optional<double> pressX_;
    double pressScroll_ = 0;
    bool dragging_ = false;
    // The held press: the tab under it, whether it fired, and the tab being moved.
    QTimer hold_;
    int pressTab_ = -1;
    bool heldFired_ = false;
    std::optional<int> moving_;
    double moveX_ = 0;  // content x of the pointer while moving
    double grabOffset_ = 0;
    bool editing_ = false;
    QVariantAnimation wobble_;
};
