/*
 * Lays out a message's text blocks, some of them quotes, into one QTextLayout each, stacked top to
 * bottom. It then paints them and answers hit tests on them. The constructor runs layOut once.
 * layOut fills laid_ with each block's layout, origin, quote box and offset in drawnText(), where
 * the blocks are joined by one line feed each. It also measures the spoiler and emoji boxes that
 * painting and hit tests read later. Painting never changes the layouts: hidden spoilers, hover
 * underlines and the spoiler reveal go through per-draw format overrides and clip paths. The start
 * and end of a Hit, and the bounds given to rangeBoxes, are block-relative; every other offset is
 * a position in drawnText().
 */
#include "widgets/formatted_text.h"

#include "data/text/message_search.h"
#include "widgets/message_copy.h"
#include "widgets/spoiler_dust.h"

#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextLine>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using message_html::TextBlock;
using message_html::TextRun;

namespace {

// Quote block insets: the child stands 10 from the left, and the block is 34 wider than it.
constexpr double kQuoteLeft = 10;
constexpr double kQuoteExtra = 34;

// Returns the font size in pixels: the pixel size when one is set, otherwise the point size at 96
// per inch, so 12 pt gives 16 px.
double pixelsOf(const QFont& f) {
    return f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96.0 / 72.0;
}

// An emoji's square side is look.emojiSide when positive, otherwise 1.2 × (pixels + 4); a 16 px
// font gives 24.
double emojiSideOf(const MessageTextLook& look, const QFont& font) {
    return look.emojiSide > 0 ? look.emojiSide : (pixelsOf(font) + 4) * 1.2;
}

QTextCharFormat formatOf(const TextRun& run, const MessageTextLook& look, bool quoted, const QFont& font) {
    QTextCharFormat f;
    if (run.style.emoji) {
        // The character is never drawn; spacing widens it to the emoji's place.
        const double side = emojiSideOf(look, font);
        f.setForeground(Qt::transparent);
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        // layOut replaces the object character with a no-break space, so that space's advance plus
        // this spacing equals the emoji side. A side of 24 with a 4-wide space adds 20. Emoji runs
        // return here and take none of the styles below.
        f.setFontLetterSpacing(side - QFontMetricsF(font).horizontalAdvance(QChar(0x00A0)));
        return f;
    }
    if (run.style.bold) f.setFontWeight(QFont::Medium);  // 500, not 700
    if (run.style.italic) f.setFontItalic(true);
    if (run.style.strike) f.setFontStrikeOut(true);
    if (run.style.underline || (run.style.link && look.underlineLinks)) f.setFontUnderline(true);
    if (run.style.code) f.setFontFamilies({u"monospace"_s, u"Roboto Mono"_s, u"Droid Sans Mono"_s, u"Courier New"_s});
    if (run.style.link) f.setForeground(quoted && look.quoteLink.isValid() ? look.quoteLink : look.link);
    return f;
}

}  // namespace

FormattedText::FormattedText(QList<TextBlock> blocks, MessageTextLook look, double maxWidth)
    : blocks_(std::move(blocks)), look_(std::move(look)), maxWidth_(maxWidth) {
    // A negative maxWidth leaves lines effectively unwrapped, at a limit of 1e6 in layOut.
    layOut();
}

// Uses one line feed per gap, matching the +1 that layOut adds between block offsets.
QString FormattedText::drawnText() const {
    QStringList texts;
    for (const auto& b : blocks_) texts << b.text();
    return texts.join(u'\n');
}

