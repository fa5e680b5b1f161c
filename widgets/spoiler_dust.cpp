/*
 * Computes spoiler dust as a pure function of rectangles, density and time: each particle index
 * hashes to its own lifetime and phase, and each completed lifetime hashes a fresh start,
 * direction and speed, so no particle state is kept. paintDust draws those points in three alpha
 * layers, the ripple helpers size the reveal wipe, and SpoilerReveals holds one shared set of
 * revealed keys with numbered listeners told of each new key.
 */
#include "widgets/spoiler_dust.h"

#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace spoiler {

double mix(std::int64_t x) {
    // Folds the high bits onto the low ones and keeps 32 bits before two multiply and shift
    // rounds.
    std::uint32_t y = std::uint32_t(std::uint64_t(x ^ (x >> 15)));
    y *= 0x2C1B3C6Du;
    y ^= y >> 12;
    y *= 0x297A2D39u;
    y ^= y >> 15;
    // The low 24 bits over 2^24 give a value in [0, 1).
    return double(y & 0xFFFFFFu) / 16777216.0;
}

double randomOf(std::int64_t seed, int k) {
    // k is multiplied into the seed so each k draws its own value from the same seed.
    return mix(seed ^ (std::int64_t(k) * 0xC2B2AE3DLL));
}

namespace {

double areaOf(const QList<QRectF>& rects) {
    double a = 0;
    for (const QRectF& r : rects) a += r.width() * r.height();
    return a;
}

}  // namespace

int particleCount(const QList<QRectF>& rects, double density) {
    const double area = areaOf(rects);
    // No area or no positive density yields no particles; a 200 by 20 rectangle at density 10
    // yields 400.
    if (area <= 0 || density <= 0) return 0;
    return int(std::min<double>(std::ceil(area / density), kParticleCap));
}

Layers dustParticles(const QList<QRectF>& rects, double density, double timeSeconds) {
    Layers layers;
    const int n = particleCount(rects, density);
    if (n == 0) return layers;
    const double area = areaOf(rects);
    for (int i = 0; i < n; ++i) {
        const std::int64_t b = std::int64_t(i) * 0x9E3779B1LL;
        // The lifetime lies in 1..3 seconds.
        const double life = 1 + 2 * randomOf(b, 1);
        const double phase = randomOf(b, 2) * life + timeSeconds;
        // The per-particle phase offset staggers rebirths; with life 2 and phase 5.5, generation
        // is 2 and age 1.5.
        const double generation = std::floor(phase / life);
        const double age = phase - generation * life;
        // Mixing the generation into the seed gives each lifetime a new place, direction and
        // speed.
        const std::int64_t h = b ^ (std::int64_t(generation) * 0x85EBCA77LL);
        // Picks a rectangle weighted by area, subtracting areas until t falls to 0 or below; the
        // last rectangle covers rounding.
        double t = randomOf(h, 3) * area;
        const QRectF* chosen = &rects.last();
        for (const QRectF& r : rects) {
            t -= r.width() * r.height();
            if (t <= 0) {
                chosen = &r;
                break;
            }
        }
        const double x0 = chosen->left() + randomOf(h, 4) * chosen->width();
        const double y0 = chosen->top() + randomOf(h, 5) * chosen->height();
        const double theta = randomOf(h, 6) * 2 * std::numbers::pi;
        // Drifts straight at 3..8 pixels per second for age seconds.
        const double v = 3 + 5 * randomOf(h, 7);
        const double x = x0 + std::cos(theta) * v * age, y = y0 + std::sin(theta) * v * age;
        // A particle more than 1 pixel outside its rectangle is dropped for this frame, so fewer
        // points than particleCount may come out.
        if (x < chosen->left() - 1 || x >= chosen->right() + 1 || y < chosen->top() - 1 || y >= chosen->bottom() + 1)
            continue;
        // The layer is 0, 1 or 2; min keeps a value at the top edge in range.
        layers[std::min(2, int(std::floor(randomOf(h, 8) * 3)))].push_back(QPointF(x, y));
    }
    return layers;
}

void paintDust(QPainter& p, const QList<QRectF>& rects, const QColor& color, double density, double timeSeconds) {
    const Layers layers = dustParticles(rects, density, timeSeconds);
    static constexpr double kAlpha[3] = {0.3, 0.6, 1.0};
    // save and restore keep the caller's pen.
    p.save();
    for (int i = 0; i < 3; ++i) {
        if (layers[i].isEmpty()) continue;
        QColor c = color;
        // The layer's factor scales the colour's own alpha.
        c.setAlphaF(c.alphaF() * kAlpha[i]);
        QPen pen(c, 1.3);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawPoints(layers[i].data(), int(layers[i].size()));
    }
    p.restore();
}

int rippleDurationMs(double radius, double devicePixelRatio) {
    // A radius of 1000 at ratio 1, or 500 at ratio 2, gives 300 ms.
    return int(std::lround(std::clamp(radius * devicePixelRatio * 0.3, 250.0, 550.0)));
}

double rippleRadius(QPointF tap, QSizeF size) {
    // The farthest corner, so the wipe covers the whole cover.
    double best = 0;
    for (const QPointF corner :
         {QPointF(0, 0), QPointF(size.width(), 0), QPointF(0, size.height()), QPointF(size.width(), size.height())})
        best = std::max(best, std::hypot(corner.x() - tap.x(), corner.y() - tap.y()));
    return best;
}

}  // namespace spoiler

void SpoilerReveals::reveal(const QString& key) {
    // A repeated reveal notifies no one.
    if (keys_.contains(key)) return;
    keys_.insert(key);
    const auto listeners = listeners_;  // a listener may drop itself
    for (const auto& [id, f] : listeners) f();
}

int SpoilerReveals::listen(std::function<void()> onChange) {
    // Handles start at 1 and only increase, so none repeats within a run.
    listeners_.emplace(++next_, std::move(onChange));
    return next_;
}

void SpoilerReveals::unlisten(int id) {
    listeners_.erase(id);
}

SpoilerReveals& SpoilerReveals::shared() {
    // Created on the first call.
    static SpoilerReveals reveals;
    return reveals;
}
