#pragma once

// The spoiler cover: dust particles computed afresh every frame from their index and the
// time (no state per particle), the reveal wipe's duration, and the application-wide memory
// of revealed spoilers.

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>

namespace spoiler {

inline constexpr int kParticleCap = 1200;
inline constexpr double kTextDensity = 10;   // square pixels per particle over text
inline constexpr double kMediaDensity = 40;  // and over pictures

// A real in [0, 1) from a 64-bit integer.
double mix(std::int64_t x);
// The k-th random value (1..8) of a particle's seed.
double randomOf(std::int64_t seed, int k);

// The particles of one frame in their three brightness layers; empty rectangles give none.
using Layers = std::array<QList<QPointF>, 3>;
Layers dustParticles(const QList<QRectF>& rects, double density, double timeSeconds);
// The particle count before the area filter: min(ceil(area / density), cap).
int particleCount(const QList<QRectF>& rects, double density);
// One draw call per layer, round points 1.3 wide at 0.3, 0.6 and 1.0 of the colour's alpha.
void paintDust(QPainter& p, const QList<QRectF>& rects, const QColor& color, double density, double timeSeconds);

// 0.3 ms per physical pixel of the wipe's full radius, within 250..550 ms.
int rippleDurationMs(double radius, double devicePixelRatio);
// The greatest distance from a tap to the corners of a cover of `size`.
double rippleRadius(QPointF tap, QSizeF size);

}  // namespace spoiler

// The keys of spoilers revealed in this run of the application; a key revealed once stays
// revealed in every view that shows it.
class SpoilerReveals {
public:
    bool contains(const QString& key) const { return keys_.contains(key); }
    const QSet<QString>& keys() const { return keys_; }
    void reveal(const QString& key);
    // Told of every new reveal; the handle drops the listener.
    int listen(std::function<void()> onChange);
    void unlisten(int id);

    // The one set of the application.
    static SpoilerReveals& shared();

private:
    QSet<QString> keys_;
    std::map<int, std::function<void()>> listeners_;
    int next_ = 0;
};