void FormattedText::layOut() {
    // Rebuilds from scratch, because the boxes are appended run by run.
    laid_.clear();
    spoilerBoxes_.clear();
    emojiBoxes_.clear();
    double y = 0, width = 0;
    int offset = 0;
    for (qsizetype i = 0; i < blocks_.size(); ++i) {
        const TextBlock& block = blocks_[i];
        const bool first = i == 0, last = i == blocks_.size() - 1;
        QFont font = look_.font;
        // A quote's font is two pixels smaller, set in points: 16 px becomes 14 px, which is 10.5
        // pt. The floor of 1 keeps the size positive.
        if (block.quote)
            font.setPointSizeF(std::max(1.0, pixelsOf(font) - 2) * 72.0 / 96.0);  // quotes read two sizes smaller
        // A set line height scales with the font: look.lineHeight 20 on a 16 px base becomes 17.5
        // in a 14 px quote. With none set, the font's own height is used.
        const double lineHeight = look_.lineHeight > 0 ? look_.lineHeight * pixelsOf(font) / pixelsOf(look_.font)
                                                       : QFontMetricsF(font).height();
        // The layout sees each object character as a no-break space (the object character
        // itself gets no advance without a document); offsets stay the same.
        auto layout = std::make_shared<QTextLayout>(QString(block.text()).replace(QChar(0xFFFC), QChar(0x00A0)), font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        QList<QTextLayout::FormatRange> formats;
        int at = 0;
        for (const auto& run : block.runs) {
            formats.push_back({at, int(run.text.size()), formatOf(run, look_, block.quote, font)});
            at += int(run.text.size());
        }
        layout->setFormats(formats);
        // Quote text wraps 34 narrower, leaving room for the quote block's insets. The floor of 1
        // keeps a tiny maxWidth from giving a zero or negative line width.
        const double textMax = maxWidth_ < 0 ? 1e6 : std::max(1.0, block.quote ? maxWidth_ - kQuoteExtra : maxWidth_);
        layout->beginLayout();
        double ly = 0, natural = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(textMax);
            // Each line gets a slot of lineHeight and is centred in it, so a 17-high line in a 20
            // slot sits 1.5 down. natural keeps the widest line.
            line.setPosition(QPointF(0, ly + (lineHeight - line.height()) / 2));
            ly += lineHeight;
            natural = std::max(natural, line.naturalTextWidth());
        }
        layout->endLayout();
        Laid l{layout, QPointF(0, y), QRectF(), ly, first, offset, int(block.text().size()), natural};
        if (block.quote) {
            // Quote padding is 8 above when the quote opens a message of several blocks, otherwise
            // 6. It is 6 below when the quote is the only block, otherwise 7.
            const double top = first && !last ? 8 : 6;
            const double bottom = first && last ? 6 : 7;
            double w = natural + kQuoteExtra;
            // A quote wider than 70% of maxWidth stretches to the full width: with maxWidth 300
            // and natural 200, the width 234 exceeds 210, so it becomes 300.
            if (maxWidth_ >= 0 && w > 0.7 * maxWidth_) w = maxWidth_;
            l.origin = QPointF(kQuoteLeft, y + top);
            l.quoteBox = QRectF(0, y, w, top + ly + bottom);
            y += top + ly + bottom;
            width = std::max(width, w);
        } else {
            y += ly;
            width = std::max(width, natural);
        }
        // Spoiler boxes are measured once here; the cover only paints over them.
        at = 0;
        for (const auto& run : block.runs) {
            // A spoiler run gets one box per line it spans, grown by 1 on each side; spoilerAt
            // tests against these grown boxes.
            if (run.style.spoiler && !run.text.isEmpty())
                for (const QRectF& r : rangeBoxes(l, at, at + int(run.text.size())))
                    spoilerBoxes_.push_back(r.adjusted(-1, -1, 1, 1));
            if (run.style.emoji) {
                const double side = emojiSideOf(look_, font);
                // Each emoji character gets its own square, left-aligned on its character box and
                // centred on it vertically, so emoji in a wrapped run are still placed. The third
                // field records whether the emoji lies under a spoiler.
                for (int c = 0; c < run.text.size(); ++c)
                    for (const QRectF& r : rangeBoxes(l, at + c, at + c + 1))
                        emojiBoxes_.push_back({*run.style.emoji,
                                               QRectF(r.left(), r.center().y() - side / 2, side, side),
                                               run.style.spoiler});
            }
            at += int(run.text.size());
        }
        laid_.push_back(l);
        offset += int(block.text().size()) + 1;
    }
    size_ = QSizeF(std::ceil(width), std::ceil(y));
}

// Turns a block-relative range into one box per line it touches, each clipped to that line's part
// of the range. min and abs keep the box valid when right-to-left text puts the end left of the
// start.
QList<QRectF> FormattedText::rangeBoxes(const Laid& laid, int start, int end) const {
    QList<QRectF> boxes;
    const QTextLayout& layout = *laid.layout;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const int ls = line.textStart(), le = ls + line.textLength();
        const int s = std::max(start, ls), e = std::min(end, le);
        if (s >= e) continue;
        const double x1 = line.cursorToX(s), x2 = line.cursorToX(e);
        boxes.push_back(QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()).translated(laid.origin));
    }
    return boxes;
}

