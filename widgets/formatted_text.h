#pragma once

// The drawn text of one message or caption: every block of the message HTML reader laid out
// once as a QTextLayout (quoted blocks inside a quote block), painted as often as needed.
// Spoilers, the hovered link and the search hit change only the painting, never the layout.
// Offsets count UTF-16 code units of the drawn text: the blocks' texts joined by one line feed.

#include "widgets/message_html.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The colours and font the spans of one message use.
struct MessageTextLook {
    QFont font;
    double lineHeight = 0;  // logical pixels per line; 0: the font's own
    QColor text;
    QColor link;
    bool underlineLinks = false;  // own messages underline links always, others only under the pointer
    QColor accent;                // quote bars
    QColor quoteFill;
    QColor quoteLink;
    QColor hitFill;        // the search hit's box
    double emojiSide = 0;  // custom emoji squares; 0: (font size + 4) × 1.2

    bool operator==(const MessageTextLook&) const = default;
};

class FormattedText {
public:
    struct Hit {
        int block = 0;
        int start = 0;  // offsets inside the block
        int end = 0;
        bool operator==(const Hit&) const = default;
    };
    struct LineEnd {
        std::optional<QPointF> point;  // end of the last line, moved down by the line's height
        bool inQuote = false;
    };

    FormattedText() = default;
    FormattedText(QList<message_html::TextBlock> blocks, MessageTextLook look, double maxWidth);

    const QList<message_html::TextBlock>& blocks() const { return blocks_; }
    const MessageTextLook& look() const { return look_; }
    double maxWidth() const { return maxWidth_; }
    QSizeF size() const { return size_; }
    QString drawnText() const;
    bool hasSpoiler() const { return !spoilerBoxes_.isEmpty(); }
    LineEnd lastLineEnd() const;

    // The boxes of spoiler text, each grown by 1 on every side.
    const QList<QRectF>& spoilerBoxes() const { return spoilerBoxes_; }
    // Custom emoji: a place (f + 4) × 1.2 wide in the line, the picture that square centred on it.
    struct EmojiBox {
        message_html::InlineEmoji emoji;
        QRectF box;
        bool inSpoiler = false;
    };
    const QList<EmojiBox>& emojiBoxes() const { return emojiBoxes_; }
    // The search hit of a query (only its part inside the block where it starts), or none.
    std::optional<Hit> hitOf(const QString& query) const;
    // The boxes of a hit, widened by 2.5 on the left and right.
    QList<QRectF> hitBoxes(const Hit& hit) const;

    struct PaintOptions {
        bool spoilersShown = false;
        std::optional<Hit> hit;  // lit only once the spoilers are shown
        std::optional<QString> hoveredLink;
        double dustTime = 0;  // seconds of the dust's clock; stands still when animations are off
        // A reveal under way: the circle, in the text's coordinates, inside which the covered
        // words already show and the dust is gone.
        std::optional<std::pair<QPointF, double>> wipe;
        std::optional<std::pair<int, int>> selection;  // drawn-text range painted behind the text
        QColor selectionColor;
        // Draws one custom emoji in its box; without it the emoji's alternative text stands there.
        std::function<void(QPainter&, const message_html::InlineEmoji&, const QRectF& box)> drawEmoji;
    };
    void paint(QPainter& p, QPointF topLeft, const PaintOptions& options) const;

    // Hit tests in the text's own coordinates. A hidden spoiler hides the link under it.
    std::optional<QString> linkAt(QPointF point, bool spoilersShown = false) const;
    bool spoilerAt(QPointF point) const;
    // Drawn-text offset under a point, or -1 outside every line.
    int offsetAt(QPointF point) const;

    // What the history selection asks of one message text.
    int length() const { return int(drawnText().size()); }
    // Inside the box of a paragraph.
    bool overText(QPointF point) const;
    // The offset nearest to a point, on the nearest line of the nearest paragraph; -1 with no text.
    int nearestOffset(QPointF point) const;
    // "spoiler" for a hidden spoiler, the link of a link run, "code:" and the run's start for
    // code; none for plain text and outside the characters.
    std::optional<QString> handlerAt(QPointF point, bool spoilersShown) const;
    std::pair<int, int> wordAt(int offset) const;
    std::pair<int, int> paragraphAt(int offset) const;
    // The boxes a selected range fills, paragraph by paragraph (nothing for the line feeds).
    QList<QRectF> selectionBoxes(int start, int end) const;
    // The text of a range as plain text, and as copied (links expanded).
    QString plain(int start, int end) const;
    QString copy(int start, int end) const;
    // The run holding a drawn-text offset, or none on a line feed between blocks.
    const message_html::TextRun* runOf(int offset, int* runStart = nullptr) const;

private:
    struct Laid {
        std::shared_ptr<QTextLayout> layout;
        QPointF origin;   // of the text inside the whole
        QRectF quoteBox;  // the quote block's outline; empty for plain blocks
        double textHeight = 0;
        bool first = false;
        int offset = 0;  // of the block in the drawn text
        int length = 0;
        double width = 0;  // of the paragraph's box
    };
    void layOut();
    enum class Show { shown, hidden, only };  // `only`: the spoiler runs alone, the rest transparent
    void paintBody(QPainter& p, const PaintOptions& options, Show show) const;
    QList<QRectF> rangeBoxes(const Laid& laid, int start, int end) const;
    const Laid* laidAt(QPointF point, int* position) const;
    // The drawn-text offset of the character under a point, or -1.
    int charAt(QPointF point) const;
    QRectF boxOf(const Laid& laid) const;

    QList<message_html::TextBlock> blocks_;
    MessageTextLook look_;
    double maxWidth_ = -1;
    QList<Laid> laid_;
    QList<QRectF> spoilerBoxes_;
    QList<EmojiBox> emojiBoxes_;
    QSizeF size_;
};
