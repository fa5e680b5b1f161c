/*
 * Loads, caches and paints custom emoji. Bytes come from the sticker byte cache or the injected
 * loader, and concurrent askers for one address share a single read through pending_. contentOf
 * sorts the bytes into unpacked animations, pictures, or nothing for video. frameOf is the
 * painting entry: it serves kept frames, renders animations on the calling thread, and sends
 * pictures to a worker through decode. Repaint callbacks collect in decoding_ until the frame
 * lands in the byte-bounded FrameCache. Coroutines hold a copy of alive_ and stop once the
 * destructor has cleared it.
 */
#include "widgets/custom_emoji_files.h"

#include "data/providers/providers.h"
#include "platform/async/detach.h"
#include "widgets/lottie_frame.h"

#include <QBuffer>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace sticker_format {

// The checks run in order on leading bytes only. Bytes matching none are unknown, which contentOf
// still hands to the picture decoder.
StickerFormat formatOf(const QByteArray& b) {
    if (b.startsWith("\x1f\x8b")) return StickerFormat::lottie;  // a packed animation
    if (b.size() >= 8 && b.mid(4, 4) == "ftyp") return StickerFormat::video;
    if (b.startsWith("\x1a\x45\xdf\xa3")) return StickerFormat::video;  // WebM
    if (b.startsWith("\x89PNG") || b.startsWith("\xff\xd8\xff") || b.startsWith("GIF8") ||
        (b.startsWith("RIFF") && b.mid(8, 4) == "WEBP"))
        return StickerFormat::image;
    return StickerFormat::unknown;
}

}  // namespace sticker_format

namespace custom_emoji {

// Only the header is read before the size check, so an oversized picture is refused without
// decoding pixels. KeepAspectRatio fits the longer edge to side: a 400×200 picture at side 64
// decodes to 64×32.
QImage decodePicture(const QByteArray& bytes, int side) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize s = reader.size();
    // The size comes from the header alone; a picture that does not tell it is not decoded either.
    if (!s.isValid() || qint64(s.width()) * s.height() > kMaxSourcePixels) return {};
    reader.setScaledSize(s.scaled(side, side, Qt::KeepAspectRatio));
    return reader.read();
}

}  // namespace custom_emoji

const QImage* FrameCache::find(const QString& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    // splice moves the node to the front without invalidating list iterators, so the iterator
    // stored in index_ stays valid.
    entries_.splice(entries_.begin(), entries_, *it);
    return &(*it)->second;
}

// A key already present is removed first, so used_ counts each key once. Eviction works from the
// back but keeps the newest entry. With a budget of 100 and entries of 50 and 60, inserting 50
// evicts the 60 and stops at 100; a lone image over budget stays.
void FrameCache::insert(const QString& key, QImage image) {
    if (const auto old = index_.find(key); old != index_.end()) {
        used_ -= (*old)->second.sizeInBytes();
        entries_.erase(*old);
        index_.erase(old);
    }
    used_ += image.sizeInBytes();
    entries_.emplace_front(key, std::move(image));
    index_.insert(key, entries_.begin());
    while (used_ > budget_ && entries_.size() > 1) {
        used_ -= entries_.back().second.sizeInBytes();
        index_.remove(entries_.back().first);
        entries_.pop_back();
    }
}

CustomEmojiFiles::CustomEmojiFiles(Load load, std::shared_ptr<ByteCache> cache, qint64 frameBudget)
    : load_(std::move(load)), cache_(std::move(cache)), frames_(frameBudget) {}

// A failure is recorded per address, so every side of that emoji falls back to its text. take
// removes the key from decoding_, which tells frameOf the decode is over, and each queued repaint
// runs once.
QCoro::Task<void> CustomEmojiFiles::decode(QString address, QString key, int side, QByteArray bytes) {
    auto alive = alive_;
    // Named before the await: GCC 12 destroys a temporary inside a co_await expression twice.
    auto decoding = QtConcurrent::run([bytes, side] { return custom_emoji::decodePicture(bytes, side); });
    QImage image = co_await decoding;
    if (!*alive) co_return;
    if (image.isNull()) failed_.insert(address);
    else frames_.insert(key, std::move(image));
    for (const auto& repaint : decoding_.take(key))
        if (repaint) repaint();
}