// Returns the point just after the last character, at the bottom of its line. No blocks, or no
// lines, give the default value. A trailing quote gives no point and sets the flag. Right-to-left
// text moves the point to the full width.
FormattedText::LineEnd FormattedText::lastLineEnd() const {
    if (laid_.isEmpty()) return {};
    const Laid& l = laid_.last();
    if (!l.quoteBox.isEmpty()) return {std::nullopt, true};
    const QTextLayout& layout = *l.layout;
    if (layout.lineCount() == 0) return {};
    const QTextLine line = layout.lineAt(layout.lineCount() - 1);
    double x = line.cursorToX(line.textStart() + line.textLength());
    if (layout.text().isRightToLeft()) x = size_.width();
    return {l.origin + QPointF(x, line.y() + line.height()), false};
}

std::optional<FormattedText::Hit> FormattedText::hitOf(const QString& query) const {
    if (message_html::stripWhite(query).isEmpty()) return std::nullopt;
    const auto range = message_search::searchHighlightIn(drawnText(), query);
    if (!range) return std::nullopt;
    // Finds the block holding the match's start and cuts the end at that block's end. With blocks
    // "ab" and "cde", a match at 3..5 gives block 1, start 0, end 2.
    int b = 0;
    for (qsizetype i = 0; i < blocks_.size(); ++i) {
        const int length = int(blocks_[i].text().size());
        if (b + length > range->first) return Hit{int(i), range->first - b, std::min(range->second, b + length) - b};
        b += length + 1;
    }
    return std::nullopt;
}

QList<QRectF> FormattedText::hitBoxes(const Hit& hit) const {
    if (hit.block < 0 || hit.block >= laid_.size()) return {};
    QList<QRectF> boxes;
    for (const QRectF& r : rangeBoxes(laid_[hit.block], hit.start, hit.end))
        boxes.push_back(r.adjusted(-2.5, 0, 2.5, 0));
    return boxes;
}

void FormattedText::paint(QPainter& p, QPointF topLeft, const PaintOptions& options) const {
    p.save();
    p.translate(topLeft);
    const bool wiping = options.wipe && !options.spoilersShown && options.wipe->second > 0;
    // The first pass draws everything, with spoiler text transparent unless spoilers are shown.
    paintBody(p, options, options.spoilersShown ? Show::shown : Show::hidden);
    if (!options.spoilersShown) {
        QPainterPath circle;
        if (wiping) {
            const auto& [centre, radius] = *options.wipe;
            circle.addEllipse(centre, radius, radius);
            QPainterPath outside;
            // Dust is clipped to everything except the wipe circle. The rectangle reaches 4 beyond
            // the text so that the grown spoiler boxes fit inside it.
            outside.addRect(QRectF(QPointF(-4, -4), size_ + QSizeF(8, 8)));
            p.save();
            p.setClipPath(outside.subtracted(circle), Qt::IntersectClip);
        }
        spoiler::paintDust(p, spoilerBoxes_, look_.text, spoiler::kTextDensity, options.dustTime);
        if (wiping) {
            p.restore();
            // Restoring and then saving again drops the outside clip; intersecting that clip with
            // the circle would leave nothing. Inside the circle, the Show::only pass draws just
            // the spoiler text and emoji over the first pass.
            p.save();
            p.setClipPath(circle, Qt::IntersectClip);
            paintBody(p, options, Show::only);
            p.restore();
        }
    }
    p.restore();
}

