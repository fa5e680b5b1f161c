// The pure rules of the desktop services, as tables of cases.

#include "features/desktop/badge_images.h"
#include "features/desktop/call_tones.h"
#include "features/desktop/desktop_scale.h"
#include "data/stores/downloads.h"
#include "features/desktop/launch_check.h"
#include "features/desktop/mouse_back.h"
#include "features/desktop/third_column.h"
#include "platform/desktop/autostart_entry.h"
#include "theme/fonts.h"
#include "widgets/interface_scale.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

// The layer text shows up to three digits, and past that two dots and the last two digits. The
// small counter shows up to two digits, and past that two dots and the last digit. So 123 gives
// ..3, and 1234 gives ..34 and ..4.
TEST(BadgeImages, CounterTexts) {
    struct Case {
        int count;
        const char* layer;
        const char* small;
    };
    const Case cases[] = {
        {0, "0", "0"},         {7, "7", "7"},           {99, "99", "99"},      {100, "100", "..0"},
        {123, "123", "..3"},   {999, "999", "..9"},     {1005, "..05", "..5"},  // a leading zero keeps two digits
        {1234, "..34", "..4"}, {100000, "..00", "..0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(badge_images::badgeCountText(c.count), QString::fromUtf8(c.layer)) << c.count;
        EXPECT_EQ(badge_images::smallCounterText(c.count), QString::fromUtf8(c.small)) << c.count;
    }
}

// Icon sizes 16, 20 and 24 keep a layer of their own size, and both 40 and 18 get 32. At layer 16
// none of the look's three numbers grows as the text lengthens from 1 to 4 characters, going from
// {11, 5, 8} to {8, 1, 3}.
TEST(BadgeImages, LayerSizesAndLooks) {
    struct Case {
        int iconSize;
        int text;
        int layer;
        badge_images::CounterLook look;
    };
    const Case cases[] = {
        {16, 1, 16, {11, 5, 8}},  {16, 2, 16, {11, 2, 7}},  {16, 4, 16, {8, 1, 3}}, {20, 3, 20, {10, 1, 5}},
        {24, 2, 24, {16, 3, 11}}, {40, 1, 32, {22, 9, 16}},  // any other size draws a 32 layer
        {18, 2, 32, {20, 4, 14}},
    };
    for (const auto& c : cases) {
        const int layer = badge_images::counterLayerSize(c.iconSize);
        EXPECT_EQ(layer, c.layer) << c.iconSize;
        EXPECT_EQ(badge_images::counterLayerLook(layer, c.text), c.look) << c.iconSize << " " << c.text;
    }
    // The small look's first number is half the icon size in both cases: 8 for 16 and 16 for 32.
    EXPECT_EQ(badge_images::smallCounterLook(16, 1), (badge_images::CounterLook{8, 2, 4}));
    EXPECT_EQ(badge_images::smallCounterLook(32, 3), (badge_images::CounterLook{16, 2, 6}));
}

namespace {

// Counts only exact colour matches, so antialiased edge pixels are left out and the thresholds
// below are lower bounds.
int pixelsOf(const QImage& image, QRgb color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == color) ++n;
    return n;
}

// The exact fills expected for an unmuted and a muted counter.
const QRgb red = 0xFFF23C34, grey = 0xFF888888;

}  // namespace

