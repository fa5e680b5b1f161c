#pragma once

// The pointer over the bubbles of a message list: a click on a link does the narrowest thing
// the chat knows for it (asking first when the address hides under other words), a click on
// a covered spoiler reveals it, a click on a reaction chip toggles it, and a drag over a
// message text selects a range of it. Hovered links, selections and the spoiler dust's
// clock reach the painting through `paintState`.

#include "features/bubbles/bubble_view.h"
#include "features/bubbles/chat_items.h"
#include "widgets/frame_clock.h"
#include "widgets/formatted_text_links.h"
#include "widgets/spoiler_dust.h"

#include <QPointer>
#include <QRegion>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// What the chat around the list does with taps; a missing handler makes its links inert.
struct BubbleTapHooks {
    std::function<void(MessagePtr)> onTap;  // a click on a bubble outside its active parts
    std::function<void(MessagePtr, QString key)> onReaction;
    std::function<void(QString hashtag)> onHashtag;
    std::function<void(QString command)> onCommand;
    std::function<void(QString username)> onUsername;
    std::function<void(QString userId, QString shown)> onUser;
    // Hands an address to the outside; false when nothing took it.
    std::function<bool(const QUrl&)> openLink;
    // The question before an address hidden under other words; true to open.
    std::function<QCoro::Task<bool>(QString link)> confirmLink;
    std::function<void(QString text)> showSnack;
};

// A bubble under the pointer: its message, the bubble and its top in the list.
struct BubbleAt {
    MessagePtr message;
    std::shared_ptr<const MessageBubble> bubble;
    double top = 0;
};

class BubblePointer {
public:
    using Locate = std::function<std::optional<BubbleAt>(QPointF)>;
    BubblePointer(QWidget* view, FrameClock& clock, Locate locate, SpoilerReveals& reveals = SpoilerReveals::shared());
    ~BubblePointer();
    BubblePointer(const BubblePointer&) = delete;
    BubblePointer& operator=(const BubblePointer&) = delete;

    void setHooks(BubbleTapHooks hooks) { hooks_ = std::move(hooks); }
    // While messages are chosen a click only goes to `onTap`.
    void setChoosing(bool choosing) { choosing_ = choosing; }

    // Each answers whether it used the event.
    bool press(QPointF point, Qt::MouseButton button);
    bool move(QPointF point, Qt::MouseButtons buttons);
    bool release(QPointF point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void leave();
    // Ctrl+C with a selection: its text as copied, on the clipboard.
    bool copySelection();
    // The selected text as it would be copied; empty without a selection.
    QString selectedText() const;
    void clearSelection();
    std::optional<std::pair<int, int>> selection() const;
    QString selectedId() const { return selected_ ? selected_->id : QString(); }

    BubblePaintState paintState(const ChatMessage& message) const;
    // The message whose spoilers are being uncovered, or the empty string.
    QString wipingId() const { return wipe_ ? wipe_->key : QString(); }
    // The painting reports each row that shows covered dust; the dust moves while any does.
    void noteDust(const QRectF& rowBox);
    void endPaint();

    // The spoiler key of a message's text.
    static QString spoilerKey(const ChatMessage& message) { return message.id; }
    // The words a link stands under in a text (its first run), or the empty string.
    static QString linkWords(const FormattedText& text, const QString& link);
    QCoro::Task<void> open(QString link, QString shown, bool control);

private:
    void setHover(std::optional<QString> link, const QString& id);
    void tick(double nowMs);
    void startWipe(const ChatMessage& message, const FormattedText& text, QPointF local);
    void wipeTick(double nowMs);

    QPointer<QWidget> view_;
    FrameClock& clock_;
    Locate locate_;
    SpoilerReveals& reveals_;
    int revealsListener_ = 0;
    BubbleTapHooks hooks_;
    bool choosing_ = false;

    // The press being followed.
    std::optional<BubbleAt> pressed_;
    QPointF pressPoint_;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    int anchor_ = -1;
    bool dragging_ = false;

    MessagePtr selected_;
    std::shared_ptr<const FormattedText> selectedText_;
    std::pair<int, int> range_{0, 0};
    std::optional<QString> hoveredLink_;
    QString hoveredId_;

    // The dust: a ticker while painted rows show covered spoilers and animations are allowed.
    QRegion dust_, nextDust_;
    std::optional<FrameClock::Id> ticker_;
    double dustStart_ = -1, dustTime_ = 0;

    // The reveal wipe: a circle grows from the tap until it uncovers the whole text, and only
    // then is the spoiler remembered as revealed. One at a time; taps on it meanwhile do nothing.
    struct Wipe {
        QString key;
        QPointF centre;  // in the text's coordinates
        double radius = 0, durationMs = 0, startMs = -1, progress = 0;
        FrameClock::Id ticker = 0;
    };
    std::optional<Wipe> wipe_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
