/*
 * Tests the custom emoji file layer. A fake Server gives CustomEmojiFiles a coroutine loader whose
 * answers can be deferred, absent or thrown, and each test drives reads through load, frameOf or
 * paintEmoji, pumping the Qt event loop until callbacks arrive. The checks cover one read per
 * address however many callers ask, and sniffing bytes into a picture or an animation. They also
 * cover the unpacked animation kept in the shared ByteCache, frames chosen by clock, fallback text
 * for failed files, off-thread picture decoding bounded by the header's pixel count, and a byte
 * budget on decoded frames. Small zlib and PNG helpers build the inputs.
 */
#include "data/model/chat_error.h"
#include "widgets/custom_emoji_files.h"
#include "widgets/lottie_frame.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

// Compresses in a single deflate call; windowBits of 16 + MAX_WBITS makes zlib write a gzip header
// and trailer instead of a zlib wrapper, which is the form the code under test must recognise.
QByteArray gzip(const QByteArray& raw) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case compressed size for this input, and 32 spare bytes are
    // added, so one Z_FINISH call has room to finish; the buffer is then cut back to total_out.
    QByteArray out(int(deflateBound(&z, uLong(raw.size()))) + 32, 0);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Encodes a solid red, fully opaque image as PNG in memory; 8 by 8 by default, with larger sizes
// asked for where a decode must take time.
QByteArray png(int width = 8, int height = 8) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A one-layer animation of ten frames at 30 per second on a 10 by 10 canvas, holding a still
// filled 8 by 8 rectangle; kept uncompressed so the cache's unpacked copy can be compared with it.
const QByteArray kLottie =
    R"({"v":"5.7.4","fr":30,"ip":0,"op":10,"w":10,"h":10,"layers":[{"ty":4,"ind":1,"ip":0,"op":10,"st":0,)"
    R"("ks":{"o":{"a":0,"k":100},"p":{"a":0,"k":[5,5,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]},)"
    R"("r":{"a":0,"k":0}},"shapes":[{"ty":"rc","p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[8,8]},"r":{"a":0,"k":0}},)"
    R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}}]}]})";

// A loader that answers when told, counting the reads that reach it.
struct Server {
    // Looked up with value(), so a missing key and an explicit nullopt both answer nullopt.
    QHash<QString, std::optional<QByteArray>> files;
    // Counts every call of the loader, including calls that go on to throw.
    int loads = 0;
    bool fail = false;
    bool later = false;  // answer on a later turn of the event loop
    // The loader captures this, so the Server must outlive the CustomEmojiFiles holding it; each
    // test declares the Server first, so it is destroyed last.
    CustomEmojiFiles::Load load() {
        return [this](QString address) -> QCoro::Task<std::optional<QByteArray>> {
            ++loads;
            // With later set, the sleep moves the answer to a later event loop turn, so callbacks
            // fire only after the request returns and the test has to pump events.
            if (later) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            // The failure is raised after loads is counted and after any sleep.
            if (fail) throw ChatException(ChatError::network, u"down"_s);
            co_return files.value(address);
        };
    }
};

}  // namespace

