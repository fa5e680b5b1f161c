/*
 * Lays out and paints a link preview block. The constructor fixes the fonts from the theme styles
 * or from an explicit pixel size. layOut must run before paint: it places the text blocks, the
 * note pill and the picture box, and stores the size. paint then draws everything inside a
 * rounded, clipped frame. All boxes are measured from the text origin and shifted by the frame
 * insets at the end of layOut, so paint only offsets them by the top-left it is given.
 */
#include "features/bubbles/preview_block.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The frame's insets: the bar side, above, the far side, below.
constexpr double kLeft = 9, kTop = 4, kRight = 6, kBottom = 6;

// The size is rounded and kept at least 1, so 0.4 gives 1 px. None leaves the theme's font as it
// is.
QFont sized(QFont f, std::optional<double> size) {
    if (size) f.setPixelSize(std::max(1, int(std::round(*size))));
    return f;
}

}  // namespace

namespace preview_block {

// Example: 4000x1000 gives 4, clamped to 3. 500x1000 gives 0.5, clamped to 1. A zero or negative
// side gives 16/9.
double pictureRatio(std::optional<QSize> size) {
    if (!size || size->width() <= 0 || size->height() <= 0) return 16.0 / 9.0;
    return std::clamp(double(size->width()) / size->height(), 1.0, 3.0);
}

// Negative durations show as 0:00. Example: 3725 s gives 1:02:05 and 65 s gives 1:05; minutes are
// not padded below an hour.
QString durationText(std::chrono::seconds d) {
    const qint64 s = std::max<qint64>(0, d.count());
    const auto two = [](qint64 n) { return QString::number(n).rightJustified(2, u'0'); };
    if (s >= 3600) return QString::number(s / 3600) + u':' + two(s / 60 % 60) + u':' + two(s % 60);
    return QString::number(s / 60) + u':' + two(s % 60);
}

}  // namespace preview_block

PreviewBlock::PreviewBlock(preview_block::Input in, const RavlenText& styles, QColor badgeFill, QColor badgeText)
    : in_(std::move(in)), badgeFill_(badgeFill), badgeText_(badgeText) {
    siteFont_ = sized(text_layout::fontOf(styles.quoteName, 14), in_.fontSize);
    titleFont_ = siteFont_;
    titleFont_.setWeight(QFont::Bold);
    textFont_ = sized(text_layout::fontOf(styles.quoteText, 14), in_.fontSize);
    // Only theme sizes get the theme's line height; with an explicit size, -1 is passed to the
    // text blocks instead.
    siteLine_ = in_.fontSize ? -1 : text_layout::lineHeightOf(styles.quoteName, 14);
    textLine_ = in_.fontSize ? -1 : text_layout::lineHeightOf(styles.quoteText, 14);
    noteFont_ = textFont_;
    // The note is 3 px smaller than the explicit size, else than the text font's pixel size, else
    // than 14, and never below 1. Example: 16 gives 13.
    noteFont_.setPixelSize(std::max(
        1, int(std::round(in_.fontSize.value_or(textFont_.pixelSize() > 0 ? textFont_.pixelSize() : 14) - 3))));
    badgeFont_ = text_layout::fontOf(styles.badge, 13);
    badgeFont_.setPixelSize(11);
    if (in_.picture) image_ = *in_.picture;
}