void FormattedText::paintBody(QPainter& p, const PaintOptions& options, Show show) const {
    const bool only = show == Show::only;
    // The Show::only pass skips the selection and quote boxes, since the first pass already drew
    // them. Search hits are drawn only when spoilers are shown.
    if (!only && options.selection && options.selectionColor.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(options.selectionColor);
        for (const QRectF& r : selectionBoxes(options.selection->first, options.selection->second)) p.drawRect(r);
    }
    if (show == Show::shown && options.hit && look_.hitFill.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(look_.hitFill);
        for (const QRectF& r : hitBoxes(*options.hit)) p.drawRoundedRect(r, 5, 5);
    }
    for (qsizetype i = 0; i < laid_.size(); ++i) {
        const Laid& l = laid_[i];
        const TextBlock& block = blocks_[i];
        if (!only && !l.quoteBox.isEmpty()) {
            // The quote box starts 4.66 below the block's top for the first block and 3 below it
            // otherwise, and ends 4 below the text. The 3-wide accent bar is clipped to the box so
            // it follows the box's rounded corners.
            const double s = l.first ? 4.66 : 3;
            QPainterPath box;
            box.addRoundedRect(QRectF(QPointF(l.quoteBox.left(), l.quoteBox.top() + s),
                                      QPointF(l.quoteBox.right(), l.origin.y() + l.textHeight + 4)),
                               5, 5);
            p.fillPath(box, look_.quoteFill);
            p.save();
            p.setClipPath(box);
            p.fillRect(QRectF(l.quoteBox.left(), l.quoteBox.top(), 3, l.quoteBox.height()), look_.accent);
            p.restore();
        }
        // Painting-only changes go through draw-time formats, so the layout is never redone.
        QList<QTextLayout::FormatRange> overrides;
        int at = 0;
        for (const auto& run : block.runs) {
            const int n = int(run.text.size());
            // In the hidden pass, spoiler runs are made transparent; in the Show::only pass, every
            // non-spoiler run is. The shown pass hides nothing. Underline is switched off so
            // hidden text leaves no line. A hovered link is underlined only when links are not
            // underlined already.
            if (run.style.spoiler == (show == Show::hidden) && show != Show::shown) {
                QTextCharFormat hidden;
                hidden.setForeground(Qt::transparent);
                hidden.setFontUnderline(false);
                overrides.push_back({at, n, hidden});
            } else if (run.style.link && options.hoveredLink == run.style.link && !look_.underlineLinks) {
                QTextCharFormat under;
                under.setFontUnderline(true);
                overrides.push_back({at, n, under});
            }
            at += n;
        }
        p.setPen(look_.text);
        l.layout->draw(&p, l.origin, overrides);
    }
    for (const EmojiBox& e : emojiBoxes_) {
        // Spoiler emoji are skipped while spoilers are hidden. In the Show::only pass the other
        // emoji are skipped, since the first pass drew them.
        if (e.inSpoiler ? show == Show::hidden : only) continue;  // unseen under the cover
        if (options.drawEmoji) {
            options.drawEmoji(p, e.emoji, e.box);
        } else {
            p.setPen(look_.text);
            p.drawText(e.box, Qt::AlignCenter, e.emoji.alt);
        }
    }
}

// The first line, in block order, whose natural text rectangle holds the point gives the block and
// the cursor on that line; the right edge counts as inside. A point off every line gives null.
const FormattedText::Laid* FormattedText::laidAt(QPointF point, int* position) const {
    for (const Laid& l : laid_) {
        const QTextLayout& layout = *l.layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const QRectF r = line.naturalTextRect().translated(l.origin);
            if (point.y() < r.top() || point.y() >= r.bottom() || point.x() < r.left() || point.x() > r.right())
                continue;
            *position = line.xToCursor(point.x() - l.origin.x(), QTextLine::CursorOnCharacter);
            return &l;
        }
    }
    return nullptr;
}

int FormattedText::offsetAt(QPointF point) const {
    int position = 0;
    const Laid* l = laidAt(point, &position);
    return l ? l->offset + position : -1;
}

std::optional<QString> FormattedText::linkAt(QPointF point, bool spoilersShown) const {
    const TextRun* run = runOf(charAt(point));
    if (!run || (run->style.spoiler && !spoilersShown)) return std::nullopt;  // a covered spoiler takes the tap
    return run->style.link;
}

bool FormattedText::spoilerAt(QPointF point) const {
    return std::any_of(spoilerBoxes_.begin(), spoilerBoxes_.end(), [&](const QRectF& r) { return r.contains(point); });
}

QRectF FormattedText::boxOf(const Laid& laid) const {
    return QRectF(laid.origin, QSizeF(laid.width, laid.textHeight));
}

// Finds the run holding a drawnText() offset and, when asked, writes that run's starting offset to
// runStart. A negative offset gives null.
const TextRun* FormattedText::runOf(int offset, int* runStart) const {
    if (offset < 0) return nullptr;
    for (qsizetype i = 0; i < laid_.size(); ++i) {
        const Laid& l = laid_[i];
        if (offset < l.offset || offset >= l.offset + l.length) continue;
        int at = l.offset;
        for (const auto& run : blocks_[i].runs) {
            if (offset < at + run.text.size()) {
                if (runStart) *runStart = at;
                return &run;
            }
            at += int(run.text.size());
        }
    }
    return nullptr;  // the line feed between blocks
}

int FormattedText::charAt(QPointF point) const {
    for (const Laid& l : laid_) {
        if (!boxOf(l).contains(point)) continue;
        // The nearest cursor lies between characters, so the characters after it and before it are
        // both tried. A point in the right half of character 5 gives o = 6, and character 5 then
        // matches. The first block whose box holds the point decides; a point in that box but on
        // no character gives -1.
        const int o = nearestOffset(point) - l.offset;
        for (const int c : {o, o - 1}) {
            if (c < 0 || c >= l.length) continue;
            for (const QRectF& r : rangeBoxes(l, c, c + 1))
                if (r.contains(point)) return l.offset + c;
        }
        return -1;
    }
    return -1;
}

