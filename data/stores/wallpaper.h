#pragma once

// A chat wallpaper or application background: the default one, a gradient of one
// to four colours with or without a pattern, or a gallery photo, sharp or blurred.
// Kept inside the settings record; the colour mathematics is that of the painters.

#include <QList>
#include <QString>

#include <boost/json/fwd.hpp>

#include <optional>

// Which of the two a wallpaper choice screen edits.
enum class WallpaperTarget { chat, app };

struct Wallpaper {
    QList<quint32> colors;         // ARGB; empty for the default and for a photo
    std::optional<QString> photo;  // file name in the wallpapers folder
    bool pattern = true;
    bool blurred = false;

    bool operator==(const Wallpaper&) const = default;

    bool isRavlen() const { return !photo && colors.isEmpty(); }
    Wallpaper withPattern(bool on) const;
    Wallpaper withBlur(bool on) const;

    // Never fails: anything unreadable is the default.
    [[nodiscard]] static Wallpaper fromJson(const boost::json::value& v);
    // null for the default.
    boost::json::value toJson() const;

    // Letters, digits, "_" and "-", one ".", and an extension: a name that cannot leave its folder.
    static bool isPhotoName(const QString& name);
};

size_t qHash(const Wallpaper& w, size_t seed = 0);

namespace wallpaper {

// The colour of the four-point swirl gradient at (x, y), each 0..1; opaque.
quint32 wallpaperGradientAt(const QList<quint32>& colors, double x, double y);
// The colour of the pattern drawn over a gradient of these colours, with its alpha.
quint32 wallpaperPatternColor(const QList<quint32>& colors);

}  // namespace wallpaper
