#pragma once

// The block of a link preview as painted items: the coloured bar, the site line with its
// note, the title, the description and the page's picture, small at the right or large
// under the text with a play badge and the video's length. Link previews in bubbles and
// the sponsored card draw it.

#include "theme/typography.h"
#include "widgets/text_layout.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>

#include <chrono>
#include <optional>

namespace preview_block {

struct Input {
    bool fullWidth = false;  // without a picture, take the whole available width
    QString site;
    std::optional<QString> note;
    std::optional<QString> title;
    std::optional<QString> text;
    std::optional<int> textLines;   // none: no limit
    std::optional<QImage> picture;  // decoded by whoever loaded it, off the UI thread
    std::optional<QSize> pictureSize;
    bool smallPicture = false;
    bool video = false;
    std::optional<std::chrono::seconds> duration;
    QColor accent, background, textColor;
    std::optional<double> fontSize;
};

// The picture's width over its height, clamped to 1..3; 16:9 when the size is unknown.
double pictureRatio(std::optional<QSize> size);
// "m:ss", from an hour "h:mm:ss".
QString durationText(std::chrono::seconds d);

inline constexpr double kSmallPicture = 48;

}  // namespace preview_block

class PreviewBlock {
public:
    // Fonts from the theme's styles; `badge` for the duration pill.
    PreviewBlock(preview_block::Input in, const RavlenText& styles, QColor badgeFill, QColor badgeText);

    // Lays the block out within `maxWidth`; the size it takes.
    QSizeF layOut(double maxWidth);
    QSizeF size() const { return size_; }
    void paint(QPainter& p, QPointF topLeft) const;
    // The note's box, in block coordinates.
    std::optional<QRectF> noteBox() const { return noteBox_; }
    bool hasPicture() const { return !image_.isNull(); }
    bool largePicture() const { return large_; }
    int titleLines() const { return title_ ? title_->lineCount() : 0; }
    int textLines() const { return text_ ? text_->lineCount() : 0; }
    bool textCut() const { return text_ && text_->cut(); }
    QRectF pictureBox() const { return pictureBox_; }

private:
    preview_block::Input in_;
    QFont siteFont_, titleFont_, textFont_, noteFont_, badgeFont_;
    double siteLine_ = 0, textLine_ = 0;
    QColor badgeFill_, badgeText_;
    QImage image_;
    bool large_ = false;
    TextBlock site_;
    std::optional<TextBlock> note_, title_, text_;
    std::optional<QRectF> noteBox_;
    QRectF pictureBox_;
    QSizeF size_;
};
