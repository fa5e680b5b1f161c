#pragma once

// The state of the message list, free of widgets: a reversed list (newest at the bottom)
// anchored at one row so that rows arriving above or below keep the reading position;
// paging back, filling a short screen, sticking to the bottom; opening at the unread line
// and seen tracking; the down button; jumps; row motion. The view measures rows and paints
// what `rows()` says; tests give row heights and step the clock.

#include "data/model/chat_enums.h"
#include "features/bubbles/chat_items.h"
#include "features/message_list/down_buttons.h"
#include "widgets/frame_clock.h"
#include "features/message_list/row_motion.h"
#include "platform/async/promise.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

struct MessageListInputs {
    ChatItems items = std::make_shared<const QList<ChatItem>>();
    double inputHeight = 44;
    double topExtra = 0;
    std::function<QCoro::Task<OlderMessages>()> onLoadOlder;
    bool connected = true;
    std::optional<QString> unreadStartId;
    bool placeAtUnread = true;
    bool jumpPending = false;
    int mentionCount = 0;
    // The newest message seen (none at the end) and whether the list stands at its end.
    std::function<void(MessagePtr, bool atEnd)> onReading;
    std::function<void(std::optional<QDateTime>)> onNewestVisible;
    std::function<void(bool towardOlder)> onUserScroll;
    bool chatMotion = true;
};

class MessageListState {
public:
    // One laid-out row: its place in `shown`, its final top (viewport coordinates, y down)
    // and height, and how it is painted at this moment.
    struct Row {
        int index = 0;
        QString key;
        double top = 0;
        double height = 0;
        double paintTop = 0;     // top with the motion shifts applied
        double shownHeight = 0;  // visible part while resizing (anchored at the bottom)
        double opacity = 1;      // below 1 while leaving
        bool leaving = false;
        double contentHeight = 0;  // a leaving row paints its old height above its slot
        bool growsUp = true;       // in the anchor segment: keeps its lower edge while resizing
    };

    // Row height at the current width, gaps and unread line included: asked only for rows
    // that are laid out.
    using Measure = std::function<double(const ChatItem& item, const QString& key)>;

    MessageListState(FrameClock& clock, Measure measure, MessageListInputs inputs);
    ~MessageListState();
    MessageListState(const MessageListState&) = delete;
    MessageListState& operator=(const MessageListState&) = delete;

    // Called when something the view draws changed.
    void setOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }

    // ---- inputs and geometry --------------------------------------------------------
    void update(MessageListInputs next);
    const MessageListInputs& inputs() const { return in_; }
    void setViewport(double width, double height);
    double viewportHeight() const { return height_; }
    // Row heights at the width are no longer valid (width or text size changed).
    void invalidateHeights();
    // Heights of these keys changed (their message object changed).
    void invalidateHeights(const QSet<QString>& keys);

    // Lays out the rows the viewport needs; runs on every frame.
    void layOut();
    const QList<Row>& rows() const { return rows_; }
    const QList<ChatItem>& shown() const { return shown_; }
    std::optional<Row> rowBoxOf(const QString& key) const;
    void notePainted(const QString& key) { painted_.insert(key); }

    double topInset() const { return 58 + in_.topExtra; }
    double bottomInset() const;
    double offset() const { return offset_; }
    double minExtent() const { return minExtent_; }
    double maxExtent() const { return maxExtent_; }
    bool hasPosition() const { return height_ > 0 && !shown_.isEmpty(); }
    double offBottom() const { return hasPosition() ? std::max(0.0, offset_ - minExtent_) : 0; }
    bool nearBottom() const { return !hasPosition() || offset_ <= minExtent_ + 5; }
    bool atBottom() const { return !hasPosition() || offset_ <= minExtent_ + 1; }
    bool visible() const { return opened_ && !placing_; }

    // ---- scrolling ------------------------------------------------------------------
    // A user scroll by `delta` (positive toward older), from a drag or a wheel.
    void userScroll(double delta);
    void userScrollEnded();
    void jumpTo(double offset);
    QCoro::Task<void> animateTo(double target, double ms);
    void scrollBy(double pixels) { jumpTo(offset_ + pixels); }

    // ---- paging ---------------------------------------------------------------------
    void loadOlder();
    void fillScreen();
    void askAgain();
    bool loadingOlder() const { return loadingOlder_; }

    // ---- unread line and seen tracking ---------------------------------------------
    std::optional<QString> anchorKey() const { return anchorKey_; }
    std::optional<QString> lineKey() const { return lineKey_; }
    std::optional<QString> lineRowKey() const { return lineRowKey_; }
    std::optional<QString> unseenKey() const { return unseenKey_; }
    bool opened() const { return opened_; }
    bool placing() const { return placing_; }
    int unseenCount() const;
    std::optional<QString> unseenMention() const;
    std::optional<QDate> stickyDate() const { return stickyDate_; }
    bool stickyShown() const { return stickyShown_; }
    void updateSticky();

    // ---- down and mention buttons ---------------------------------------------------
    bool downShown() const { return downShown_; }
    bool mentionVisible() const { return in_.mentionCount >= 1 && unseenMention().has_value(); }
    bool newestOnScreen() const;
    void showDown();

    // ---- jumps ----------------------------------------------------------------------
    QCoro::Task<bool> showMessage(QString id, bool light = true, std::optional<QString> part = std::nullopt);
    QCoro::Task<void> toBottom();
    std::optional<QString> litKey() const { return litKey_; }
    std::optional<QString> litPart() const { return litPart_; }
    // The highlight's strength: 1 for the first 80 %, then down to 0.
    double lightStrength() const;

    // ---- motion ---------------------------------------------------------------------
    double slideShift() const;
    bool motionRunning() const { return !batches_.isEmpty() || !resizes_.isEmpty(); }
    const QSet<QString>& ghosts() const { return ghosts_; }