TEST(CustomEmojiFiles, ReadsEachAddressOnceAndSniffsItsFormat) {
    Server server;
    server.later = true;
    server.files[u"mxc://s/png"_s] = png();
    server.files[u"mxc://s/anim"_s] = gzip(kLottie);
    // Twelve bytes that start with neither the PNG signature nor the gzip magic; the explicit
    // length keeps the leading zero bytes that a C string would cut short.
    server.files[u"mxc://s/video"_s] = QByteArray("\0\0\0\x18"
                                                  "ftypmp42",
                                                  12);
    // Begins with the gzip magic bytes but is not a gzip stream, so a prefix check alone would
    // accept it; unpacking must fail and give no content.
    server.files[u"mxc://s/bad"_s] = QByteArray("\x1f\x8b not really gzip at all, just bytes");
    // The cache is held here as well, so the test can read what CustomEmojiFiles stored in it.
    auto cache = std::make_shared<ByteCache>(byte_cache::kStickerBudget);
    CustomEmojiFiles files(server.load(), cache);
    struct Case {
        QString address;
        std::optional<StickerContent::Kind> kind;
    };
    // Each address expects a content kind, or nullopt when the file is unusable or the server has
    // no entry for it.
    const Case cases[] = {
        {u"mxc://s/png"_s, StickerContent::Kind::picture},
        {u"mxc://s/anim"_s, StickerContent::Kind::animation},
        {u"mxc://s/video"_s, std::nullopt},
        {u"mxc://s/bad"_s, std::nullopt},
        {u"mxc://s/missing"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        QList<std::optional<StickerContent>> got;
        // Two loads of one address are made before any answer. Both callbacks must fire with equal
        // results while the server sees a single read.
        files.load(c.address, [&](std::optional<StickerContent> r) { got << r; });
        files.load(c.address, [&](std::optional<StickerContent> r) { got << r; });
        // Pumps events for at most two seconds, since the deferred loader needs at least one turn
        // of the loop.
        QElapsedTimer waited;
        waited.start();
        while (got.size() < 2 && waited.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(got.size(), 2) << c.address.toStdString();
        EXPECT_EQ(got[0], got[1]);
        EXPECT_EQ(got[0] ? std::optional(got[0]->kind) : std::nullopt, c.kind) << c.address.toStdString();
    }
    // Five addresses, each read once although each was asked for twice.
    EXPECT_EQ(server.loads, 5);
    // Unpacked animations are kept beside the raw bytes, and cached bytes are ready at once.
    EXPECT_EQ(cache->get(u"lottie-media:mxc://s/anim"_s), kLottie);
    // ready() answers at once from the cache; the missing address has nothing cached and gives
    // nullopt.
    const auto ready = files.ready(u"mxc://s/anim"_s);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->bytes, kLottie);
    EXPECT_EQ(files.ready(u"mxc://s/missing"_s), std::nullopt);
}

TEST(CustomEmojiFiles, ShowsFramesAndFallsBackWhenAFileFails) {
    Server server;
    server.files[u"mxc://s/anim"_s] = gzip(kLottie);
    auto cache = std::make_shared<ByteCache>(byte_cache::kStickerBudget);
    CustomEmojiFiles files(server.load(), cache);
    int ready = 0;
    // The result of the first request is not checked; only the second request, made after the
    // read, must give a 20 by 20 frame.
    const QImage frame = files.frameOf(u"mxc://s/anim"_s, 20, [&] { ++ready; });
    // The loader above answers at once, so the frame is there when the read completes.
    const QImage again = files.frameOf(u"mxc://s/anim"_s, 20, [&] { ++ready; });
    ASSERT_FALSE(again.isNull());
    EXPECT_EQ(again.size(), QSize(20, 20));
    // The rectangle covers the middle of the canvas, so the centre pixel of the 20-pixel frame
    // must be nearly opaque.
    EXPECT_GT(qAlpha(again.pixel(10, 10)), 200);
    // Both requests share the one read.
    EXPECT_EQ(server.loads, 1);
    Q_UNUSED(frame);

    // From here on every read throws a network ChatException.
    server.fail = true;
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // No events are pumped between this paint and the check, so the failure must already be
    // recorded when paintEmoji returns.
    custom_emoji::paintEmoji(p, files, u"mxc://s/gone"_s, u"X"_s, QRectF(0, 0, 48, 48), QFont(), Qt::black, {});
    EXPECT_TRUE(files.failed(u"mxc://s/gone"_s));
    // The second paint meets an address already marked failed; the ink counted below must come
    // from the alternative text "X".
    custom_emoji::paintEmoji(p, files, u"mxc://s/gone"_s, u"X"_s, QRectF(0, 0, 48, 48), QFont(), Qt::black, {});
    p.end();
    int inked = 0;
    // Counts pixels with any alpha on the 48 by 48 canvas, which started fully transparent.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) inked += qAlpha(image.pixel(x, y)) > 0;
    EXPECT_GT(inked, 20);  // the alternative text stands in its place
}

TEST(CustomEmojiFiles, PlaysAnimationsByTheClockAndKeepsPicturesStill) {
    struct Case {
        double seconds, fps;
        int count, frame;
    };
    // Seconds, frames per second, frame count and expected frame. 0.1 s at 30 fps is frame 3. 0.34
    // s gives 10.2, past the last of 10 frames, so it wraps to 0. 0.5 s at 60 fps is 30, within 45
    // frames. A zero count, a zero rate or a negative time each give frame 0.
    const Case cases[] = {
        {0, 30, 10, 0},    {0.1, 30, 10, 3}, {0.34, 30, 10, 0},  // loops after the last frame
        {0.5, 60, 45, 30}, {2, 30, 0, 0},    {2, 0, 10, 0},     {-1, 30, 10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(custom_emoji::frameAt(c.seconds, c.fps, c.count), c.frame) << c.seconds << " " << c.fps;

    // A square that slides from the left edge to the right one over ten frames.
    const QByteArray sliding =
        R"({"v":"5.7.4","fr":30,"ip":0,"op":10,"w":10,"h":10,"layers":[{"ty":4,"ind":1,"ip":0,"op":10,"st":0,)"
        R"("ks":{"o":{"a":0,"k":100},"p":{"a":1,"k":[{"t":0,"s":[2,5,0],"e":[8,5,0],"i":{"x":[1],"y":[1]},)"
        R"("o":{"x":[0],"y":[0]}},{"t":10}]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]},)"
        R"("r":{"a":0,"k":0}},"shapes":[{"ty":"rc","p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[4,4]},"r":{"a":0,"k":0}},)"
        R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}}]}]})";
    Server server;
    server.files[u"mxc://s/slide"_s] = gzip(sliding);
    server.files[u"mxc://s/still"_s] = png();
    CustomEmojiFiles files(server.load(), std::make_shared<ByteCache>(byte_cache::kStickerBudget));
    // One request per address starts its read; the loader answers at once, so both files are known
    // by the next line.
    for (const QString& a : {u"mxc://s/slide"_s, u"mxc://s/still"_s}) files.frameOf(a, 20, {});
    // animated tells the gzipped animation apart from the PNG picture.
    EXPECT_TRUE(files.animated(u"mxc://s/slide"_s));
    EXPECT_FALSE(files.animated(u"mxc://s/still"_s));
    // With no time argument the frame must equal the one at 0 seconds.
    const QImage first = files.frameOf(u"mxc://s/slide"_s, 20, {});
    const QImage start = files.frameOf(u"mxc://s/slide"_s, 20, {}, 0.0);
    // 0.3 s at 30 fps is frame 9 of 10, so the square has moved nearly all the way to the right.
    const QImage late = files.frameOf(u"mxc://s/slide"_s, 20, {}, 0.3);
    ASSERT_FALSE(late.isNull());
    EXPECT_EQ(start, first);
    EXPECT_GT(qAlpha(first.pixel(4, 10)), 200);  // on the left at first
    EXPECT_EQ(qAlpha(late.pixel(4, 10)), 0);     // gone to the right later
    EXPECT_GT(qAlpha(late.pixel(15, 10)), 200);
    // A still picture gives the same image whatever time is asked for.
    EXPECT_EQ(files.frameOf(u"mxc://s/still"_s, 20, {}, 0.3), files.frameOf(u"mxc://s/still"_s, 20, {}));
}