bool FormattedText::overText(QPointF point) const {
    return std::any_of(laid_.begin(), laid_.end(), [&](const Laid& l) { return boxOf(l).contains(point); });
}

int FormattedText::nearestOffset(QPointF point) const {
    // Picks the block nearest the point vertically, keeping the earlier block on a tie, so even a
    // point outside all text maps to an offset. -1 comes back only when there are no blocks.
    const Laid* best = nullptr;
    double bestDistance = 0;
    for (const Laid& l : laid_) {
        const double y = point.y() - l.origin.y();
        const double d = y < 0 ? -y : y > l.textHeight ? y - l.textHeight : 0;
        if (!best || d < bestDistance) best = &l, bestDistance = d;
    }
    if (!best) return -1;
    const QTextLayout& layout = *best->layout;
    if (layout.lineCount() == 0) return best->offset;
    // y is clamped into the block, so the search always finds a line; below the last line, the
    // last line is kept.
    const double y = std::clamp(point.y() - best->origin.y(), 0.0, std::max(0.0, best->textHeight - 1));
    int lineIndex = layout.lineCount() - 1;
    for (int i = 0; i < layout.lineCount(); ++i)
        if (y < layout.lineAt(i).y() + layout.lineAt(i).height()) {
            lineIndex = i;
            break;
        }
    const int position = layout.lineAt(lineIndex).xToCursor(point.x() - best->origin.x());
    return best->offset + std::clamp(position, 0, best->length);
}

std::optional<QString> FormattedText::handlerAt(QPointF point, bool spoilersShown) const {
    int start = 0;
    const TextRun* run = runOf(charAt(point), &start);
    if (!run) return std::nullopt;
    // A hidden spoiler takes precedence over any link or code inside it. Code returns "code:"
    // followed by the run's start in drawnText(), so a run starting at 12 gives "code:12".
    if (run->style.spoiler && !spoilersShown) return u"spoiler"_s;
    if (run->style.link) return run->style.link;
    if (run->style.code) return u"code:"_s + QString::number(start);
    return std::nullopt;
}

std::pair<int, int> FormattedText::wordAt(int offset) const {
    for (const Laid& l : laid_) {
        // An offset at a block's end still counts and is moved onto the last character. An empty
        // block gives an empty range.
        if (offset < l.offset || offset > l.offset + l.length) continue;
        if (l.length == 0) return {offset, offset};
        const QString text = l.layout->text();
        const int at = std::min(offset - l.offset, l.length - 1);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        finder.setPosition(at);
        // At a word boundary the range starts there, otherwise at the previous boundary. A
        // boundary that is not found comes back as -1 and falls back to the block's start or end.
        int from = finder.isAtBoundary() ? at : int(finder.toPreviousBoundary());
        if (from < 0) from = 0;
        finder.setPosition(at);
        int to = int(finder.toNextBoundary());
        if (to < 0) to = l.length;
        return {l.offset + from, l.offset + std::min(to, l.length)};
    }
    return {offset, offset};
}

std::pair<int, int> FormattedText::paragraphAt(int offset) const {
    const QString text = drawnText();
    const int o = std::clamp(offset, 0, int(text.size()));
    // The paragraph's bounds are the line feeds around the clamped offset. In "ab\ncde", offset 4
    // gives 3..6, and offset 2, the line feed itself, gives 0..2.
    const int start = o == 0 ? 0 : int(text.lastIndexOf(u'\n', o - 1)) + 1;
    const int feed = int(text.indexOf(u'\n', o));
    return {start, feed < 0 ? int(text.size()) : feed};
}

QList<QRectF> FormattedText::selectionBoxes(int start, int end) const {
    QList<QRectF> boxes;
    for (const Laid& l : laid_) {
        // Clips the range to each block and converts it to block-relative bounds, so the line
        // feeds between blocks get no box.
        const int s = std::max(start, l.offset) - l.offset, e = std::min(end, l.offset + l.length) - l.offset;
        if (s < e) boxes += rangeBoxes(l, s, e);
    }
    return boxes;
}

// plain and copy pass the same range to message_copy::copiedText and differ only in its last
// argument.
QString FormattedText::plain(int start, int end) const {
    return message_copy::copiedText(blocks_, start, end, false);
}

QString FormattedText::copy(int start, int end) const {
    return message_copy::copiedText(blocks_, start, end, true);
}
