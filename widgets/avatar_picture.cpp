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
        if (!service) co_return std::nullopt;
        try {
            co_return co_await service->loadAvatar(reference);
        } catch (const ChatException&) {
            co_return std::nullopt;
        }
    };
    return source;
}

namespace avatar_picture {

int decodeWidth(double size, double ratio) { return std::clamp(int(std::lround(size * ratio * 2)), 1, 1024); }

QCoro::Task<QImage> decode(QByteArray bytes, int width) {
    co_return co_await QtConcurrent::run([bytes = std::move(bytes), width] {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize natural = reader.size();
        if (natural.isValid() && natural.width() > 0 && natural.width() > width)
            reader.setScaledSize(QSize(width, std::max(1, int(std::lround(double(natural.height()) * width / natural.width())))));
        QImage image = reader.read();
        if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return image;
    });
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
    QPointer<AvatarPicture> self(this);
    std::optional<QByteArray> bytes = source.cache ? source.cache->get(reference) : std::nullopt;
    if (!bytes && source.load) {
        bytes = co_await source.load(reference);
        if (!bytes) co_return;
        // Cached even when the view has moved on meanwhile.
        if (source.cache) source.cache->put(reference, *bytes);
    }
    if (!bytes || !self || generation != generation_) co_return;
    bytes_ = bytes;
    QImage frame = co_await avatar_picture::decode(*bytes, width);
    if (!self || generation != generation_) co_return;
    frame_ = std::move(frame);
    Q_EMIT changed();
}
