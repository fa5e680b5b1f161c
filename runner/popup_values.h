#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QVariant>
#include <cmath>
#include <optional>

// How the popups channel reads its arguments: a missing or mistyped value takes its
// default, never an error.
namespace popup_values {

// Edges in pixels, right and bottom outside (left + width, top + height).
struct Edges {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Edges&) const = default;
};

std::optional<double> number(const QVariant& v);
// A number rounded half away from zero and taken as 32 bits.
int integer(const QVariant& v, int fallback);
// 0xAARRGGBB; alpha ignored; 0 (black) when absent.
QColor colour(const QVariant& v);
bool flag(const QVariant& v);
std::optional<QByteArray> bytes(const QVariant& v);
QString text(const QVariant& v);
// [x, y, width, height]; another length gives the empty rectangle.
Edges rectangle(const QVariant& v);
// [left, top, right, bottom]; another length leaves `current`.
Edges margins(const QVariant& v, Edges current);

}  // namespace popup_values

// One animated value of a popup: opacity, the slide's top, the action strip's opacity.
struct PopupTween {
    double from = 0, to = 0, value = 0, start = 0, duration = 0;
    int curve = 0;  // 1 circular ease-in, anything else linear
    bool active = false;

    void begin(double from, double to, double duration, int curve, double now);
    // True in the step in which the tween ends.
    bool step(double now);
};

// The window opacity of a tween value: clamped, then 0..255 rounded half away from zero.
int layeredAlpha(double value);
