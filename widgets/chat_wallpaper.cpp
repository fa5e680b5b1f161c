/*
 * Paints chat backgrounds into an offscreen image on a worker thread and afterwards only blits
 * that image. A wallpaper's look comes from itself, from the nearest WallpaperScope above it, or
 * from the theme. recordIfNeeded compares the wanted size, look and ratio with the last recording
 * and runs at most one job at a time, and the job's finish handler checks again. Veils find their
 * nearest ChatWallpaper ancestor, draw its picture shifted by their own offset, and multiply it by
 * a vertical alpha gradient.
 */
#include "widgets/chat_wallpaper.h"

#include "data/stores/wallpaper.h"
#include "theme/theme_scope.h"
#include "widgets/seamless_gradient.h"
#include "widgets/wallpaper_pattern.h"

#include <QPaintEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

// Hashes the colours, then the three presence flags so that a missing list and an empty one
// differ, then the photo's address, matching == which compares the photo pointer.
size_t qHash(const WallpaperLook& look, size_t seed) {
    size_t h = seed;
    if (look.colors)
        for (const QColor& c : *look.colors) h = qHashMulti(h, c.rgba());
    h = qHashMulti(h, look.colors.has_value(), look.gradient.has_value(), look.patternColor.has_value());
    if (look.gradient)
        for (const QColor& c : *look.gradient) h = qHashMulti(h, c.rgba());
    if (look.patternColor) h = qHashMulti(h, look.patternColor->rgba());
    return qHashMulti(h, quintptr(look.photo.get()));
}