std::optional<StickerContent> CustomEmojiFiles::contentOf(const QString& address, const QByteArray& bytes) {
    switch (sticker_format::formatOf(bytes)) {
    case StickerFormat::lottie: {
        // The unpacked animation is looked up before unpacking, so a later read of the same
        // address skips gunzip.
        auto unpacked = cache_->get(u"lottie-media:"_s + address);
        if (!unpacked) unpacked = lottie_frame::gunzip(bytes);
        if (!unpacked) return std::nullopt;
        cache_->put(u"lottie-media:"_s + address, *unpacked);
        return StickerContent{StickerContent::Kind::animation, *unpacked};
    }
    case StickerFormat::video: return std::nullopt;
    // Both image and unknown land here.
    default: return StickerContent{StickerContent::Kind::picture, bytes};  // the decoder decides
    }
}

// Touches only the cache: it never starts a read.
std::optional<StickerContent> CustomEmojiFiles::ready(const QString& address) {
    const auto bytes = cache_->get(u"media:"_s + address);
    if (!bytes) return std::nullopt;
    return contentOf(address, *bytes);
}

void CustomEmojiFiles::load(const QString& address, std::function<void(std::optional<StickerContent>)> done) {
    auto it = pending_.find(address);
    if (it != pending_.end()) {
        it->push_back(std::move(done));
        return;
    }
    // The entry exists before read starts, because read takes the list at its end and may reach it
    // without waiting when the bytes are cached.
    pending_.insert(address, {std::move(done)});
    async::detach(read(address));
}

QCoro::Task<void> CustomEmojiFiles::read(QString address) {
    // Counts reads started: one per address while one is pending. Only the loader path awaits, so
    // only it rechecks alive before touching members.
    ++reads_;
    auto alive = alive_;
    std::optional<QByteArray> bytes = cache_->get(u"media:"_s + address);
    if (!bytes) {
        try {
            bytes = co_await load_(address);
        } catch (...) {
            bytes.reset();  // nothing above waits for a failure: the emoji falls back to its text
        }
        if (!*alive) co_return;
        if (bytes) cache_->put(u"media:"_s + address, *bytes);
    }
    const auto content = bytes ? contentOf(address, *bytes) : std::nullopt;
    const auto waiting = pending_.take(address);
    // Every waiter gets the same content, including none when loading failed.
    for (const auto& f : waiting) f(content);
}

