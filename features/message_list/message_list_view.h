#pragma once

// The message list of one chat as the chat pane shows it: a painted, virtualised view over
// MessageListState. Only laid-out rows are measured and painted; their text layouts are
// kept per (message object, width, text size), so a new timeline value lays out again only
// the rows whose message changed. Message rows are MessageBubbles kept by BubbleRows.

#include "data/model/timeline_service.h"
#include "features/bubbles/bubble_pointer.h"
#include "features/message_list/bubble_rows.h"
#include "features/message_list/chat_input.h"
#include "features/bubbles/chat_items.h"
#include "widgets/frame_clock.h"
#include "features/message_list/message_list_state.h"
#include "features/message_list/message_choice.h"
#include "features/message_list/read_advance.h"
#include "features/message_list/toggle_motion.h"
#include "widgets/custom_emoji_files.h"
#include "features/message_list/sticky_date.h"
#include "platform/async/stream.h"
#include "widgets/text_layout.h"

#include <QHash>
#include <QRegion>
#include <QWidget>

#include <memory>

class AvatarPicture;

// What an owner that feeds the list itself (the chat screen) hears from it.
struct MessageListHooks {
    std::function<QCoro::Task<OlderMessages>()> loadOlder;
    std::function<void(MessagePtr, bool atEnd)> onReading;
    std::function<void(std::optional<QDateTime>)> onNewestVisible;
    std::function<void(bool towardOlder)> onUserScroll;
    std::function<void(MessagePtr)> onTap;  // a click on a row's message
    std::function<void(MessagePtr, QPoint global)> onMenu;
    std::function<void(MessagePtr)> onDoubleClick;
    std::function<bool(const KeyPress&)> onKey;
    // Links, reactions and the other taps inside bubbles (`onTap` above when its own is unset).
    BubbleTapHooks taps;
    std::function<void(MessagePtr, QString url)> onPreviewTap;  // a click on a link preview
};

class LinkPreviews;
class SponsoredFooter;

class MessageListView final : public QWidget {
public:
    // Watches the timeline and reports reading itself.
    MessageListView(QString chatId, std::shared_ptr<TimelineService> timeline, QWidget* parent = nullptr,
                    FrameClock* clock = nullptr);
    // Fed by its owner, which also keeps the read receipts.
    MessageListView(QString chatId, MessageListHooks hooks, QWidget* parent = nullptr, FrameClock* clock = nullptr);

    void setMessages(QList<MessagePtr> newestFirst, ChatItems items);
    void setUnreadStart(std::optional<QString> eventId, bool placeAtUnread, bool jumpPending);
    void setChosen(QSet<QString> chosen);
    void setInputHeight(double height);
    void setTopExtra(double extra);
    void setConnected(bool connected);
    void setMentionCount(int count);
    // The previews bubbles show under their links.
    void setLinkPreviews(std::shared_ptr<LinkPreviews> previews);
    // The sponsored footer under the newest message; the list owns it.
    void setFooter(SponsoredFooter* footer);
    SponsoredFooter* footer() const { return footer_; }
    // The notice of a chat without messages, centred over the free band.
    QRectF emptyNoticeBox() const;
    // A saved-messages chat without messages shows the card of its uses instead.
    void setSavedChat(bool saved);
    QRectF savedCardBox() const;
    // The chat is not direct: others' bubbles carry their sender and avatar.
    void setInGroup(bool inGroup);
    // The message row under a point of the view, or none.
    MessagePtr messageAt(QPointF point) const;
    ~MessageListView() override;