namespace wallpaper_paint {

QRectF photoSource(QSize image, QSizeF area) {
    const double w = image.width(), h = image.height();
    if (w <= 0 || h <= 0 || area.isEmpty()) return {};
    // A 2000×1000 photo in a 400×400 area gives s = 0.4, so the source is a 1000×1000 square
    // starting at (500, 0).
    const double s = std::max(area.width() / w, area.height() / h);
    const double sw = area.width() / s, sh = area.height() / s;
    return {(w - sw) / 2, (h - sh) / 2, sw, sh};
}

QList<QRgb> meshColors(const QList<QColor>& colors) {
    QList<quint32> argb;
    for (const QColor& c : colors) argb.append(c.rgba());
    QList<QRgb> out;
    // The mesh has 41 rows of 31 vertices, with row j running down and column k running across.
    out.reserve(31 * 41);
    for (int j = 0; j <= 40; ++j)
        for (int k = 0; k <= 30; ++k) out.append(wallpaper::wallpaperGradientAt(argb, k / 30.0, j / 40.0));
    return out;
}

void shadeMesh(QImage& image, const QList<QColor>& colors) {
    const QList<QRgb> v = meshColors(colors);
    const int W = image.width(), H = image.height();
    const auto mix = [](QRgb a, QRgb b, QRgb c, double wa, double wb, double wc) {
        const auto ch = [&](int (*f)(QRgb)) {
            // Adding 0.5 rounds each channel, and qRgb makes the pixel opaque.
            return std::clamp(int(f(a) * wa + f(b) * wb + f(c) * wc + 0.5), 0, 255);
        };
        return qRgb(ch(qRed), ch(qGreen), ch(qBlue));
    };
    for (int y = 0; y < H; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Pixel centres map into 30×40 cells, and the clamp keeps the last row and column in
        // range. s and t give the position inside the cell.
        const double fy = (y + 0.5) / H * 40;
        const int row = std::min(39, int(fy));
        const double t = fy - row;
        for (int x = 0; x < W; ++x) {
            const double fx = (x + 0.5) / W * 30;
            const int col = std::min(29, int(fx));
            const double s = fx - col;
            // a is the cell's top-left vertex: a+1 lies to its right, a+31 below it and a+32
            // below-right.
            const int a = row * 31 + col;
            // Triangles (a, a+1, a+31) and (a+1, a+32, a+31) split the cell on its rising diagonal.
            if (s + t <= 1) line[x] = mix(v[a], v[a + 1], v[a + 31], 1 - s - t, s, t);
            else line[x] = mix(v[a + 32], v[a + 31], v[a + 1], s + t - 1, 1 - s, 1 - t);
        }
    }
}

QImage record(const WallpaperLook& look, QSize size, double ratio) {
    // The size is logical, so 375×812 at ratio 2 records 750×1624 pixels.
    const QSize pixels(std::max(1, int(std::lround(size.width() * ratio))),
                       std::max(1, int(std::lround(size.height() * ratio))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QSizeF area = size;
    if (!look.photo && look.colors && look.colors->size() >= 2) {
        // The mesh is shaded straight into the pixels, at the device resolution.
        QImage mesh(pixels, QImage::Format_RGB32);
        shadeMesh(mesh, *look.colors);
        // Converted so that the pattern below can be painted onto the premultiplied image. The
        // alpha remains opaque.
        image = mesh.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // With the ratio set, the painter works in logical coordinates, so R and the pattern are laid
    // out in area units.
    image.setDevicePixelRatio(ratio);
    QPainter p(&image);
    const QRectF R(QPointF(0, 0), area);
    if (look.photo && !look.photo->isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(R, *look.photo, photoSource(look.photo->size(), area));
    } else if (look.colors && look.colors->size() == 1) {
        p.fillRect(R, look.colors->front());
    } else if (!look.colors || look.colors->size() < 2) {
        if (look.gradient) {
            QPainterPath all;
            all.addRect(R);
            seamless_gradient::paintSeamlessGradient(p, all, QPointF(0.15 * area.width(), 0),
                                                     QPointF(0.85 * area.width(), area.height()), *look.gradient);
        }
    }
    // The pattern goes last, over whichever background was drawn.
    if (look.patternColor) wallpaper_pattern::paintPattern(p, area, *look.patternColor);
    // Painting must end before the image is handed back.
    p.end();
    return image;
}

}  // namespace wallpaper_paint

// The view is the scope's parent, so the scope is deleted along with the view.
WallpaperScope::WallpaperScope(QWidget* view) : QObject(view), view_(view) {
    setObjectName(QStringLiteral("wallpaper-scope"));
}

WallpaperScope* WallpaperScope::of(QWidget* view) {
    // Reuses a direct child scope, so each view holds at most one.
    if (auto* scope = view->findChild<WallpaperScope*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
    return new WallpaperScope(view);
}

const WallpaperScope* WallpaperScope::nearest(const QWidget* view) {
    // Only the direct children of each ancestor are searched, so a scope reaches its view's
    // subtree but not sibling subtrees.
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (const auto* scope = w->findChild<WallpaperScope*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
    return nullptr;
}

std::optional<WallpaperLook> WallpaperScope::lookOf(const QWidget* view) {
    const WallpaperScope* scope = nearest(view);
    return scope ? scope->look() : std::nullopt;
}

void WallpaperScope::setLook(std::optional<WallpaperLook> look) {
    if (look == look_) return;
    look_ = std::move(look);
    if (view_)
        for (auto* wallpaper : view_->findChildren<ChatWallpaper*>()) wallpaper->update();
    Q_EMIT changed();
}

ChatWallpaper::ChatWallpaper(QWidget* parent, std::optional<WallpaperLook> look)
    : QWidget(parent), own_(std::move(look)) {
    // paintEvent covers every exposed pixel, either with the picture or with the background fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&job_, &QFutureWatcher<QImage>::finished, this, [this] {
        // The pending values become the recorded ones only here, so recordedSize_ and
        // recordedLook_ always describe picture_.
        picture_ = job_.result();
        recordedSize_ = pendingSize_;
        recordedLook_ = pendingLook_;
        ++recordings_;
        update();
        Q_EMIT recorded();
        // The size or look may have moved on while recording.
        recordIfNeeded();
    });
}

void ChatWallpaper::setLook(std::optional<WallpaperLook> look) {
    if (look == own_) return;
    own_ = std::move(look);
    update();
}

WallpaperLook ChatWallpaper::look() const {
    if (own_) return *own_;
    if (auto scoped = WallpaperScope::lookOf(this)) return *scoped;
    const RavlenColors& c = RavlenThemeContext::colors(this);
    // The theme fallback has no colours and no photo, so record draws the theme gradient and its
    // pattern.
    return {std::nullopt, c.wallpaperGradient, c.wallpaperPattern, nullptr};
}

void ChatWallpaper::recordIfNeeded() {
    if (width() <= 0 || height() <= 0) return;
    const WallpaperLook now = look();
    // The picture counts as current only if it exists and matches the size, the look and the
    // device ratio.
    if (!picture_.isNull() && recordedSize_ == size() && recordedLook_ == now &&
        qFuzzyCompare(picture_.devicePixelRatio(), devicePixelRatioF()))
        return;
    if (job_.isRunning()) return;  // the end of the running one looks again
    pendingSize_ = size();
    pendingLook_ = now;
    // Everything is captured by value, so the worker never reads the widget.
    job_.setFuture(QtConcurrent::run(
        [now, size = size(), ratio = devicePixelRatioF()] { return wallpaper_paint::record(now, size, ratio); }));
}

void ChatWallpaper::paintEvent(QPaintEvent* e) {
    if (width() <= 0 || height() <= 0) return;
    // Every paint checks for a stale recording, so resizes and changes of look or ratio are picked
    // up here.
    recordIfNeeded();
    QPainter p(this);
    if (picture_.isNull()) {
        // Until the first picture: the plain chat background.
        p.fillRect(e->rect(), RavlenThemeContext::colors(this).chatBackground);
        return;
    }
    if (recordedSize_ == size()) {
        // The source is the exposed logical rect scaled by the picture's ratio, copying pixels one
        // to one.
        p.drawImage(e->rect(), picture_,
                    QRectF(QPointF(e->rect().topLeft()) * picture_.devicePixelRatio(),
                           QSizeF(e->rect().size()) * picture_.devicePixelRatio()));
    } else {
        // An earlier size, stretched, until the new one is recorded.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(rect()), picture_);
    }
}

void ChatWallpaper::changeEvent(QEvent* e) {
    // A palette change repaints, and recordIfNeeded then compares the look again, which may be
    // built from theme colours.
    if (e->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(e);
}

WallpaperVeil::WallpaperVeil(QList<double> opacities, QList<double> stops, QWidget* parent)
    : QWidget(parent), opacities_(std::move(opacities)), stops_(std::move(stops)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void WallpaperVeil::setMask(QList<double> opacities, QList<double> stops) {
    if (opacities == opacities_ && stops == stops_) return;
    opacities_ = std::move(opacities);
    stops_ = std::move(stops);
    update();
}

ChatWallpaper* WallpaperVeil::wallpaper() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* found = qobject_cast<ChatWallpaper*>(w)) return found;
    return nullptr;
}

void WallpaperVeil::paintEvent(QPaintEvent*) {
    ChatWallpaper* behind = wallpaper();
    if (!behind || width() <= 0 || height() <= 0 || behind->picture().isNull()) return;
    const QPoint p0 = mapTo(behind, QPoint(0, 0));
    const double ratio = devicePixelRatioF();
    // The layer is allocated in device pixels, while its painter works in logical ones.
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter q(&layer);
        // The wallpaper's origin lies at −p on the veil, so the two coincide.
        const QImage& picture = behind->picture();
        q.drawImage(QRectF(-p0.x(), -p0.y(), picture.width() / picture.devicePixelRatio(),
                           picture.height() / picture.devicePixelRatio()),
                    picture);
        QLinearGradient mask(width() / 2.0, 0, width() / 2.0, height());
        // Stops and opacities pair by index up to the shorter list, each clamped to 0..1. Only the
        // colour's alpha matters.
        for (int i = 0; i < opacities_.size() && i < stops_.size(); ++i)
            mask.setColorAt(std::clamp(stops_[i], 0.0, 1.0),
                            QColor(0, 0, 0, int(std::lround(255 * std::clamp(opacities_[i], 0.0, 1.0)))));
        // DestinationIn keeps the layer scaled by the mask's alpha, fading the replayed wallpaper.
        q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        q.fillRect(QRectF(rect()), mask);
    }
    QPainter p(this);
    // The layer's painter already ended when its block closed.
    p.drawImage(0, 0, layer);
}

namespace chat_top_veil {

Geometry geometry(double topInset, double ratio) {
    const double T = topInset + 58 + 8;
    // With inset 20.3 at ratio 1.5, T is 86.3. Its 129.45 device pixels round to 129, so H is 86
    // and the fade starts at 72.3/86 ≈ 0.84.
    const double H = std::round(T * ratio) / ratio;
    return {H, {1, 1, 0}, {0, (T - 14) / H, 1}};
}

}  // namespace chat_top_veil

ChatTopVeil::ChatTopVeil(double topInset, QWidget* parent) : WallpaperVeil({}, {}, parent) {
    setObjectName(QStringLiteral("chat-top-veil"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const auto g = chat_top_veil::geometry(topInset, devicePixelRatioF());
    setMask(g.opacities, g.stops);
    // Rounding up gives a whole logical height that covers H.
    setFixedHeight(int(std::ceil(g.height)));
}
