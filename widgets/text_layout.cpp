/*
 * Breaks a text into lines no wider than a limit and paints them, and turns theme text styles into
 * fonts and line heights under the interface scale. set stores the options and calls layOut, which
 * first wraps the whole text to find where lines break and then lays each shown line again,
 * unwrapped, in its own one-line QTextLayout. layOut also records the block size, each line's top,
 * the first baseline and whether text was cut. draw reads only that stored state, so a block that
 * was never set paints nothing.
 */
#include "widgets/text_layout.h"

#include "widgets/interface_scale.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <cmath>

void TextBlock::set(Options options) {
    // An empty lines_ means the block was never laid out, so equal options still lay it out the
    // first time.
    if (!lines_.isEmpty() && options == options_) return;
    options_ = std::move(options);
    layOut();
}

void TextBlock::layOut() {
    lines_.clear();
    lineTops_.clear();
    cut_ = false;
    const QFontMetricsF metrics(options_.font);
    // With no line height, a step is the font's own height. Without a width, the 1e9 limit never
    // binds, and maxLines 0 becomes 1 << 20, which acts as no limit.
    const double step = options_.lineHeight > 0 ? options_.lineHeight : metrics.height();
    const double limit = options_.width < 0 ? 1e9 : options_.width;
    const int maxLines = options_.maxLines <= 0 ? 1 << 20 : options_.maxLines;

    // Lay the whole text once to find where the lines break.
    QString text = options_.text;
    // A line separator breaks a line inside one paragraph, so the text's line breaks end lines
    // here.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout whole(text, options_.font);
    QTextOption option;
    option.setWrapMode(options_.width < 0 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    whole.setTextOption(option);
    whole.beginLayout();
    QList<QPair<int, int>> ranges;
    for (;;) {
        QTextLine line = whole.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(limit);
        ranges.append({line.textStart(), line.textLength()});
    }
    whole.endLayout();
    // A text that gives no line still yields one empty range, so shown is at least 1 and lines_ is
    // never empty after layout.
    if (ranges.isEmpty()) ranges.append({0, 0});

    double width = 0;
    const int shown = int(std::min<qsizetype>(ranges.size(), maxLines));
    for (int i = 0; i < shown; ++i) {
        QString piece = text.mid(ranges[i].first, ranges[i].second);
        const bool last = i == shown - 1;
        const bool more = last && shown < ranges.size();
        if (last && options_.elide && options_.width >= 0) {
            // The last shown line is elided from everything still left, with separators flattened
            // to spaces, so the ellipsis stands for all the hidden lines.
            QString rest = more ? text.mid(ranges[i].first) : piece;
            rest.replace(QChar::LineSeparator, u' ');
            // A text that goes on past the last line always shows the ellipsis.
            const QString elided = metrics.elidedText(more ? rest + QChar(0x2026) : rest, Qt::ElideRight, limit);
            cut_ = more || elided != rest;
            piece = elided;
        } else if (more) {
            cut_ = true;
        }
        while (piece.endsWith(QChar::LineSeparator)) piece.chop(1);
        auto layout = std::make_shared<QTextLayout>(piece, options_.font);
        QTextOption one;
        one.setWrapMode(QTextOption::NoWrap);
        layout->setTextOption(one);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        // An unwrapped line at a huge width gives the line's full natural width, which is then
        // checked against the limit.
        line.setLineWidth(1e9);
        layout->endLayout();
        const double natural = line.naturalTextWidth();
        // The 0.5 tolerance keeps rounding from marking a line that just fits as cut.
        if (options_.width >= 0 && natural > limit + 0.5) cut_ = true;
        width = std::max(width, std::min(natural, limit));
        lines_.append(layout);
        lineTops_.append(i * step);
    }
    // The font's height is centred in the step. For example, step 20, height 16 and ascent 12 give
    // a baseline of 2 + 12 = 14.
    baseline_ = (step - metrics.height()) / 2 + metrics.ascent();
    size_ = QSizeF(options_.width >= 0 ? std::min(width, options_.width) : width, shown * step);
}

void TextBlock::draw(QPainter& p, QPointF topLeft, const QColor& color) const {
    if (lines_.isEmpty()) return;
    const QFontMetricsF metrics(options_.font);
    const double step = options_.lineHeight > 0 ? options_.lineHeight : metrics.height();
    // Lines align inside the width limit; without one, inside the widest line.
    const double box = options_.width >= 0 ? options_.width : size_.width();
    p.save();
    p.setPen(color);
    for (int i = 0; i < lines_.size(); ++i) {
        const QTextLine line = lines_[i]->lineAt(0);
        const double w = std::min(line.naturalTextWidth(), box);
        double x = topLeft.x();
        // A box of 200 and a line of 150 shift the line by 25 when centred and by 50 when
        // right-aligned.
        if (options_.align & Qt::AlignHCenter) x += (box - w) / 2;
        else if (options_.align & Qt::AlignRight) x += box - w;
        // Each line sits in the middle of its step, as a line height spreads it.
        const double y = topLeft.y() + lineTops_[i] + (step - metrics.height()) / 2;
        lines_[i]->draw(&p, QPointF(x, y));
    }
    p.restore();
}

namespace text_layout {

namespace {
// Text grows with the interface scale like every other logical size.
TextStyle scaled(const TextStyle& style, double fallbackSize) {
    // A style without a size takes fallbackSize. When the interface scale is not 1, the size and
    // any letter spacing are both multiplied by it.
    TextStyle s = style;
    if (!s.size) s.size = fallbackSize;
    const double k = ui_scale::factor();
    if (k != 1.0) {
        s.size = *s.size * k;
        if (s.letterSpacing) s.letterSpacing = *s.letterSpacing * k;
    }
    return s;
}
}  // namespace

QFont fontOf(const TextStyle& style, double fallbackSize) {
    return scaled(style, fallbackSize).font();
}

double lineHeightOf(const TextStyle& style, double fallbackSize) {
    return scaled(style, fallbackSize).lineHeight();
}

double lineWidth(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    layout.endLayout();
    // An invalid line counts as width 0.
    return line.isValid() ? line.naturalTextWidth() : 0;
}

}  // namespace text_layout