QSizeF PreviewBlock::layOut(double maxWidth) {
    const double inner = std::max(1.0, maxWidth - kLeft - kRight);
    const bool small = in_.smallPicture && !image_.isNull();
    large_ = !in_.smallPicture && !image_.isNull();
    // A small picture takes 48 px plus a 10 px gap from the text column. Example: an inner width
    // of 300 leaves 242.
    const double column = small ? std::max(1.0, inner - 10 - preview_block::kSmallPicture) : inner;
    const auto block = [](const QString& text, const QFont& font, double width, int lines, double lineHeight) {
        TextBlock::Options o;
        o.text = text;
        o.font = font;
        o.width = width;
        o.maxLines = lines;
        o.elide = true;
        o.lineHeight = lineHeight;
        return TextBlock(o);
    };
    double noteWidth = 0;
    note_.reset();
    if (in_.note) {
        note_ = block(*in_.note, noteFont_, -1, 1, -1);
        // The room the note takes after the site line: a 6 px gap, the note's text and 10 px of
        // padding.
        noteWidth = 6 + note_->size().width() + 10;
    }
    site_ = block(in_.site, siteFont_, std::max(1.0, column - noteWidth), 1, siteLine_);
    double textWidth = site_.size().width() + noteWidth;
    double y = site_.size().height();
    if (note_) {
        const QSizeF n = note_->size() + QSizeF(10, 2);
        // The pill sits 6 px after the site text, 10 px wider and 2 px taller than the note,
        // centred on the site line.
        noteBox_ = QRectF(site_.size().width() + 6, (site_.size().height() - n.height()) / 2, n.width(), n.height());
    } else {
        noteBox_.reset();
    }
    title_.reset();
    text_.reset();
    if (in_.title) {
        title_ = block(*in_.title, titleFont_, column, 3, siteLine_);
        y += 2 + title_->size().height();
        textWidth = std::max(textWidth, title_->size().width());
    }
    if (in_.text) {
        // A missing line limit is passed to the text block as 0.
        text_ = block(*in_.text, textFont_, column, in_.textLines.value_or(0), textLine_);
        y += 2 + text_->size().height();
        textWidth = std::max(textWidth, text_->size().width());
    }
    // Without a picture the block is only as wide as its widest line, rounded up.
    double width = std::ceil(textWidth), height = y;
    pictureBox_ = {};
    if (small) {
        width = inner;
        pictureBox_ =
            QRectF(inner - preview_block::kSmallPicture, 0, preview_block::kSmallPicture, preview_block::kSmallPicture);
        height = std::max(height, preview_block::kSmallPicture);
    } else if (large_) {
        width = inner;
        // The large picture's height follows the clamped ratio. Example: an inner width of 300 at
        // 16:9 gives round(168.75) = 169, placed 6 px below the text.
        const double h = std::round(inner / preview_block::pictureRatio(in_.pictureSize));
        pictureBox_ = QRectF(0, y + 6, inner, h);
        height = y + 6 + h;
    } else if (in_.fullWidth) {
        width = inner;
    }
    // The boxes are shifted by the insets only here, after being measured from the text origin.
    pictureBox_.translate(kLeft, kTop);
    if (noteBox_) noteBox_->translate(kLeft, kTop);
    // The width is capped at maxWidth; the height is not.
    size_ = QSizeF(std::min(maxWidth, width + kLeft + kRight), height + kTop + kBottom);
    return size_;
}

void PreviewBlock::paint(QPainter& p, QPointF topLeft) const {
    // Uses the size from the last layOut; before any layOut the frame is empty.
    const QRectF frame(topLeft, size_);
    QPainterPath clip;
    clip.addRoundedRect(frame, 5, 5);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(clip);
    p.fillRect(frame, in_.background);
    // The 3 px accent bar lies within the left inset, so the text starts clear of it.
    p.fillRect(QRectF(frame.left(), frame.top(), 3, frame.height()), in_.accent);
    const QPointF at = topLeft + QPointF(kLeft, kTop);
    site_.draw(p, at, in_.accent);
    if (note_ && noteBox_) {
        const QRectF box = noteBox_->translated(topLeft);
        QColor fill = in_.accent;
        fill.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 8, 8);
        note_->draw(p, box.topLeft() + QPointF(5, 1), in_.accent);
    }
    // The vertical offsets repeat layOut's: each text block sits 2 px below the one above it.
    double y = site_.size().height();
    if (title_) {
        title_->draw(p, at + QPointF(0, y + 2), in_.textColor);
        y += 2 + title_->size().height();
    }
    if (text_) text_->draw(p, at + QPointF(0, y + 2), in_.textColor);
    if (!image_.isNull()) {
        const QRectF box = pictureBox_.translated(topLeft);
        QPainterPath round;
        round.addRoundedRect(box, 4, 4);
        p.save();
        p.setClipPath(round, Qt::IntersectClip);
        // Covering: the picture's middle, cut to the box's ratio.
        const double scale = std::max(box.width() / image_.width(), box.height() / image_.height());
        const QSizeF shown(box.width() / scale, box.height() / scale);
        const QRectF source(QPointF((image_.width() - shown.width()) / 2, (image_.height() - shown.height()) / 2),
                            shown);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box, image_, source);
        p.restore();
        // The play badge and the duration pill appear only on a large picture.
        if (large_ && in_.video) {
            const QRectF badge(box.center() - QPointF(24, 24), QSizeF(48, 48));
            p.setPen(Qt::NoPen);
            p.setBrush(badgeFill_);
            p.drawEllipse(badge);
            // A rounded play triangle of 32.
            const QPointF c = badge.center() + QPointF(2, 0);
            QPainterPath play;
            play.moveTo(c + QPointF(-7, -9));
            play.lineTo(c + QPointF(9, 0));
            play.lineTo(c + QPointF(-7, 9));
            play.closeSubpath();
            p.setBrush(badgeText_);
            p.setPen(QPen(badgeText_, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(play);
        }
        if (large_ && in_.duration) {
            const QString d = preview_block::durationText(*in_.duration);
            // The pill is the text's width plus 12 px, 18 px high with a radius of 9, so its ends
            // are fully round.
            const double w = text_layout::lineWidth(d, badgeFont_) + 12;
            const QRectF pill(box.left() + 4, box.top() + 4, w, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(badgeFill_);
            p.drawRoundedRect(pill, 9, 9);
            p.setPen(badgeText_);
            p.setFont(badgeFont_);
            p.drawText(pill, Qt::AlignCenter, d);
        }
    }
    // Pairs with the save at the start, dropping the frame clip, antialiasing, pen, brush and font
    // set here.
    p.restore();
}