TEST(CustomEmojiFiles, EveryTextAskingWhileAReadRunsIsToldWhenItEnds) {
    Server server;
    server.later = true;
    server.files[u"mxc://s/png"_s] = png();
    // An explicit nullopt entry: the read completes but brings no bytes, which must mark the
    // address failed.
    server.files[u"mxc://s/gone"_s] = std::nullopt;
    CustomEmojiFiles files(server.load(), std::make_shared<ByteCache>(byte_cache::kStickerBudget));
    for (const QString& address : {u"mxc://s/png"_s, u"mxc://s/gone"_s}) {
        // A second view (or the same chat opened again) asks while the first view's read runs.
        int first = 0, second = 0;
        // The two requests ask for different sizes, 16 and 24, yet share one read; each gets a
        // null image now and must get exactly one callback, whether the read brings a picture or
        // nothing.
        EXPECT_TRUE(files.frameOf(address, 16, [&] { ++first; }).isNull());
        EXPECT_TRUE(files.frameOf(address, 24, [&] { ++second; }).isNull());
        QElapsedTimer waited;
        waited.start();
        while ((first == 0 || second == 0) && waited.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(first, 1) << address.toStdString();
        EXPECT_EQ(second, 1) << address.toStdString();
    }
    // One read per address across both sizes.
    EXPECT_EQ(server.loads, 2);
    // Once the read has ended, the 24-pixel frame is given straight away.
    EXPECT_EQ(files.frameOf(u"mxc://s/png"_s, 24, {}).size(), QSize(24, 24));
    EXPECT_TRUE(files.failed(u"mxc://s/gone"_s));
}

// A small PNG whose header names a huge picture, as a sender may make one.
QByteArray hugePng(quint32 width, quint32 height) {
    // In a PNG, bytes 16 to 23 hold the IHDR width and height as big-endian 32-bit values, after
    // the 8-byte signature, the chunk length and the chunk type.
    QByteArray bytes = png();
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = char(width >> (24 - 8 * i));
        bytes[20 + i] = char(height >> (24 - 8 * i));
    }
    // The chunk CRC covers the 4-byte type at offset 12 and the 13 IHDR data bytes, 17 in all, and
    // is stored at offset 29; with it rewritten, a reader accepts the header and reports the
    // forged size.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + 12), 17);
    for (int i = 0; i < 4; ++i) bytes[29 + i] = char(crc >> (24 - 8 * i));
    return bytes;
}