TEST(BadgeImages, ColoursSizesAndSameBytes) {
    // Loads the bundled fonts so the digits are drawn with them.
    fonts::loadAppFonts(QStringLiteral(RAVLEN_BUILD_DIR "/data/fonts"));
    const QImage layer = badge_images::counterLayer(7, false, 16);
    // 40 is not a size of its own, so the muted layer comes out at 32.
    const QImage muted = badge_images::counterLayer(7, true, 40);
    ASSERT_EQ(layer.size(), QSize(16, 16));
    ASSERT_EQ(muted.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(layer.pixel(0, 0)), 0);  // the square stays transparent
    EXPECT_GT(pixelsOf(layer, red), 20);
    EXPECT_EQ(pixelsOf(layer, grey), 0);
    EXPECT_GT(pixelsOf(muted, grey), 40);
    EXPECT_EQ(pixelsOf(muted, red), 0);
    // The red fill has red above 240 but green far below 200, so only near-white digit pixels pass
    // both tests.
    int light = 0;  // the white digit, antialiased
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (qRed(layer.pixel(x, y)) > 240 && qGreen(layer.pixel(x, y)) > 200) ++light;
    EXPECT_GT(light, 3);
    EXPECT_GT(pixelsOf(badge_images::counterLayer(0, false, 16), red), 0);  // red also for 0
    // Two renders of the same inputs are compared byte for byte.
    EXPECT_EQ(badge_images::counterLayerPng(42, false, 24), badge_images::counterLayerPng(42, false, 24));
    QImage logo(64, 64, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::blue);
    // A 64 × 64 blue logo scaled to 16 has 256 pixels; with a count of 0 all of them stay blue.
    const QImage bare = badge_images::iconWithSmallCounter(logo, 0, false, 16);
    EXPECT_EQ(pixelsOf(bare, QColor(Qt::blue).rgba()), 256);  // no count, no counter
    const QImage counted = badge_images::iconWithSmallCounter(logo, 5, true, 16);
    EXPECT_GT(pixelsOf(counted, grey), 5);
    EXPECT_EQ(counted.pixel(0, 0), QColor(Qt::blue).rgba());  // the counter sits in the corner
}

namespace {

// Stands in for a window: it reports a work area, bounds and maximized state, and it counts
// setBounds calls so a test can prove nothing was resized.
struct FakeWindow final : third_column::GrowingWindow {
    std::optional<QRectF> area;
    QRectF rect;
    bool maximized = false;
    int sets = 0;
    std::optional<QRectF> workArea() const override { return area; }
    QRectF bounds() const override { return rect; }
    void setBounds(const QRectF& b) override {
        rect = b;
        ++sets;
    }
    bool isMaximized() const override { return maximized; }
};

}  // namespace

TEST(ThirdColumn, CanShow) {
    struct Case {
        double columns;
        double k;
        std::optional<QRectF> area;
        double width;
        bool can;
    };
    // Columns of 932 are already wide enough for three. Otherwise 932 − 800 = 132 app pixels are
    // needed, times k in window pixels, against a room equal to the work area's width minus the
    // window's: 950 − 800 = 150.
    const Case cases[] = {
        {932, 1, std::nullopt, 800, true},                // wide enough without asking the window
        {800, 1, std::nullopt, 800, false},               // no work area
        {800, 1.25, QRectF(0, 0, 950, 700), 800, false},  // 165 needed, 150 of room
        {800, 1.0, QRectF(0, 0, 950, 700), 800, true},    // 132 needed
        {800, 1.0, QRectF(0, 0, 700, 700), 800, false},   // a window wider than its area has no room
    };
    for (const auto& c : cases) {
        FakeWindow w;
        w.area = c.area;
        w.rect = QRectF(0, 0, c.width, 600);
        EXPECT_EQ(third_column::canShowThirdColumn(w, c.columns, c.k), c.can) << c.columns << " " << c.k;
    }
}

