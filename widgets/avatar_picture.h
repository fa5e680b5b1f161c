#pragma once

// The picture of an avatar or reaction: looked up in the avatar byte cache, else asked of
// the chat service, put into the cache, then decoded on a worker thread at the size it is
// shown. A result for an earlier reference is cached but never shown; a new reference
// shows nothing until its own picture arrives.

#include "widgets/byte_cache.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// Where pictures come from: the cache and the chat service's loader.
struct PictureSource {
    std::shared_ptr<ByteCache> cache;
    // The encoded bytes, or none; a ChatException counts as none.
    std::function<QCoro::Task<std::optional<QByteArray>>(QString)> load;

    // The cache and the chat service of the view's container; none outside of one.
    static std::optional<PictureSource> of(const QWidget* view);
};

namespace avatar_picture {

// The decode width: size × device pixel ratio × 2, rounded, clamped to 1..1024.
int decodeWidth(double size, double devicePixelRatio);

// Decodes `bytes` at `width` (the height follows the picture), on a worker thread. A
// null image when it cannot be decoded.
QCoro::Task<QImage> decode(QByteArray bytes, int width);

}  // namespace avatar_picture

class AvatarPicture final : public QObject {
    Q_OBJECT

public:
    explicit AvatarPicture(QObject* parent = nullptr) : QObject(parent) {}

    // A different reference clears the bytes and the frame and loads again.
    void setReference(std::optional<QString> reference, int decodeWidth, std::optional<PictureSource> source);

    const std::optional<QString>& reference() const { return reference_; }
    const std::optional<QByteArray>& bytes() const { return bytes_; }
    // The decoded frame; null until decoded or when decoding failed.
    const QImage& frame() const { return frame_; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> load(quint64 generation, QString reference, int width, PictureSource source);

    std::optional<QString> reference_;
    std::optional<QByteArray> bytes_;
    QImage frame_;
    quint64 generation_ = 0;
    bool started_ = false;
};
