/*
 * Parses Lottie JSON once per key into a process-wide cache and answers its frame count, frame
 * rate or one frame drawn into an image, optionally recoloured. gunzip separately unpacks gzip
 * bytes with zlib, capped in size.
 */
#include "widgets/lottie_frame.h"

#include <QHash>
#include <QPainter>

#include <rlottie.h>
#include <zlib.h>

#include <memory>

namespace lottie_frame {

namespace {

rlottie::Animation* animationOf(const QByteArray& json, const QString& key) {
    // Animations are few (the icons and the emoji on screen): kept for the run.
    static QHash<QString, std::shared_ptr<rlottie::Animation>> parsed;
    // The key alone selects the entry: a later call with the same key gets the first parse,
    // whatever JSON it passes. A failed parse is not stored, so it is tried again on each call.
    if (auto it = parsed.find(key); it != parsed.end()) return it->get();
    std::shared_ptr<rlottie::Animation> a(
        rlottie::Animation::loadFromData(json.toStdString(), key.toStdString(), "", false).release());
    if (!a) return nullptr;
    return parsed.insert(key, a)->get();
}

}  // namespace

int frameCount(const QByteArray& json, const QString& key) {
    const auto* a = animationOf(json, key);
    return a ? int(a->totalFrame()) : 0;
}

double frameRate(const QByteArray& json, const QString& key) {
    const auto* a = animationOf(json, key);
    return a ? a->frameRate() : 0;
}

QImage render(const QByteArray& json, const QString& key, QSize size, int frame, std::optional<QColor> tint) {
    auto* a = animationOf(json, key);
    if (!a || size.isEmpty()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Asking for frame 120 of a 90-frame animation draws frame 89. An animation reporting 0 frames
    // draws frame 0.
    const int last = std::max(0, int(a->totalFrame()) - 1);
    // The image's own buffer and stride are the render surface, so the library draws straight into
    // it.
    rlottie::Surface surface(reinterpret_cast<uint32_t*>(image.bits()), size_t(size.width()), size_t(size.height()),
                             size_t(image.bytesPerLine()));
    a->renderSync(size_t(std::clamp(frame, 0, last)), surface);
    if (tint) {
        QPainter p(&image);
        // SourceIn keeps each pixel's alpha and replaces its colour with the tint.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), *tint);
    }
    return image;
}

std::optional<QByteArray> gunzip(const QByteArray& packed) {
    // 18 bytes is the smallest gzip member, header plus trailer, and the first two bytes must be
    // the gzip signature.
    if (packed.size() < 18 || uchar(packed[0]) != 0x1f || uchar(packed[1]) != 0x8b) return std::nullopt;
    z_stream z{};
    // 16 + MAX_WBITS makes zlib expect the gzip wrapper rather than a raw zlib stream.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = uInt(packed.size());
    QByteArray out;
    char chunk[16384];
    int rc = Z_OK;
    // Animations unpack to a few MiB at most; more is not an animation.
    while (rc == Z_OK && out.size() < 64 * 1024 * 1024) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
    }
    inflateEnd(&z);
    // When the 64 MiB cap ends the loop, rc is still Z_OK, and a truncated stream ends on an error
    // code. Both answer nothing, since only a complete stream reaches Z_STREAM_END.
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace lottie_frame