TEST(ThirdColumn, GrowsAndKeepsTheSentinel) {
    struct Case {
        const char* why;
        double left, width, areaWidth, columns, preferred;
        QRectF bounds;
        third_column::Growth growth;
    };
    // The list ratio before growing. Each expected ratio is r × 800 / new width, so the list keeps
    // 0.4 × 800 = 320 pixels.
    const double r = 0.4;
    // Room to the right is the area width minus the window's right edge. With 400 of room the
    // column gets its preferred 340, and with 300 it gets the narrowest 292. With 100 the window
    // still grows by 292 and moves left to 208, so its right edge meets 1300. extendedBy is −1
    // where the column's width equals what the window grew by, and 292 in the one case where they
    // differ, 340 against 292. Columns of 1000 are already past 932, so the last case changes
    // nothing.
    const Case cases[] = {
        {"room to the right for the whole column",
         100,
         800,
         1300,
         800,
         340,
         QRectF(100, 0, 1140, 600),
         {-1, r * 800 / 1140, 340}},
        {"room for the narrowest column only",
         600,
         800,
         1700,
         800,
         340,
         QRectF(600, 0, 1092, 600),
         {-1, r * 800 / 1092, 292}},
        {"little room right: grows by 292 and moves left",
         400,
         800,
         1300,
         800,
         340,
         QRectF(208, 0, 1092, 600),
         {292, r * 800 / 1092, 340}},
        {"little room right, preferred clamps to 292: the sentinel",
         400,
         800,
         1300,
         800,
         200,
         QRectF(208, 0, 1092, 600),
         {-1, r * 800 / 1092, 292}},
        {"wide columns and no room: unchanged", 300, 1000, 1300, 1000, 340, QRectF(300, 0, 1000, 600), {0, r, 340}},
    };
    for (const auto& c : cases) {
        FakeWindow w;
        w.area = QRectF(0, 0, c.areaWidth, 800);
        w.rect = QRectF(c.left, 0, c.width, 600);
        const auto g = third_column::growForThirdColumn(w, c.columns, r, c.preferred, 1.0);
        EXPECT_EQ(g.extendedBy, c.growth.extendedBy) << c.why;
        EXPECT_DOUBLE_EQ(g.listRatio, c.growth.listRatio) << c.why;
        EXPECT_EQ(g.width, c.growth.width) << c.why;
        EXPECT_EQ(w.rect, c.bounds) << c.why;
    }
    // Without a work area nothing is resized: the ratio stays r and the preferred width is passed
    // back.
    FakeWindow none;
    none.rect = QRectF(0, 0, 800, 600);
    EXPECT_EQ(third_column::growForThirdColumn(none, 800, r, 500, 1.0), (third_column::Growth{0, r, 500}));
    EXPECT_EQ(none.sets, 0);
}

TEST(ThirdColumn, ShrinksByWhatItGrew) {
    FakeWindow w;
    w.rect = QRectF(10, 20, 1200, 600);
    // An extendedBy of −1 removes the column's 350, taking 1200 to 850, and the list keeps its 500
    // pixels over 1000 − 350 = 650.
    EXPECT_DOUBLE_EQ(third_column::shrinkAfterThirdColumn(w, 350, 1000, -1, 0.5, 1.0), 0.5 * 1000 / 650);
    EXPECT_EQ(w.rect, QRectF(10, 20, 850, 600));
    // A real extension shrinks the columns by that amount instead, 100 app pixels, so the ratio is
    // 500 / 900.
    EXPECT_DOUBLE_EQ(third_column::shrinkAfterThirdColumn(w, 350, 1000, 100, 0.5, 2.0), 0.5 * 1000 / 900);
    EXPECT_EQ(w.rect, QRectF(10, 20, 650, 600));  // 100 app pixels are 200 window units
    // Zero growth leaves the ratio, and a maximized window keeps both the ratio and the bounds.
    EXPECT_EQ(third_column::shrinkAfterThirdColumn(w, 350, 1000, 0, 0.5, 1.0), 0.5);
    w.maximized = true;
    EXPECT_EQ(third_column::shrinkAfterThirdColumn(w, 350, 1000, -1, 0.5, 1.0), 0.5);
    EXPECT_EQ(w.rect, QRectF(10, 20, 650, 600));
}

