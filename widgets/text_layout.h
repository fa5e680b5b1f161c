#pragma once

// Laid-out text for painted views: a QTextLayout broken into at most `maxLines` lines of a
// width, the last one ending in an ellipsis when the text does not fit. A block is laid out
// once and drawn as often as needed; it is laid again only when its inputs change.

#include "theme/typography.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <memory>

class TextBlock {
public:
    struct Options {
        QString text;
        QFont font;
        double width = -1;  // below 0: no limit, one line per paragraph
        int maxLines = 1;   // 0: no limit
        bool elide = true;
        Qt::Alignment align = Qt::AlignLeft;
        double lineHeight = -1;  // logical pixels per line; below 0 the font's own

        bool operator==(const Options& other) const {
            return text == other.text && font == other.font && width == other.width && maxLines == other.maxLines &&
                   elide == other.elide && align == other.align && lineHeight == other.lineHeight;
        }
    };

    TextBlock() = default;
    explicit TextBlock(Options options) { set(std::move(options)); }

    // Lays out again only when the options differs.
    void set(Options options);
    const Options& options() const { return options_; }

    QSizeF size() const { return size_; }
    int lineCount() const { return int(lines_.size()); }
    // Whether the text was cut (by width or line count).
    bool cut() const { return cut_; }
    // The baseline of the first line from the top.
    double firstBaseline() const { return baseline_; }

    // Draws with its top-left corner at `topLeft`; a width limit aligns inside that width.
    void draw(QPainter& p, QPointF topLeft, const QColor& color) const;

private:
    void layOut();

    Options options_;
    QList<std::shared_ptr<QTextLayout>> lines_;
    QList<double> lineTops_;
    QSizeF size_;
    double baseline_ = 0;
    bool cut_ = false;
};

namespace text_layout {

// The font and line height of a theme style under the interface scale; a style without a
// size takes `fallbackSize`.
QFont fontOf(const TextStyle& style, double fallbackSize = 14);
double lineHeightOf(const TextStyle& style, double fallbackSize = 14);

// Natural width of one unbroken line.
double lineWidth(const QString& text, const QFont& font);

}  // namespace text_layout
