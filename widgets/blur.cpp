/*
 * Blurs images with three box passes per axis, each a sliding sum along rows. Columns are blurred
 * by transposing, blurring the rows and transposing back. backdropNow shrinks the picture until
 * the remaining sigma is small, blurs it and scales it back up, and backdrop runs that on the
 * thread pool.
 */
#include "widgets/blur.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <vector>

namespace blur {

namespace {

// One box pass of radius r along rows (horizontal) of premultiplied ARGB32.
void boxRows(const QImage& from, QImage& to, int r) {
    // Each output is the truncated mean of 2r+1 pixels, with indices past either edge clamped to
    // the edge pixel. A channel sum never exceeds 255·span, so int holds it.
    const int w = from.width(), h = from.height();
    const int span = 2 * r + 1;
    for (int y = 0; y < h; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(from.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(to.scanLine(y));
        int sa = 0, sr = 0, sg = 0, sb = 0;
        for (int i = -r; i <= r; ++i) {
            const QRgb c = in[std::clamp(i, 0, w - 1)];
            sa += qAlpha(c), sr += qRed(c), sg += qGreen(c), sb += qBlue(c);
        }
        for (int x = 0; x < w; ++x) {
            out[x] = qRgba(sr / span, sg / span, sb / span, sa / span);
            // Slides the window one pixel right by adding the pixel entering at x+r+1 and removing
            // the one leaving at x−r. Each output therefore costs the same work whatever r is.
            const QRgb add = in[std::min(x + r + 1, w - 1)];
            const QRgb sub = in[std::max(x - r, 0)];
            sa += qAlpha(add) - qAlpha(sub), sr += qRed(add) - qRed(sub);
            sg += qGreen(add) - qGreen(sub), sb += qBlue(add) - qBlue(sub);
        }
    }
}

QImage transposed(const QImage& image) {
    // The matrix swaps x and y, so a w×h image becomes h×w, and applying it twice restores the
    // orientation.
    return image.transformed(QTransform(0, 1, 1, 0, 0, 0));
}

}  // namespace

QImage gaussian(const QImage& image, double sigma) {
    if (sigma <= 0 || image.isNull()) return image;
    // Three boxes of this width approximate the Gaussian of sigma.
    const int r = std::max(1, int(std::lround((std::sqrt(12 * sigma * sigma / 3 + 1) - 1) / 2)));
    QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage b(a.size(), a.format());
    // Pass 0 blurs rows and transposes, and pass 1 blurs the former columns and transposes back.
    // After each three swaps the latest result sits in a, and b is reallocated because the
    // transpose swapped width and height.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 3; ++i) {
            boxRows(a, b, r);
            std::swap(a, b);
        }
        a = transposed(a);
        b = QImage(a.size(), a.format());
    }
    a.setDevicePixelRatio(image.devicePixelRatio());
    return a;
}

double downScaleFor(double sigma) {
    double scale = 1;
    while (sigma * scale > 4 && scale > 1.0 / 8) scale /= 2;
    return scale;
}

QImage backdropNow(const QImage& grab, double sigma) {
    if (grab.isNull()) return grab;
    // Sigma is logical and is turned into physical pixels. At ratio 2, an 800×600 grab with sigma
    // 10 has physical sigma 20 and scale 1/8, so the blur runs on 100×75 at sigma 2.5.
    const double scale = downScaleFor(sigma * grab.devicePixelRatio());
    const QSize small(std::max(1, int(grab.width() * scale)), std::max(1, int(grab.height() * scale)));
    QImage down = grab.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Ratio 1 makes the blur count sigma in the small image's own pixels.
    down.setDevicePixelRatio(1);
    QImage blurred = gaussian(down, sigma * grab.devicePixelRatio() * scale);
    QImage up = blurred.scaled(grab.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    up.setDevicePixelRatio(grab.devicePixelRatio());
    return up;
}

QFuture<QImage> backdrop(QImage grab, double sigma) {
    return QtConcurrent::run([grab = std::move(grab), sigma] { return backdropNow(grab, sigma); });
}

}  // namespace blur