// Percent 0 follows the screen's ratio, and any other percent is used as given. Window pixels per
// app pixel is the effective ratio divided by the screen's, with a screen ratio of 0 read as 1:
// 125 % on a 1.5 screen gives 1.25 / 1.5.
TEST(InterfaceScale, RatiosAndPointerFactor) {
    struct Case {
        int percent;
        double system;
        double effective;
        double perAppPixel;
    };
    const Case cases[] = {
        {0, 1.0, 1.0, 1.0},     {0, 1.5, 1.5, 1.0},  // following the screen: the toolkit already scales
        {125, 1.0, 1.25, 1.25}, {125, 1.5, 1.25, 1.25 / 1.5},
        {150, 1.5, 1.5, 1.0},  // the screen's own percentage changes nothing
        {100, 0.0, 1.0, 1.0},  // a screen reporting nothing counts as 1
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ui_scale::effectiveRatio(c.percent, c.system), c.effective) << c.percent << " " << c.system;
        EXPECT_DOUBLE_EQ(ui_scale::windowPixelsPerAppPixel(c.percent, c.system), c.perAppPixel)
            << c.percent << " " << c.system;
    }
    struct Shown {
        double ratio;
        int percent;
    };
    // These ratios land on multiples of 25 between 50 and 300: 1.23 rounds to 125, 3.5 is held at
    // 300 and 0.4 is raised to 50.
    for (const auto& s : {Shown{1.0, 100}, Shown{1.23, 125}, Shown{3.5, 300}, Shown{0.4, 50}, Shown{1.5, 150}})
        EXPECT_EQ(ui_scale::systemScalePercent(s.ratio), s.percent) << s.ratio;
}

TEST(InterfaceScale, ApplyScalesLayoutSizes) {
    // apply reports whether anything changed, so repeating the same values returns false; pxi
    // reads the state it sets.
    EXPECT_TRUE(desktop_scale::apply(150, 1.0));
    EXPECT_EQ(ui_scale::pxi(50), 75);
    EXPECT_FALSE(desktop_scale::apply(150, 1.0));
    // When following a 2.0 screen, app pixels map one to one because the toolkit does the scaling.
    EXPECT_TRUE(desktop_scale::apply(0, 2.0));
    EXPECT_EQ(ui_scale::pxi(50), 50);
}

// The bytes follow the OpenType table directory: a 12-byte header with the table count at offset
// 4, then 16-byte records of tag, checksum, offset and length. usWeightClass sits 4 bytes into the
// OS/2 table.
TEST(DesktopFonts, WeightClassRewrite) {
    // A header with two table records; the OS/2 table is the second, at offset 44.
    QByteArray font(64, '\0');
    qToBigEndian<quint16>(2, font.data() + 4);
    font.replace(12, 4, "cmap");
    font.replace(28, 4, "OS/2");
    // The second record starts at 28, so its offset field is at 28 + 8 = 36.
    qToBigEndian<quint32>(44, font.data() + 36);
    // 44 + 4 = 48, where the weight class lives; 600 is expected to come back as 500.
    qToBigEndian<quint16>(600, font.data() + 48);
    const QByteArray rewritten = desktop_fonts::withWeightClass(font);
    EXPECT_EQ(qFromBigEndian<quint16>(rewritten.constData() + 48), 500);
    EXPECT_EQ(rewritten.size(), font.size());
    EXPECT_EQ(qFromBigEndian<quint16>(font.constData() + 48), 600);  // a copy
    // No OS/2 table, or one past the end of the file: unchanged, never written out of bounds.
    QByteArray without = font;
    without.replace(28, 4, "glyf");
    EXPECT_EQ(desktop_fonts::withWeightClass(without), without);
    QByteArray broken = font;
    // An OS/2 offset of 1000 points past the 64 bytes of the file.
    qToBigEndian<quint32>(1000, broken.data() + 36);
    EXPECT_EQ(desktop_fonts::withWeightClass(broken), broken);
    // Four bytes are shorter than the header itself.
    EXPECT_EQ(desktop_fonts::withWeightClass(QByteArray("OTTO")), QByteArray("OTTO"));
}