QImage CustomEmojiFiles::frameOf(const QString& address, int side, const std::function<void()>& onReady,
                                 std::optional<double> seconds) {
    // One emoji at two sizes keeps two frames, e.g. keys "abc@48" and "abc@96". A playing frame is
    // tried first, then a kept frame, a known failure, joining a running decode, and only then a
    // read.
    const QString key = address + u'@' + QString::number(side);
    if (seconds && animations_.contains(address)) {
        // One frame kept per emoji and side: a playing emoji renders only when its frame moves on.
        const QByteArray& json = animations_[address];
        const QString lottieKey = u"lottie-media:"_s + address;
        const int frame = custom_emoji::frameAt(*seconds, lottie_frame::frameRate(json, lottieKey),
                                                lottie_frame::frameCount(json, lottieKey));
        // A new entry has frame -1, forcing a render; a failed render keeps the previous frame
        // shown.
        Playing& now = playing_[key];
        if (now.frame != frame || now.image.isNull()) {
            QImage image = lottie_frame::render(json, lottieKey, QSize(side, side), frame);
            if (!image.isNull()) now = {frame, std::move(image)};
        }
        if (!now.image.isNull()) return now.image;
    }
    if (const QImage* kept = frames_.find(key)) return *kept;
    if (failed_.contains(address)) return {};
    if (auto it = decoding_.find(key); it != decoding_.end()) {
        it->push_back(onReady);
        return {};
    }
    // Animations render here (their library keeps parsed animations for this thread); pictures
    // go to a worker, and whoever asked repaints when the frame is there.
    const auto draw = [this, key, side, address](const StickerContent& c) {
        if (c.kind == StickerContent::Kind::animation) {
            QImage image = lottie_frame::render(c.bytes, u"lottie-media:"_s + address, QSize(side, side), 0);
            if (image.isNull()) {
                failed_.insert(address);
                return image;
            }
            animations_.insert(address, c.bytes);
            frames_.insert(key, image);
            return image;
        }
        // The empty list marks the key as decoding before decode starts, so decode's take finds it
        // and other askers queue instead of decoding again.
        decoding_[key];
        async::detach(decode(address, key, side, c.bytes));
        const QImage* done = frames_.find(key);  // a worker may finish before the await suspends
        return done ? *done : QImage();
    };
    // Dropped wholesale past 512 keys; playing emoji re-render their current frame on the next
    // call.
    if (playing_.size() > 512) playing_.clear();
    if (const auto c = ready(address)) {
        const QImage image = draw(*c);
        if (auto it = decoding_.find(key); it != decoding_.end()) it->push_back(onReady);
        return image;
    }
    // Every asker repaints: the first one may be gone by the time the read ends.
    auto alive = alive_;
    load(address, [this, alive, draw, address, key, onReady](std::optional<StickerContent> c) {
        if (!*alive) return;
        if (!c) failed_.insert(address);
        else if (!frames_.find(key) && !decoding_.contains(key)) draw(*c);
        // A picture still decoding repaints its askers once it is done.
        if (auto it = decoding_.find(key); it != decoding_.end()) it->push_back(onReady);
        else if (onReady) onReady();
    });
    return {};
}

namespace byte_cache {
const prov::Provider<std::shared_ptr<ByteCache>> stickerCacheProvider{
    "stickerCacheProvider", [](prov::Ref) { return std::make_shared<ByteCache>(kStickerBudget); }};
}  // namespace byte_cache

namespace custom_emoji {

const prov::Provider<std::shared_ptr<CustomEmojiFiles>> customEmojiFilesProvider{
    "customEmojiFilesProvider", [](prov::Ref ref) {
        auto service = ref.watch(providers::chatServiceProvider);
        return std::make_shared<CustomEmojiFiles>([service](QString address) { return service->loadMedia(address); },
                                                  ref.watch(byte_cache::stickerCacheProvider));
    }};

int frameAt(double seconds, double fps, int count) {
    if (count <= 0 || fps <= 0 || seconds <= 0) return 0;
    // Whole frames since the start, wrapped by count: 2.5 s at 30 fps over 60 frames gives 75, and
    // 75 mod 60 = 15.
    return int(std::fmod(std::floor(seconds * fps), double(count)));
}

void paintEmoji(QPainter& p, CustomEmojiFiles& files, const QString& mxc, const QString& alt, const QRectF& box,
                const QFont& font, const QColor& color, const std::function<void()>& onReady,
                std::optional<double> seconds) {
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
    // Device pixels: a 24-wide box at ratio 2 asks for 48. The image is drawn back at its size
    // over the ratio, centred, so a non-square picture keeps its aspect.
    const int side = int(std::lround(box.width() * dpr));
    const QImage image = files.frameOf(mxc, side, onReady, seconds);
    if (!image.isNull()) {
        const QSizeF s = QSizeF(image.size()) / dpr;
        p.drawImage(QRectF(box.center() - QPointF(s.width() / 2, s.height() / 2), s), image);
        return;
    }
    // Text only after a failure. While loading nothing is drawn, and onReady later asks for a
    // repaint.
    if (!files.failed(mxc) || alt.isEmpty()) return;
    QFont f = font;
    // A 32-wide box gives lround(22.9) = 23, never below 1.
    f.setPixelSize(std::max(1, int(std::lround(box.width() / 1.2 / 1.1636363636363636))));
    p.save();
    p.setFont(f);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter | Qt::TextDontClip, alt);
    p.restore();
}

}  // namespace custom_emoji
