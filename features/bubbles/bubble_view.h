#pragma once

// One message as one row of the message list, desktop look: the sender line, the reply
// quote, the formatted text, the reactions row and the meta, laid out once by the bubble
// layout and painted as items over cached text layouts; or, for a few large emoji, a row
// without a bubble with its time pill. A bubble is immutable: a change of its inputs makes
// a new one.

#include "data/model/models.h"
#include "data/strings/ui_language.h"
#include "features/bubbles/bubble_layout.h"
#include "features/bubbles/bubble_emoji.h"
#include "features/bubbles/bubble_meta.h"
#include "features/bubbles/bubble_reactions.h"
#include "features/bubbles/bubble_shape.h"
#include "features/bubbles/preview_block.h"
#include "theme/colors.h"
#include "theme/typography.h"
#include "widgets/formatted_text.h"
#include "widgets/text_layout.h"

#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <optional>

class LinkPreviews;

// What a bubble reads from its surroundings.
struct BubbleEnv {
    const RavlenColors* colors = nullptr;
    const RavlenText* styles = nullptr;
    bool dark = false;
    QSizeF view;           // the application's view, not the screen
    double textSize = 16;  // AppSettings::messageTextSize
    double radius = 17;    // AppSettings::bubbleRadius
    bool largeEmoji = true;
    bool group = false;  // the chat shows senders
    UiLanguage language = UiLanguage::english;
    QString ownUserId;
    std::optional<QString> highlight;  // the in-chat search query
    LinkPreviews* previews = nullptr;  // none: only the previews bridges deliver
};

struct BubblePaintState {
    bool spoilersRevealed = false;
    bool highlighted = false;  // the row is a jump target
    std::optional<QString> hoveredLink;
    double dustTime = 0;                             // seconds; stands still without spoiler animations
    std::optional<std::pair<QPointF, double>> wipe;  // the reveal's circle, in text coordinates
    std::optional<std::pair<int, int>> selection;    // of the drawn text
    std::optional<BubbleShape> fadeFrom;             // the old outline while a tail change fades
    double fade = 1;                                 // eased progress towards the current outline
    std::function<void(QPainter&, const message_html::InlineEmoji&, const QRectF&)> drawEmoji;
};

class MessageBubble {
public:
    MessageBubble(std::shared_ptr<const ChatMessage> message, bool firstInRun, bool lastInRun, const BubbleEnv& env);

    const ChatMessage& message() const { return *message_; }
    bool bubbleless() const { return bool(emoji_) || emojiRich_ || emojiSingle_; }
    const BubbleShape& shape() const { return shape_; }
    // The row's content, without the list's row gaps.
    double height() const { return size_.height(); }
    // The bubble's outline (or the emoji column's box) in a row of `rowWidth` whose top is `top`.
    QPainterPath outline(double top, double rowWidth) const;
    void paint(QPainter& p, double top, double rowWidth, const BubblePaintState& state) const;

    // Hit tests, in row coordinates.
    std::optional<QString> linkAt(QPointF point, double rowWidth, bool spoilersShown = false) const;
    bool spoilerAt(QPointF point, double rowWidth) const;
    std::optional<QString> reactionAt(QPointF point, double rowWidth) const;
    // The message text, and a row point in its coordinates (for selection); none without text.
    const FormattedText* text() const { return emoji_ ? nullptr : text_.get(); }
    std::shared_ptr<const FormattedText> sharedText() const { return emoji_ ? nullptr : text_; }
    QPointF toText(QPointF point, double rowWidth) const;
    bool hasSpoiler() const { return text() && text_->hasSpoiler(); }
    // The address of the link preview under the point.
    std::optional<QString> previewAt(QPointF point, double rowWidth) const;
    const PreviewBlock* preview() const { return preview_ ? &*preview_ : nullptr; }

private:
    void buildBubble(const BubbleEnv& env);
    void buildEmoji(const BubbleEnv& env, int count);
    void buildCustomEmoji(const BubbleEnv& env, const BigEmoji& big);
    void finishEmoji(const BubbleEnv& env, QSizeF content);
    double left(double rowWidth) const;

    std::shared_ptr<const ChatMessage> message_;
    bool firstInRun_ = false, lastInRun_ = false;
    bool own_ = false;
    UiLanguage language_ = UiLanguage::english;
    const RavlenColors* colors_ = nullptr;
    QSizeF size_;  // the painted bubble (or emoji column)
    BubbleShape shape_;
    double contentTop_ = 0;   // Q
    double contentLeft_ = 0;  // 6 for others (the tail strip), 0 for own

    // Parts, in content coordinates.
    std::optional<TextBlock> sender_;
    QColor senderColor_;
    QRectF senderBox_;
    struct Quote {
        TextBlock title, text;
        QColor bar, fill, titleColor, textColor;
        QRectF box;
    };
    std::optional<Quote> quote_;
    std::shared_ptr<const FormattedText> text_;
    QPointF textAt_;
    std::optional<FormattedText::Hit> hit_;
    std::optional<PreviewBlock> preview_;
    QString previewUrl_;
    QPointF previewAt_;
    reactions_row::Row reactions_;
    QPointF reactionsAt_;
    reactions_row::Colors reactionColors_;
    QFont countFont_, glyphFont_;
    std::optional<QPointF> metaAt_;
    message_meta::MetaLook metaLook_;
    bubble_painter::Fill fill_;
    QColor highlightFill_;
    std::optional<QColor> highlightOverlay_;

    // Bubbleless emoji rows: plain emoji as text, custom ones among them as pictures in the
    // text, or one custom emoji alone as a large square.
    std::optional<TextBlock> emoji_;
    std::shared_ptr<const FormattedText> emojiRich_;
    std::optional<message_html::InlineEmoji> emojiSingle_;
    QSizeF emojiContent_;
    QColor emojiColor_;
    QColor pillFill_;
};

namespace message_bubble {
// The look of the text in a bubble: own messages take the own text colour for links.
MessageTextLook textLook(const RavlenColors& colors, bool dark, QFont font, double lineHeight, bool outgoing,
                         std::optional<QColor> senderAccent);
}  // namespace message_bubble