// The cases keep only the part after the last slash or backslash, drop leading dots and spaces,
// and turn control and direction-override characters into underscores. When nothing is left, the
// name falls back to file.
TEST(Downloads, CleansNamesFromOthers) {
    struct Case {
        QString name;
        QString clean;
    };
    const Case cases[] = {
        {u"report.pdf"_s, u"report.pdf"_s},
        {u"../../etc/passwd"_s, u"passwd"_s},
        {u"/etc/shadow"_s, u"shadow"_s},
        {u"..\\..\\boot.ini"_s, u"boot.ini"_s},
        {u".bashrc"_s, u"bashrc"_s},  // no hidden files
        {u"..."_s, u"file"_s},
        {u"  .. x.txt"_s, u"x.txt"_s},
        {u"a\nb\tc.txt"_s, u"a_b_c.txt"_s},
        {u"a\u007fb.txt"_s, u"a_b.txt"_s},
        {u"photo\u202Egpj.exe"_s, u"photo_gpj.exe"_s},  // a direction override cannot disguise the kind
        {u""_s, u"file"_s},
        {u"dir/"_s, u"file"_s},
    };
    for (const auto& c : cases) EXPECT_EQ(downloads::cleanName(c.name), c.clean) << c.name.toStdString();
    // Each of these Cyrillic letters takes 2 bytes in UTF-8, so 300 of them plus .pdf make 604
    // bytes; the cut must fit 200 bytes and keep the extension.
    const QString longName = QString(300, u'я') + u".pdf"_s;
    const QString cut = downloads::cleanName(longName);
    EXPECT_LE(cut.toUtf8().size(), 200);
    EXPECT_TRUE(cut.endsWith(u".pdf"_s));
    // Here the part after the dot alone is 400 bytes, and the result must still fit in 200.
    EXPECT_LE(downloads::cleanName(u"x."_s + QString(400, u'e')).toUtf8().size(), 200);
}

// An n of 0 leaves the name as it is; otherwise " (n)" goes before the last extension only, so
// archive.tar.gz keeps .gz outside.
TEST(Downloads, CandidateNames) {
    struct Case {
        const char* name;
        int n;
        const char* candidate;
    };
    const Case cases[] = {
        {"report.pdf", 0, "report.pdf"},
        {"report.pdf", 1, "report (1).pdf"},
        {"report.pdf", 2, "report (2).pdf"},
        {"notes", 1, "notes (1)"},
        {"archive.tar.gz", 1, "archive.tar (1).gz"},
        {".profile", 1, ".profile (1)"},  // a leading dot begins no extension
    };
    for (const auto& c : cases)
        EXPECT_EQ(downloads::candidateName(QString::fromUtf8(c.name), c.n), QString::fromUtf8(c.candidate)) << c.name;
}

// A path passes only if it names a file directly in the folder, given either absolute or relative
// to it. Refused are a sibling whose name merely starts with the folder's name, the folder itself,
// its dot entry and the empty path.
TEST(Downloads, InsideFolderOnly) {
    const QString folder = u"/tmp/ravlen-downloads-check/Nolm by Ravlen"_s;
    struct Case {
        QString path;
        bool inside;
    };
    const Case cases[] = {
        {folder + u"/report.pdf"_s, true},
        {u"report.pdf"_s, true},  // relative to the folder
        {folder + u"/../report.pdf"_s, false},
        {u"../report.pdf"_s, false},
        {u"../Nolm by Ravlen2/x"_s, false},
        {folder + u"/sub/report.pdf"_s, false},  // only directly inside
        {u"/etc/passwd"_s, false},
        {folder, false},
        {folder + u"/."_s, false},
        {u""_s, false},
    };
    for (const auto& c : cases) EXPECT_EQ(downloads::insideFolder(folder, c.path), c.inside) << c.path.toStdString();
}

TEST(CallTones, WavHeaderAndLengths) {
    struct Case {
        const char* tone;
        int samples;
    };
    // At 8000 samples per second these are ringback 5 s, busy 1.5 s, end 0.3 s and ringtone 3 s.
    const Case cases[] = {{"ringback", 40000}, {"busy", 12000}, {"end", 2400}, {"ringtone", 24000}};
    for (const auto& c : cases) {
        const QByteArray wav = call_tones::toneWav(call_tones::segmentsOf(QString::fromUtf8(c.tone)));
        // A 44-byte header, then two bytes per 16-bit sample.
        ASSERT_EQ(wav.size(), 44 + 2 * c.samples) << c.tone;
        const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
        const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
        EXPECT_EQ(wav.left(4), "RIFF");
        // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data.
        EXPECT_EQ(u32(4), quint32(36 + 2 * c.samples));
        EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
        // A 16-byte fmt chunk: PCM (1), one channel, 8000 Hz, 8000 × 2 = 16000 bytes per second,
        // 2-byte blocks and 16 bits.
        EXPECT_EQ(u32(16), 16u);
        EXPECT_EQ(u16(20), 1);
        EXPECT_EQ(u16(22), 1);
        EXPECT_EQ(u32(24), 8000u);
        EXPECT_EQ(u32(28), 16000u);
        EXPECT_EQ(u16(32), 2);
        EXPECT_EQ(u16(34), 16);
        EXPECT_EQ(wav.mid(36, 4), "data");
        EXPECT_EQ(u32(40), quint32(2 * c.samples));
    }
}

