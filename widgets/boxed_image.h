#pragma once

// Pictures decoded no larger than they are shown: the box (in physical pixels) is part of
// the key, so one source in two boxes is two entries and one box shared is one. Decoding
// runs on a worker thread.

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct BoxedImageKey {
    QString source;  // the wrapped picture's own key (a path, a reference)
    int width = 1;
    int height = 1;
    bool cover = false;

    bool operator==(const BoxedImageKey&) const = default;
};

size_t qHash(const BoxedImageKey& key, size_t seed = 0);

namespace boxed_image {

// The box in physical pixels: without a logical box the window's physical size rounded up
// to multiples of 256 (at least 256), else the box × the ratio; then × zoom, rounded up, ≥ 1.
QSize boxFor(QSize windowPixels, std::optional<QSizeF> box, double ratio, double zoom = 1);

// The decode size of a w × h source in a W × H box: the larger factor with cover, the
// smaller without; never enlarged; unchanged for a zero side.
QSize targetSize(QSize source, QSize box, bool cover);

// Decodes at the target size on a worker; a null image when the bytes are no picture.
QCoro::Task<QImage> decode(QByteArray bytes, QSize box, bool cover);

// The process's decoded pictures, by key (about 64 MiB of pixels).
QCache<BoxedImageKey, QImage>& cache();

// The cached picture of the key, else decoded from `bytes` and cached.
QCoro::Task<QImage> load(BoxedImageKey key, QByteArray bytes);

}  // namespace boxed_image
