/*
 * Turns the interface scale setting into the app-wide pixel factor. It also adds two semi-bold
 * font faces a second time, with their OS/2 weight class rewritten, so that text at weight 500
 * uses them.
 */
#include "features/desktop/desktop_scale.h"

#include "widgets/interface_scale.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace desktop_scale {

// A view's own ratio is preferred; without a view, the primary screen's ratio is used.
double systemRatioOf(const QWidget* view) {
    if (view) return view->devicePixelRatioF();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

double windowPixelsPerAppPixel(const QWidget* view, int percent) {
    return ui_scale::windowPixelsPerAppPixel(percent, systemRatioOf(view));
}

bool apply(int percent, double systemRatio) {
    const double before = ui_scale::factor();
    ui_scale::setFactor(ui_scale::windowPixelsPerAppPixel(percent, systemRatio));
    return ui_scale::factor() != before;
}

}  // namespace desktop_scale

namespace desktop_fonts {

namespace {

// Reads `width` bytes from `at` as a big-endian unsigned number; the callers check the bounds.
quint32 be(const QByteArray& b, qsizetype at, int width) {
    quint32 v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | quint8(b.at(at + i));
    return v;
}

}  // namespace

// The sfnt header keeps the table count at offset 4, and 16-byte table records start at offset 12,
// each with its tag first and its table offset at byte 8. usWeightClass sits 4 bytes into the OS/2
// table, big-endian; weight 500 is written as 0x01, 0xF4.
QByteArray withWeightClass(const QByteArray& font, quint16 weight) {
    QByteArray copy = font;
    if (copy.size() < 12) return copy;
    const quint32 tables = be(copy, 4, 2);
    for (quint32 k = 0; k < tables; ++k) {
        const qsizetype record = 12 + 16 * qsizetype(k);
        if (record + 16 > copy.size()) return copy;
        if (copy.mid(record, 4) != "OS/2") continue;
        const qsizetype field = qsizetype(be(copy, record + 8, 4)) + 4;
        // A table offset past the file's end is a broken file: left as it is.
        if (field < 0 || field + 2 > copy.size()) return copy;
        copy[field] = char(weight >> 8);
        copy[field + 1] = char(weight & 0xFF);
        return copy;
    }
    return copy;
}

int loadDesktopFonts(const QString& folder) {
    int added = 0;
    for (const QString& face : {u"OpenSans-Semibold.ttf"_s, u"OpenSans-SemiboldItalic.ttf"_s}) {
        QFile file(QDir(folder).filePath(face));
        if (!file.open(QIODevice::ReadOnly)) continue;
        // A face is counted only when the font database accepts it, that is, when it returns an id
        // of 0 or more.
        if (QFontDatabase::addApplicationFontFromData(withWeightClass(file.readAll())) >= 0) ++added;
    }
    return added;
}

}  // namespace desktop_fonts