TEST(CallTones, SamplesRampAndMix) {
    const auto end = call_tones::samplesOf(call_tones::segmentsOf(u"end"_s));
    ASSERT_EQ(end.size(), 2400);
    EXPECT_EQ(end[0], 0);
    // 2000 samples at 8000 Hz make up the 250 ms sound, and the ramp brings its last sample back
    // to 0.
    EXPECT_EQ(end[1999], 0);  // the last sample of the 250 ms sound
    EXPECT_EQ(end[2000], 0);  // silence
    int peak = 0;
    for (const qint16 s : end) peak = std::max(peak, std::abs(int(s)));
    // The amplitude is 12000, and the sampled sine never goes above it.
    EXPECT_LE(peak, 12000);
    EXPECT_GT(peak, 9000);
    // Inside the ramp the envelope is i / 40; sample 1 of 425 Hz.
    const auto ring = call_tones::samplesOf({{425, 0, 400, 0}});
    // At i = 1 the envelope is 1 / 40, multiplied by the 12000 amplitude and the sine of one 425
    // Hz step.
    EXPECT_EQ(ring[1], qint16(std::lround(std::sin(2 * M_PI * 425 / 8000.0) / 40 * 12000)));
    // Index 3199 is the last sample of 400 ms at 8000 Hz, back at 0 after the ramp down.
    EXPECT_EQ(ring[3199], 0);
    const auto ringtone = call_tones::samplesOf(call_tones::segmentsOf(u"ringtone"_s));
    // 3200 + 1600 samples are 400 ms of sound followed by 200 ms of pause.
    EXPECT_EQ(ringtone[3200 + 1600], 0);  // the second sound starts on 0 again
}

// Extensions compare without case. Executables warn unless the sender is trusted or the extension
// is allowed, and html warns about the IP only when warnIp is set. A name with no extension,
// including one with a dot only in a folder name or at the very end, gets openWith.
TEST(LaunchCheck, Verdicts) {
    struct Case {
        const char* name;
        bool trusted;
        bool warnIp;
        QSet<QString> allowed;
        LaunchCheck check;
    };
    const Case cases[] = {
        {"report.PDF", false, true, {}, LaunchCheck::open},
        {"setup.exe", false, true, {}, LaunchCheck::warnExecutable},
        {"setup.exe", true, true, {}, LaunchCheck::open},
        {"setup.exe", false, true, {u"exe"_s}, LaunchCheck::open},
        {"page.html", false, true, {u"html"_s}, LaunchCheck::warnIpReveal},  // allowed does not silence the IP question
        {"page.html", false, false, {}, LaunchCheck::open},
        {"map.kmz", false, false, {}, LaunchCheck::warnOther},
        {"photo.svg", false, false, {}, LaunchCheck::open},
        {"slides.key", false, true, {}, LaunchCheck::warnExecutable},
        {"README", false, true, {}, LaunchCheck::openWith},
        {"dir.v2/README", false, true, {}, LaunchCheck::openWith},
        {"dir.v2\\README", false, true, {}, LaunchCheck::openWith},
        {"name.", false, true, {}, LaunchCheck::openWith},
        {"start.sh", false, true, {}, LaunchCheck::warnExecutable},
        {"game.AppImage", false, true, {}, LaunchCheck::warnExecutable},
        {"app.desktop", false, true, {}, LaunchCheck::warnExecutable},
        {"thing.qqq", false, true, {}, LaunchCheck::warnOther},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launch_check::launchCheck(QString::fromUtf8(c.name), c.trusted, c.warnIp, c.allowed), c.check)
            << c.name;
    // Here a leading dot counts as the start of an extension, unlike in candidateName.
    EXPECT_EQ(launch_check::fileExtension(u".bashrc"_s), u"bashrc"_s);
}

