#include "features/desktop/badge_images.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace badge_images {

namespace {

int usableSize(int smallIconSize) {
    return smallIconSize > 0 ? smallIconSize : 16;
}

QString twoDigits(int n) {
    return QString::number(n).rightJustified(2, u'0');
}

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QFont counterFont(int pixelSize) {
    QFont font(u"Open Sans"_s);
    font.setPixelSize(std::max(1, pixelSize));
    // The same picture on every machine: no hinting differences between font set-ups.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

}  // namespace

QColor counterColor(bool muted) {
    return muted ? QColor::fromRgba(0xFF888888) : QColor::fromRgba(0xFFF23C34);
}

QString badgeCountText(int count) {
    if (count < 1000) return QString::number(std::max(0, count));
    return u".."_s + twoDigits(count % 100);
}

QString smallCounterText(int count) {
    if (count < 100) return QString::number(std::max(0, count));
    return u".."_s + QString::number(count % 10);
}

int counterLayerSize(int smallIconSize) {
    return smallIconSize == 16 || smallIconSize == 20 || smallIconSize == 24 ? smallIconSize : 32;
}

CounterLook counterLayerLook(int layerSize, int textLength) {
    // Rows by layer size; columns for 1, 2 and 3 or more characters.
    static const CounterLook looks[4][3] = {
        {{11, 5, 8}, {11, 2, 7}, {8, 1, 3}},
        {{14, 6, 10}, {13, 2, 9}, {10, 1, 5}},
        {{17, 7, 12}, {16, 3, 11}, {12, 1, 6}},
        {{22, 9, 16}, {20, 4, 14}, {16, 2, 8}},
    };
    const int row = layerSize == 16 ? 0 : layerSize == 20 ? 1 : layerSize == 24 ? 2 : 3;
    const int column = textLength <= 1 ? 0 : textLength == 2 ? 1 : 2;
    return looks[row][column];
}

CounterLook smallCounterLook(int size, int textLength) {
    const bool several = textLength > 1;
    return {size / 2, several ? size / 16 : size / 8, several ? size / 5 : size / 4};
}

void paintCounter(QPainter& p, const QString& text, const CounterLook& look, const QColor& color, int corner) {
    const QFont font = counterFont(look.fontSize);
    const QFontMetricsF metrics(font);
    const double w = std::ceil(metrics.horizontalAdvance(text));
    const double h = std::round(metrics.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const QRectF box(corner - w - 2 * look.padding, corner - h, w + 2 * look.padding, h);
    p.drawRoundedRect(box, look.radius, look.radius);
    p.setFont(font);
    p.setPen(Qt::white);
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(QRectF(corner - w - look.padding, corner - h, w, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               text);
    p.restore();
}

QImage counterLayer(int count, bool muted, int smallIconSize) {
    const int size = counterLayerSize(usableSize(smallIconSize));
    const QString text = badgeCountText(count);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintCounter(p, text, counterLayerLook(size, int(text.size())), counterColor(muted), size);
    p.end();
    return image;
}

QImage iconWithSmallCounter(const QImage& logo, int count, bool muted, int smallIconSize) {
    const int size = usableSize(smallIconSize);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!logo.isNull()) p.drawImage(QRectF(0, 0, size, size), logo);
    if (count != 0) {
        const QString text = smallCounterText(count);
        paintCounter(p, text, smallCounterLook(size, int(text.size())), counterColor(muted), size);
    }
    p.end();
    return image;
}

QByteArray counterLayerPng(int count, bool muted, int smallIconSize) {
    return pngOf(counterLayer(count, muted, smallIconSize));
}

QByteArray iconWithSmallCounterPng(const QImage& logo, int count, bool muted, int smallIconSize) {
    return pngOf(iconWithSmallCounter(logo, count, muted, smallIconSize));
}

}  // namespace badge_images