    MessageListState& state() { return *state_; }
    BubbleRows& bubbles() { return bubbles_; }
    BubblePointer& pointer() { return *pointer_; }
    // Where custom emoji in texts come from; without files they stand as their text.
    void setEmojiFiles(std::shared_ptr<CustomEmojiFiles> files) { emojiFiles_ = std::move(files); }
    // The bubble under a point of the view, with its top.
    std::optional<BubbleAt> bubbleAt(QPointF point);
    const QString& chatId() const { return chatId_; }
    // The message text size of the settings (16 by default); a change lays the rows out again.
    void setTextSize(double size);
    void setWatching(bool watching) {
        if (reads_) reads_->setWatching(watching);
    }
    // Layout cache entries, for tests of reuse.
    int laidTexts() const { return int(texts_.size()); }
    int textLayoutsMade() const { return layoutsMade_ + bubbles_.made(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QString emptyNotice() const;
    void paintSavedCard(QPainter& p);
    bool savedChat_ = false;
    struct TextKey {
        const ChatMessage* message;
        int width;
        double size;
        bool operator==(const TextKey&) const = default;
    };
    friend size_t qHash(const TextKey& k, size_t seed) { return qHashMulti(seed, k.message, k.width, k.size); }
    struct Text {
        MessagePtr message;  // keeps the object, so its address is not reused while cached
        std::shared_ptr<TextBlock> block;
    };

    void build(MessageListInputs in);
    void onMessages(const QList<ChatMessage>& messages);
    double measure(const ChatItem& item, const QString& key);
    const TextBlock& textOf(const ChatMessage& message, const MessagePtr& holder, double width);
    double bubbleTextWidth() const;
    QCoro::Task<void> readUnreadStart();
    void onReading(MessagePtr message, bool atEnd);
    void readEnd();
    QRectF downButtonRect() const;
    QRectF mentionButtonRect(double nowMs) const;
    void followOverlays();
    void paintOverlays(QPainter& p);
    void paintButton(QPainter& p, const QRectF& box, const DownButtonLook& look, bool mention,
                     const CounterLook& counter);
    void paintAvatar(QPainter& p, const ChatMessage& m, const QRectF& box);

    QString chatId_;
    std::shared_ptr<TimelineService> timeline_;
    FrameClock& clock_;
    std::unique_ptr<MessageListState> state_;
    std::unique_ptr<ReadAdvance> reads_;
    MessageListHooks hooks_;
    QSet<QString> chosen_;
    chat_items::MessageInterner interner_;
    QList<MessagePtr> messages_;
    bool haveMessages_ = false;
    bool atEnd_ = false;
    const void* lastReadAll_ = nullptr;
    QHash<TextKey, Text> texts_;
    BubbleRows bubbles_;
    std::unique_ptr<BubblePointer> pointer_;
    std::unique_ptr<BubbleMorphs> morphs_;
    std::shared_ptr<CustomEmojiFiles> emojiFiles_;
    std::optional<FrameClock::Id> morphTicker_;
    // Animated custom emoji play while painted rows show them and chat motion is allowed; each
    // tick repaints only their boxes, at most 30 times a second.
    QRegion emojiRegion_, nextEmojiRegion_;
    std::optional<FrameClock::Id> emojiTicker_;
    double emojiStart_ = -1, emojiTime_ = 0, emojiShownAt_ = -1;
    bool emojiPlaying_ = false;
    void endEmojiPaint(const QRegion& dirty);
    int layoutsMade_ = 0;
    double textSize_ = 16;
    StickyDatePill sticky_;
    std::unique_ptr<DownButtonsMotion> buttons_;
    // The selection column before the rows while messages are chosen.
    ToggleMotion choosingColumn_{message_choice::kColumnMs, false};
    double choosingWidth(double nowMs) const;
    FrameClock::Id overlayTicker_ = 0;
    QHash<QString, AvatarPicture*> avatars_;  // by sender, children of the view
    async::Subscription messagesSub_;
    async::Subscription statusSub_;
    void placeFooter();
    void updateBottom();

    std::shared_ptr<LinkPreviews> previews_;
    SponsoredFooter* footer_ = nullptr;
    double inputHeight_ = 44;
    bool footerPlacing_ = false;
    int previewsListening_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