// The path is quoted and followed by --autostart. % is doubled because desktop-entry Exec values
// use % for field codes. A newline or an empty path gives no value.
TEST(AutostartEntry, ExecQuoting) {
    struct Case {
        QString path;
        std::optional<QString> exec;
    };
    const Case cases[] = {
        {u"/opt/ravlen/RavlenChat"_s, u"\"/opt/ravlen/RavlenChat\" --autostart"_s},
        {u"/opt/My Apps/RavlenChat"_s, u"\"/opt/My Apps/RavlenChat\" --autostart"_s},
        // Inside quotes " ` $ \ take a backslash, and the file doubles every backslash.
        {u"/opt/a\"b$c`d\\e/R"_s, u"\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e/R\" --autostart"_s},
        {u"/opt/100%/R"_s, u"\"/opt/100%%/R\" --autostart"_s},
        {u"/opt/a\nb/R"_s, std::nullopt},  // no line of a key file can hold it
        {u""_s, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(xdg_autostart::execValue(c.path), c.exec) << c.path.toStdString();
}

// take() asks the newest taker first and moves on while takers return false; it returns true as
// soon as one takes.
TEST(MouseBack, TakersNewestFirst) {
    MouseBackTakers takers;
    QStringList asked;
    auto removeFirst = takers.add([&] {
        asked << u"first"_s;
        return true;
    });
    auto removeSecond = takers.add([&] {
        asked << u"second"_s;
        return false;
    });
    EXPECT_TRUE(takers.take());
    EXPECT_EQ(asked, (QStringList{u"second"_s, u"first"_s}));
    asked.clear();
    removeFirst();
    EXPECT_FALSE(takers.take());
    EXPECT_EQ(asked, QStringList{u"second"_s});
    removeFirst();  // twice does nothing
    removeSecond();
    EXPECT_TRUE(takers.empty());
}

TEST(MouseBack, BackStepOrder) {
    struct Case {
        const char* why;
        bool locked;
        bool canPop;
        bool takerTakes;
        bool pane;
        mouse_back::BackStep step;
    };
    using S = mouse_back::BackStep;
    // The expected order: a lock stops everything, an open page is popped, then the takers are
    // asked, then the chat pane steps back if a handler was given.
    const Case cases[] = {
        {"a page open closes it and nothing else", false, true, true, true, S::poppedRoot},
        {"no page: the taker", false, false, true, true, S::taken},
        {"no page, no taker: the chat pane", false, false, false, true, S::poppedChatPane},
        {"nothing at all", false, false, false, false, S::nothing},
        {"locked: nothing", true, true, true, true, S::nothing},
    };
    for (const auto& c : cases) {
        int popped = 0, paneSteps = 0, taken = 0;
        // BackLinks takes the takers as a shared pointer.
        auto takers = std::make_shared<MouseBackTakers>();
        auto remove = takers->add([&] {
            ++taken;
            return c.takerTakes;
        });
        // A missing pane is passed as an empty function, and the nothing-at-all case expects back
        // to report nothing then.
        mouse_back::BackLinks links{[&] { return c.locked; }, [&] { return c.canPop; }, [&] { ++popped; }, takers,
                                    c.pane ? std::function<void()>([&] { ++paneSteps; }) : nullptr};
        EXPECT_EQ(mouse_back::back(links), c.step) << c.why;
        EXPECT_EQ(popped, c.step == S::poppedRoot ? 1 : 0) << c.why;
        EXPECT_EQ(paneSteps, c.step == S::poppedChatPane ? 1 : 0) << c.why;
        // The taker must not even be asked when locked or when a page can be popped.
        if (c.locked || c.canPop) EXPECT_EQ(taken, 0) << c.why;
    }
}