private:
    struct Batch {
        int id = 0;
        double start = 0;
        QHash<QString, int> arrivals;
        QSet<QString> leavers;
        QHash<int, double> enterHeights;
        double startShift = 0;
        FrameClock::Id ticker = 0;
        double t(double now) const { return std::clamp((now - start) / 250.0, 0.0, 1.0); }
    };
    struct Resize {
        double target = 0;
        double start = 0;
        int gap = 0;
        bool missed = false;
        FrameClock::Id ticker = 0;
    };
    struct Sizes {
        double height = 0;
        double width = 0;
    };

    void changed();
    void keepAnchor(const QList<ChatItem>& previous);
    int indexOf(const QString& key) const;
    double measure(int index);
    double estimate() const;
    void layOutPass();
    void onScroll();
    void syncDown();
    void scheduleSticky();
    void noteSeen(std::optional<int> p);
    void open();
    QCoro::Task<void> placeAtLine();
    QCoro::Task<void> loadOlderTask();
    QCoro::Task<void> goTo(QString key, bool light);
    QCoro::Task<void> center(Row row, bool animate);
    void runLight(QString key);
    void planMotion(const QList<ChatItem>& previousItems);
    QList<ChatItem> showWithGhosts(const QList<ChatItem>& previousShown, const QList<ChatItem>& next) const;
    void endBatch(int id);
    const Batch* batchOf(const QString& key) const;
    void noteRowHeight(const QString& key, int index, double h, bool entering);
    void startResize(const QString& key, int index, double from, double to);
    int segmentOf(int index) const;
    FrameClock::Id addTicker(std::function<void(double)> tick);
    void removeTicker(FrameClock::Id id);
    void endResize(const QString& key);
    int segmentPlace(int index) const;
    void rebuildKeys();

    FrameClock& clock_;
    Measure measure_;
    MessageListInputs in_;
    std::function<void()> onChanged_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    FrameClock::Id frameListener_ = 0;
    QSet<FrameClock::Id> tickers_;
    std::optional<async::Promise<void>> itemsChanged_;

    QList<ChatItem> shown_;
    QHash<QString, int> keyIndex_;
    QHash<QString, double> heights_;
    double knownSum_ = 0;
    double width_ = 0;
    double height_ = 0;
    double offset_ = 0;
    double minExtent_ = 0;
    double maxExtent_ = 0;
    bool haveExtents_ = false;
    QList<Row> rows_;
    QSet<QString> painted_;

    bool stick_ = true;
    bool dragging_ = false;
    FrameClock::Id dragEnd_ = 0;
    std::optional<QString> anchorKey_;
    int anchorIndex_ = 0;

    bool opened_ = false;
    bool placing_ = false;
    bool gaveUpWaiting_ = false;
    FrameClock::Id openTimer_ = 0;
    std::optional<QString> unseenKey_;
    std::optional<QString> lineKey_;
    std::optional<QString> lineRowKey_;

    bool loadingOlder_ = false;
    int fillCount_ = -1;
    int fillAttempts_ = 0;
    bool fillExhausted_ = false;

    std::optional<QDate> stickyDate_;
    bool stickyShown_ = false;
    FrameClock::Id stickyHide_ = 0;
    bool stickyScheduled_ = false;
    bool reportedNewest_ = false;
    std::optional<QDateTime> newestTime_;
    std::optional<bool> lastAtEnd_;

    DownButtonRule rule_;
    bool downShown_ = false;

    std::optional<QString> litKey_;
    std::optional<QString> litPart_;
    double lightStart_ = -1;
    FrameClock::Id lightTimer_ = 0;
    int jumpGeneration_ = 0;
    int itemsGeneration_ = 0;
    int scrollGeneration_ = 0;

    QList<Batch> batches_;
    int nextBatch_ = 1;
    QSet<QString> ghosts_;
    RowShifts shifts_;
    QHash<QString, Sizes> sizes_;
    QHash<QString, Resize> resizes_;
    QHash<QString, int> leaveGaps_;
};
