#pragma once

// One frame of an animation in the Lottie format, drawn by the animation library into an
// image; the parsed animation is kept per key so that later frames do not parse again.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace lottie_frame {

// The frame count of an animation, or 0 when it does not parse.
int frameCount(const QByteArray& json, const QString& key);
// Frames per second, or 0 when it does not parse.
double frameRate(const QByteArray& json, const QString& key);
// A frame (clamped to the animation) at `size` device pixels; a null image when the data
// does not parse. With a tint every shape keeps only its coverage, in that colour.
QImage render(const QByteArray& json, const QString& key, QSize size, int frame,
              std::optional<QColor> tint = std::nullopt);
// The bytes of a gzip stream unpacked, or none when they are not one.
std::optional<QByteArray> gunzip(const QByteArray& packed);

}  // namespace lottie_frame
