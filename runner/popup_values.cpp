/*
 * Turns loosely typed channel values into the numbers, colours, rectangles and flags the popups
 * use, with fallbacks for values of the wrong type. It also holds the tween that animates popup
 * values over time and the conversion of such a value to an 8-bit alpha.
 */
#include "runner/popup_values.h"

#include <QVariantList>
#include <algorithm>

namespace popup_values {

std::optional<double> number(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    // Only Int, LongLong and Double count as numbers. Strings, bools and other types give nullopt.
    case QMetaType::Double: return v.toDouble();
    default: return std::nullopt;
    }
}

int integer(const QVariant& v, int fallback) {
    if (v.metaType().id() == QMetaType::Int || v.metaType().id() == QMetaType::LongLong)
        return int(std::int32_t(v.toLongLong()));
    const auto n = number(v);
    if (!n || !std::isfinite(*n)) return fallback;
    // Clamping keeps the conversion to int64 in range, and the result then keeps its low 32 bits.
    // A value of 2.5 rounds to 3.
    return int(std::int32_t(std::int64_t(std::round(std::clamp(*n, -9.2e18, 9.2e18)))));
}

QColor colour(const QVariant& v) {
    const auto n = number(v);
    const std::int64_t argb =
        !n ? 0
           : (v.metaType().id() == QMetaType::Double ? std::int64_t(std::trunc(std::clamp(*n, -9.2e18, 9.2e18)))
                                                     : v.toLongLong());
    // Only the low 24 bits are used and any alpha byte is dropped, so 0xff336699 gives (0x33,
    // 0x66, 0x99). A non-number gives black.
    return QColor(int((argb >> 16) & 0xff), int((argb >> 8) & 0xff), int(argb & 0xff));
}

bool flag(const QVariant& v) {
    return v.metaType().id() == QMetaType::Bool && v.toBool();
}

std::optional<QByteArray> bytes(const QVariant& v) {
    if (v.metaType().id() != QMetaType::QByteArray) return std::nullopt;
    return v.toByteArray();
}

QString text(const QVariant& v) {
    return v.metaType().id() == QMetaType::QString ? v.toString() : QString();
}

namespace {
std::optional<std::array<int, 4>> fourIntegers(const QVariant& v) {
    if (v.metaType().id() != QMetaType::QVariantList && v.metaType().id() != QMetaType::QStringList)
        return std::nullopt;
    const QVariantList list = v.toList();
    if (list.size() != 4) return std::nullopt;
    return std::array<int, 4>{integer(list[0], 0), integer(list[1], 0), integer(list[2], 0), integer(list[3], 0)};
}
}  // namespace

Edges rectangle(const QVariant& v) {
    const auto f = fourIntegers(v);
    if (!f) return {};
    // The list holds x, y, width and height and is turned into edges, so [10, 20, 300, 100] gives
    // {10, 20, 310, 120}. A wrong shape gives default Edges.
    return {(*f)[0], (*f)[1], (*f)[0] + (*f)[2], (*f)[1] + (*f)[3]};
}

Edges margins(const QVariant& v, Edges current) {
    const auto f = fourIntegers(v);
    if (!f) return current;
    // Margins are taken as given, and a wrong shape keeps the current edges.
    return {(*f)[0], (*f)[1], (*f)[2], (*f)[3]};
}

}  // namespace popup_values

void PopupTween::begin(double from_, double to_, double duration_, int curve_, double now) {
    start = now;
    curve = curve_;
    from = from_;
    to = to_;
    duration = duration_;
    value = from;
    // A duration of zero or less jumps straight to the end value.
    active = duration > 0;
    if (!active) value = to;
}

bool PopupTween::step(double now) {
    if (!active) return false;
    if (duration > 0) {
        double p = std::max(0.0, (now - start) / duration);
        if (p < 1) {
            // Curve 1 eases the progress, so p = 0.5 becomes 1 − √0.75 ≈ 0.134. Every other curve
            // is linear.
            if (curve == 1) p = 1 - std::sqrt(1 - p * p);
            value = from + (to - from) * p;
            return false;
        }
    }
    value = to;
    active = false;
    // This returns true only on the step that finishes the tween.
    return true;
}

int layeredAlpha(double value) {
    // Values are clamped to 0..1 first. For example, 0.5 gives 127.5, which rounds to 128.
    return int(std::round(std::clamp(value, 0.0, 1.0) * 255));
}
