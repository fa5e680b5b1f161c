#pragma once

// One page of the chat list, painted: a virtual column of rows of which only those inside
// the visible band are laid out and drawn. Chat tiles come from a small pool of slots (the
// laid-out texts and the avatar picture of one tile) reused as rows scroll by; a new set of
// rows repaints only the rows whose face or place changed. Mouse: hover, click, secondary
// click, the swipe of a row to the left, the drag of a reorderable pinned row, the horizontal
// drag that slides to another tab, the pull past the top, and holding the button on an avatar.

#include "widgets/frame_clock.h"
#include "features/chat_list/list_motion.h"
#include "features/chat_list/list_rows.h"
#include "widgets/avatar_picture.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class ChatListCanvas final : public QWidget {
    Q_OBJECT

public:
    explicit ChatListCanvas(QWidget* parent = nullptr);
    ~ChatListCanvas() override;

    // `keep` holds the lists the chat rows point into; `now` and the language make the faces.
    void setRows(QList<ListRow> rows, std::vector<std::shared_ptr<const void>> keep, const QDateTime& now,
                 UiLanguage language, const QSet<QString>& verified = {});
    const QList<ListRow>& rows() const { return rows_; }
    // The row at a point of the canvas, or -1.
    int rowAt(QPointF point) const;
    QRectF rowRect(int row) const;
    double scrollOffset() const { return offset_; }
    void scrollTo(double offset);
    void scrollToRow(int row);
    double contentHeight() const { return tops_.empty() ? 0 : tops_.back(); }

    // Measures for tests and the bench: tiles laid out by the last paint, slots made so far,
    // the rows the last setRows marked to be drawn again.
    int paintedTiles() const { return paintedTiles_; }
    int slotsMade() const { return slotsMade_; }
    const QList<int>& dirtyRows() const { return dirty_; }

    std::function<void(const ListRow&)> onActivate;                     // a click
    std::function<void(const ListRow&, QPoint globalPos)> onSecondary;  // a right click
    std::function<void(const ChatSummary*)> onHover;                    // none when leaving
    std::function<void(const ListRow&)> onSwiped;                       // a swipe past 45 %
    std::function<void(const QString& block, int from, int to)> onReorder;
    std::function<void()> onNearEnd;  // the last row was drawn

    // The clock of the hold timer and of the drags' speed; the window's when none is set.
    void setClock(FrameClock* clock) { clock_ = clock; }
    // Horizontal drags that no row swipe takes go to the tab slide while this is on.
    bool slideEnabled = false;
    std::function<void()> onSlideDown;
    std::function<void(double dx)> onSlide;
    std::function<void(double velocity)> onSlideEnd;  // logical px/s
    std::function<void()> onSlideCancel;
    // Scrolls by the user, and pulls past the top while pulling is on.
    bool pullEnabled = false;
    std::function<void(const archive_pull::Scroll&)> onScroll;
    // The mouse held on a chat's avatar for a second, or an Alt-click.
    std::function<void(const ListRow&, QPoint globalPos)> onPreview;

    QSize sizeHint() const override { return {360, 600}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    struct Slot {
        QString key;
        TileLayout layout;
        AvatarPicture picture;
    };
    Slot& slotFor(const QString& key);
    void releaseHidden(int first, int last);
    std::pair<int, int> visibleRange() const;
    TileFace faceOf(int row) const;
    void layOutScroll();
    void setHovered(int row);
    void springBack();
    void paintRolling(QPainter& p, const QRectF& box, const ListRow& row, const ThemeData& theme, double dpr);
    void paintTile(QPainter& p, const QString& key, const TileFace& face, const QRectF& box, const ThemeData& theme,
                   double dpr);
    FrameClock& clock() const;
    void cancelHold();
    double dragVelocity() const;

    QList<ListRow> rows_;
    std::vector<std::shared_ptr<const void>> keep_;
    std::vector<double> tops_;  // tops_[i] is row i's top; one more entry for the end
    QDateTime now_;
    UiLanguage language_ = UiLanguage::english;
    QSet<QString> verified_;
    double offset_ = 0;
    QScrollBar* bar_;
    QHash<QString, Slot*> slots_;
    std::vector<std::unique_ptr<Slot>> pool_;
    QList<Slot*> free_;
    int paintedTiles_ = 0;
    int slotsMade_ = 0;
    QList<int> dirty_;
    int hovered_ = -1;

    // Pointer gestures.
    int pressRow_ = -1;
    QPointF pressAt_;
    enum class Gesture { none, pending, swiping, dragging, sliding, pulling } gesture_ = Gesture::none;
    FrameClock* clock_ = nullptr;
    FrameClock::Id hold_ = 0;
    bool previewShown_ = false;
    QPointF lastAt_;
    struct Sample {
        double ms;
        double x;
    };
    std::vector<Sample> samples_;
    double swipeDx_ = 0;
    QString swipeKey_;
    double dragY_ = 0;
    QVariantAnimation spring_;
};
