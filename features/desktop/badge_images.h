#pragma once

// The unread count as pictures for the taskbar: the counter layer (a rounded counter on a
// transparent square, laid over the taskbar button) and the app logo with a small counter in
// its corner (the window's small icon). Pure: the same count and size give the same bytes.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

class QPainter;

namespace badge_images {

// Font size, horizontal padding and corner radius, in pixels of the picture.
struct CounterLook {
    int fontSize = 0;
    int padding = 0;
    int radius = 0;
    bool operator==(const CounterLook&) const = default;
};

// Grey for a muted badge, else red.
QColor counterColor(bool muted);

// Below 1000 the count; from 1000 on ".." and its last two digits ("..05").
QString badgeCountText(int count);
// Below 100 the count; from 100 on ".." and its last digit.
QString smallCounterText(int count);

// The small icon size itself for 16, 20 and 24; 32 for every other size.
int counterLayerSize(int smallIconSize);
// The look of the layer's counter by layer size and text length.
CounterLook counterLayerLook(int layerSize, int textLength);
// The look of the small icon's counter: font S/2, padding S/16 (S/8 for one character),
// radius S/5 (S/4 for one character).
CounterLook smallCounterLook(int smallIconSize, int textLength);

// Paints one counter with its bottom-right corner at (corner, corner): white digits in the
// desktop family over a rounded rectangle of `color`.
void paintCounter(QPainter& p, const QString& text, const CounterLook& look, const QColor& color, int corner);

// The pictures (a size that is not positive counts as 16, the size used when unknown).
QImage counterLayer(int count, bool muted, int smallIconSize);
QImage iconWithSmallCounter(const QImage& logo, int count, bool muted, int smallIconSize);
QByteArray counterLayerPng(int count, bool muted, int smallIconSize);
QByteArray iconWithSmallCounterPng(const QImage& logo, int count, bool muted, int smallIconSize);

}  // namespace badge_images
