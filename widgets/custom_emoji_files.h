#pragma once

// The files of custom emoji: one read per address however many texts ask for it, the bytes
// kept in the sticker byte cache ("media:" and the address), unpacked animations beside
// them ("lottie-media:" and the address), and the decoded first frames that texts paint.

#include "widgets/byte_cache.h"

#include <QByteArray>
#include <QHash>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <list>
#include <memory>
#include <optional>

struct StickerContent {
    enum class Kind { picture, animation };
    Kind kind = Kind::picture;
    QByteArray bytes;  // the picture, or the animation unpacked
    bool operator==(const StickerContent&) const = default;
};

enum class StickerFormat { image, lottie, video, unknown };

namespace sticker_format {
// From the first bytes alone.
StickerFormat formatOf(const QByteArray& bytes);
}  // namespace sticker_format

namespace custom_emoji {
// A picture larger than this is refused before it is decoded: a small file may name a huge image.
inline constexpr qint64 kMaxSourcePixels = 2048 * 2048;
// The decoded frames kept, in bytes; the least recently painted go first.
inline constexpr qint64 kFrameBudget = 32 * 1024 * 1024;
// A picture's first frame scaled into `side` device pixels; a null image when the bytes are not
// a picture or it is larger than kMaxSourcePixels. Safe on any thread.
QImage decodePicture(const QByteArray& bytes, int side);
}  // namespace custom_emoji

// Decoded images by key, bounded by their bytes, least recently used dropped first.
class FrameCache {
public:
    explicit FrameCache(qint64 budget) : budget_(budget) {}
    const QImage* find(const QString& key);  // marks it recently used
    void insert(const QString& key, QImage image);
    qint64 bytes() const { return used_; }

private:
    using Entries = std::list<std::pair<QString, QImage>>;  // most recent first
    Entries entries_;
    QHash<QString, Entries::iterator> index_;
    qint64 budget_;
    qint64 used_ = 0;
};

class CustomEmojiFiles {
public:
    using Load = std::function<QCoro::Task<std::optional<QByteArray>>(QString address)>;
    CustomEmojiFiles(Load load, std::shared_ptr<ByteCache> cache, qint64 frameBudget = custom_emoji::kFrameBudget);

    // The content of bytes already cached, at once.
    std::optional<StickerContent> ready(const QString& address);
    // The content once read; none when there are no bytes, the animation does not unpack or
    // the file is a video. Callers asking while a read runs share it.
    void load(const QString& address, std::function<void(std::optional<StickerContent>)> done);
    int reads() const { return reads_; }

    // What a text paints for an emoji of `side` device pixels: its first frame, or a null
    // image while it loads and decodes (`onReady` then runs once it is there) or after it
    // failed. Pictures are decoded on a worker, never while painting.
    // With a time (seconds of the playing clock), an animation's frame at that time instead.
    QImage frameOf(const QString& address, int side, const std::function<void()>& onReady,
                   std::optional<double> seconds = std::nullopt);
    bool failed(const QString& address) const { return failed_.contains(address); }
    // The file is an animation: its frames change over time.
    bool animated(const QString& address) const { return animations_.contains(address); }
    qint64 frameBytes() const { return frames_.bytes(); }

private:
    QCoro::Task<void> read(QString address);
    std::optional<StickerContent> contentOf(const QString& address, const QByteArray& bytes);
    QCoro::Task<void> decode(QString address, QString key, int side, QByteArray bytes);

    Load load_;
    std::shared_ptr<ByteCache> cache_;
    QHash<QString, QList<std::function<void(std::optional<StickerContent>)>>> pending_;
    FrameCache frames_;                      // by address and side
    QHash<QString, QList<std::function<void()>>> decoding_;  // by address and side: who repaints
    QHash<QString, QByteArray> animations_;  // the unpacked animations painted so far, by address
    struct Playing {
        int frame = -1;
        QImage image;
    };
    QHash<QString, Playing> playing_;  // the frame each address and side shows now
    QSet<QString> failed_;
    int reads_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~CustomEmojiFiles() { *alive_ = false; }
};

namespace byte_cache {
inline constexpr qint64 kStickerBudget = 24 * 1024 * 1024;
// The one cache of sticker and custom emoji files.
extern const prov::Provider<std::shared_ptr<ByteCache>> stickerCacheProvider;
}  // namespace byte_cache

namespace custom_emoji {
// The frame an animation of `count` frames at `fps` shows `seconds` after it started, looping.
int frameAt(double seconds, double fps, int count);
// The one loader of the application, over the chat service's media.
extern const prov::Provider<std::shared_ptr<CustomEmojiFiles>> customEmojiFilesProvider;
// Draws an emoji from the files in its box: its first frame, else (failed) its alternative
// text at side / 1.2 / 1.1636..., else nothing while it loads.
void paintEmoji(QPainter& p, CustomEmojiFiles& files, const QString& mxc, const QString& alt, const QRectF& box,
                const QFont& font, const QColor& color, const std::function<void()>& onReady,
                std::optional<double> seconds = std::nullopt);
}  // namespace custom_emoji
