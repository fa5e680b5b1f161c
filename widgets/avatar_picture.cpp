#include "widgets/avatar_picture.h"

#include "data/model/chat_error.h"
#include "data/providers/providers.h"
#include "widgets/container_scope.h"

#include <QBuffer>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

std::optional<PictureSource> PictureSource::of(const QWidget* view) {
    prov::Container* container = ContainerScope::of(view);
    if (!container) return std::nullopt;
    PictureSource source;
    source.cache = container->read(byte_cache::avatarCacheProvider);
    std::shared_ptr<ChatService> service;
    try {
        service = container->read(providers::chatServiceProvider);
    } catch (...) {
        // Without a chat service only cached pictures show.
    }
    source.load = [service](QString reference) -> QCoro::Task<std::optional<QByteArray>> {
        std::optional<QByteArray> bytes;
        if (!service) co_return bytes;
        try {
            QCoro::Task<std::optional<QByteArray>> loading = service->loadAvatar(reference);
            bytes = co_await loading;
        } catch (const ChatException&) {
            bytes.reset();
        }
        co_return bytes;
    };
    return source;
}

namespace avatar_picture {

int decodeWidth(double size, double ratio) {
    return std::clamp(int(std::lround(size * ratio * 2)), 1, 1024);
}

QCoro::Task<QImage> decode(QByteArray bytes, int width) {
    // The work is named before it is awaited: the compiler destroys temporaries inside a
    // co_await operand twice.
    QFuture<QImage> work = QtConcurrent::run([bytes = std::move(bytes), width] {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize natural = reader.size();
        if (natural.isValid() && natural.width() > 0 && natural.width() > width)
            reader.setScaledSize(
                QSize(width, std::max(1, int(std::lround(double(natural.height()) * width / natural.width())))));
        QImage image = reader.read();
        if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return image;
    });
    QImage image = co_await work;
    co_return image;
}

}  // namespace avatar_picture

void AvatarPicture::setReference(std::optional<QString> reference, int width, std::optional<PictureSource> source) {
    // The same reference again does not retry a failed load; a new view or reference does.
    if (started_ && reference == reference_) return;
    started_ = true;
    const bool moved = reference != reference_;
    reference_ = std::move(reference);
    const quint64 generation = ++generation_;
    if (moved) {
        bytes_.reset();
        frame_ = QImage();
        Q_EMIT changed();
    }
    if (!reference_ || !source) return;
    load(generation, *reference_, width, std::move(*source));
}

QCoro::Task<void> AvatarPicture::load(quint64 generation, QString reference, int width, PictureSource source) {
    // Every local lives at the coroutine's top level and every awaited operation is named
    // first: the compiler mishandles block-scope locals and temporaries of co_await operands.
    QPointer<AvatarPicture> self(this);
    std::optional<QByteArray> bytes;
    QCoro::Task<std::optional<QByteArray>> loading;
    QByteArray encoded;
    QCoro::Task<QImage> decoding;
    QImage frame;
    if (source.cache) bytes = source.cache->get(reference);
    if (!bytes && source.load) {
        loading = source.load(reference);
        bytes = co_await loading;
        if (!bytes) co_return;
        // Cached even when the view has moved on meanwhile.
        if (source.cache) source.cache->put(reference, *bytes);
    }
    if (!bytes || !self || generation != generation_) co_return;
    bytes_ = bytes;
    encoded = *bytes;
    decoding = avatar_picture::decode(encoded, width);
    frame = co_await decoding;
    if (!self || generation != generation_) co_return;
    frame_ = std::move(frame);
    Q_EMIT changed();
}
