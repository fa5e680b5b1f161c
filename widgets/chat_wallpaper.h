#pragma once

// The background of conversations and other chat-like pages: the theme's diagonal gradient,
// a solid colour, the colour mesh of up to four colours or a photo cropped to cover, with
// the pattern over any of them. Each wallpaper records its picture once per size and look
// on a worker thread and then only blits it; veils under floating bars replay the same
// picture, aligned to the wallpaper behind, fading it out downwards.

#include <QColor>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

struct WallpaperLook {
    std::optional<QList<QColor>> colors;    // one: solid; two or more: the mesh (first four)
    std::optional<QList<QColor>> gradient;  // the theme's default gradient
    std::optional<QColor> patternColor;     // none: no pattern
    std::shared_ptr<const QImage> photo;    // compared by identity

    bool operator==(const WallpaperLook& other) const {
        return colors == other.colors && gradient == other.gradient && patternColor == other.patternColor &&
               photo == other.photo;
    }
};

size_t qHash(const WallpaperLook& look, size_t seed = 0);

namespace wallpaper_paint {

// The part of a w × h photo that covers a W × H area: scale max(W/w, H/h), centred.
QRectF photoSource(QSize image, QSizeF area);

// The mesh's vertex colours, 31 × 41, vertex j·31 + k at (k/30, j/40).
QList<QRgb> meshColors(const QList<QColor>& colors);

// Shades the mesh of 2,400 triangles into `image` on the CPU, each pixel from the
// barycentric blend of its triangle's vertex colours.
void shadeMesh(QImage& image, const QList<QColor>& colors);

// Records the whole picture of a look (background, then the pattern) at a logical size.
QImage record(const WallpaperLook& look, QSize size, double ratio);

}  // namespace wallpaper_paint

// Hands the chosen look down the view tree.
class WallpaperScope final : public QObject {
    Q_OBJECT

public:
    static WallpaperScope* of(QWidget* view);
    static const WallpaperScope* nearest(const QWidget* view);
    static std::optional<WallpaperLook> lookOf(const QWidget* view);

    const std::optional<WallpaperLook>& look() const { return look_; }
    // Notifies only when the look is not equal to the previous one.
    void setLook(std::optional<WallpaperLook> look);

Q_SIGNALS:
    void changed();

private:
    explicit WallpaperScope(QWidget* view);
    QPointer<QWidget> view_;
    std::optional<WallpaperLook> look_;
};

class ChatWallpaper final : public QWidget {
    Q_OBJECT

public:
    explicit ChatWallpaper(QWidget* parent = nullptr, std::optional<WallpaperLook> look = std::nullopt);

    void setLook(std::optional<WallpaperLook> look);
    // Its own look, else the scope's, else the theme's gradient with its pattern.
    WallpaperLook look() const;

    // The recorded picture and what it was recorded for; null before the first recording.
    const QImage& picture() const { return picture_; }
    QSize recordedSize() const { return recordedSize_; }
    int recordings() const { return recordings_; }
    bool recording() const { return job_.isRunning(); }

Q_SIGNALS:
    void recorded();

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void recordIfNeeded();

    std::optional<WallpaperLook> own_;
    QImage picture_;
    QSize recordedSize_;
    std::optional<WallpaperLook> recordedLook_;
    QSize pendingSize_;
    std::optional<WallpaperLook> pendingLook_;
    QFutureWatcher<QImage> job_;
    int recordings_ = 0;
};

// Replays the wallpaper behind it through a vertical opacity mask; nothing outside a
// wallpaper or before its first picture.
class WallpaperVeil : public QWidget {
public:
    WallpaperVeil(QList<double> opacities, QList<double> stops, QWidget* parent = nullptr);
    void setMask(QList<double> opacities, QList<double> stops);
    ChatWallpaper* wallpaper() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<double> opacities_, stops_;
};

namespace chat_top_veil {

struct Geometry {
    double height;
    QList<double> opacities, stops;
};
// T = inset + 58 + 8; the height ends on a physical pixel; opaque to 14 above T, then fading.
Geometry geometry(double topInset, double ratio);

}  // namespace chat_top_veil

// The veil under a chat's top bar; it ignores the pointer.
class ChatTopVeil final : public WallpaperVeil {
public:
    explicit ChatTopVeil(double topInset = 0, QWidget* parent = nullptr);
};
