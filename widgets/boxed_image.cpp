/*
 * Chooses a physical box from the window or a logical box, then a decode size that fills or fits
 * that box without enlarging. The image is decoded at that size on a worker and kept in one
 * process-wide cache, bounded by cost and keyed by source, box and cover.
 */
#include "widgets/boxed_image.h"

#include <QBuffer>
#include <QHashFunctions>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>

size_t qHash(const BoxedImageKey& key, size_t seed) {
    // Hashes every field that the defaulted == compares, so equal keys hash equal.
    return qHashMulti(seed, key.source, key.width, key.height, key.cover);
}

namespace boxed_image {

QSize boxFor(QSize windowPixels, std::optional<QSizeF> box, double ratio, double zoom) {
    QSizeF b;
    if (!box) {
        // Steps of 256 keep the key while a window is resized a little.
        const auto step = [](int v) { return std::max(256, (v + 255) / 256 * 256); };
        // For example, 1000 becomes 1024, while 100 and 0 both become 256.
        b = QSizeF(step(windowPixels.width()), step(windowPixels.height()));
    } else {
        b = *box * ratio;
    }
    // Subtracting 1e−9 stops a product that floating error lifts just past a whole number, like
    // 300.0000000001, from rounding up to 301.
    return {std::max(1, int(std::ceil(b.width() * zoom - 1e-9))),
            std::max(1, int(std::ceil(b.height() * zoom - 1e-9)))};
}

QSize targetSize(QSize source, QSize box, bool cover) {
    const int w = source.width(), h = source.height();
    if (w <= 0 || h <= 0) return source;
    const double fx = double(box.width()) / w, fy = double(box.height()) / h;
    // A 4000×3000 source in a 1024×1024 box: cover takes 0.341 and gives 1365×1024, while fit
    // takes 0.256 and gives 1024×768.
    const double f = cover ? std::max(fx, fy) : std::min(fx, fy);
    if (f >= 1) return source;
    return {std::max(1, int(std::lround(w * f))), std::max(1, int(std::lround(h * f)))};
}

QCoro::Task<QImage> decode(QByteArray bytes, QSize box, bool cover) {
    // Named before it is awaited: a temporary inside a co_await operand is destroyed twice.
    QFuture<QImage> work = QtConcurrent::run([bytes = std::move(bytes), box, cover] {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        // When the format reports no size, natural is invalid and the picture is read at full
        // size.
        const QSize natural = reader.size();
        if (natural.isValid()) {
            const QSize target = targetSize(natural, box, cover);
            if (target != natural) reader.setScaledSize(target);
        }
        return reader.read();
    });
    QImage image = co_await work;
    co_return image;
}

QCache<BoxedImageKey, QImage>& cache() {
    // The capacity is counted in the costs passed to insert, and the cache owns and deletes its
    // images.
    static QCache<BoxedImageKey, QImage> images(64 * 1024 * 1024);
    return images;
}

QCoro::Task<QImage> load(BoxedImageKey key, QByteArray bytes) {
    // A hit returns a copy of the cached image without awaiting anything.
    if (QImage* hit = cache().object(key)) co_return *hit;
    auto decoding = decode(std::move(bytes), QSize(key.width, key.height), key.cover);
    QImage image = co_await decoding;
    // Null results are not cached, so failing bytes are decoded again on each load. The cost is
    // the pixel bytes, capped at the capacity so that it fits an int.
    if (!image.isNull())
        cache().insert(key, new QImage(image), int(std::min<qsizetype>(image.sizeInBytes(), 64 * 1024 * 1024)));
    co_return image;
}

}  // namespace boxed_image