// Pumps events until done holds or five seconds pass, and returns done's last value so that a
// timeout fails the assertion.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(CustomEmojiFiles, PicturesDecodeOnAWorkerWithinAPixelBound) {
    Server server;
    // Large enough that its decode cannot be over before the paint returns.
    server.files[u"mxc://s/png"_s] = png(2048, 2048);
    // A few bytes that name 36 million pixels: refused from its header, never decoded.
    server.files[u"mxc://s/huge"_s] = hugePng(6000, 6000);
    auto cache = std::make_shared<ByteCache>(byte_cache::kStickerBudget);
    CustomEmojiFiles files(server.load(), cache);
    for (const QString& address : {u"mxc://s/png"_s, u"mxc://s/huge"_s}) {
        int repainted = 0;
        // The bytes are there at once, and still the paint gets no frame: the decode runs elsewhere.
        cache->put(u"media:"_s + address, *server.files[address]);
        EXPECT_TRUE(files.frameOf(address, 32, [&] { ++repainted; }).isNull()) << address.toStdString();
        EXPECT_TRUE(files.frameOf(address, 32, [&] { ++repainted; }).isNull()) << address.toStdString();
        // Every asker repaints, unless the answer (a refusal) was there before the paint ended.
        EXPECT_TRUE(waitFor([&] { return repainted == 2 || (repainted == 0 && files.failed(address)); }))
            << address.toStdString();
    }
    // The 2048 by 2048 picture must still decode, scaled to a 32 by 32 frame.
    EXPECT_EQ(files.frameOf(u"mxc://s/png"_s, 32, {}).size(), QSize(32, 32));
    EXPECT_TRUE(files.failed(u"mxc://s/huge"_s));
    // decodePicture refuses the forged header on its own, with no cache or worker involved.
    EXPECT_TRUE(custom_emoji::decodePicture(hugePng(6000, 6000), 32).isNull());
    QByteArray huge = hugePng(6000, 6000);
    QBuffer header(&huge);
    EXPECT_EQ(QImageReader(&header).size(), QSize(6000, 6000)) << "the fixture's header must name the huge size";
    EXPECT_FALSE(custom_emoji::decodePicture(png(2048, 2048), 32).isNull()) << "the bound itself is allowed";
}

TEST(CustomEmojiFiles, DecodedFramesStayWithinTheirByteBudgetNewestKept) {
    // At four bytes a pixel a 32 by 32 frame takes 4096 bytes, and the budget passed below holds
    // three of them.
    const qint64 frame = QImage(32, 32, QImage::Format_ARGB32).sizeInBytes();
    Server server;
    auto cache = std::make_shared<ByteCache>(byte_cache::kStickerBudget);
    CustomEmojiFiles files(server.load(), cache, 3 * frame);
    QStringList addresses;
    for (int i = 0; i < 6; ++i) {
        const QString address = u"mxc://s/%1"_s.arg(i);
        addresses << address;
        cache->put(u"media:"_s + address, png(32, 32));
        bool ready = false;
        ready = !files.frameOf(address, 32, [&] { ready = true; }).isNull();  // a quick worker may be done already
        ASSERT_TRUE(waitFor([&] { return ready; }));
        // The oldest is asked again each time, so it stays while the ones between go.
        if (i > 0) {
            EXPECT_FALSE(files.frameOf(addresses.first(), 32, {}).isNull()) << i;
        }
        // After each step the frames kept must never exceed three frames' worth of bytes.
        EXPECT_LE(files.frameBytes(), 3 * frame);
    }
    // With their files spoilt, only frames still kept can be painted.
    for (const auto& address : addresses) cache->put(u"media:"_s + address, QByteArray("spoilt"));
    // Tracing the order with room for three: frame 1 goes when 3 arrives, 2 when 4 arrives and 3
    // when 5 arrives, while 0 is touched each round, so 4, 5 and 0 remain.
    EXPECT_FALSE(files.frameOf(addresses.first(), 32, {}).isNull());
    EXPECT_FALSE(files.frameOf(addresses.last(), 32, {}).isNull());
    EXPECT_TRUE(files.frameOf(addresses[1], 32, {}).isNull()) << "the least recently painted went first";
}

TEST(LottieFrame, UnpacksOnlyGzip) {
    // Plain bytes without a gzip header, and a stream with its last ten bytes cut off, both give
    // nullopt rather than partial output.
    EXPECT_EQ(lottie_frame::gunzip(gzip("abc")), QByteArray("abc"));
    EXPECT_EQ(lottie_frame::gunzip("abc"), std::nullopt);
    QByteArray cut = gzip(QByteArray(500, 'x'));
    cut.chop(10);
    EXPECT_EQ(lottie_frame::gunzip(cut), std::nullopt);
}
