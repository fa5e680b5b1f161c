#pragma once

// The geometry of a bubble's content: parts stacked top to bottom and the message meta at
// the end of the last text line or on a line of its own; and a row of buttons under a bubble.
// Pure: parts are measured through callbacks, so the rules are tested without painting.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace bubble_layout {

// A part laid out at a maximum width: its size and, for text, where its last line ends.
struct Measured {
    QSizeF size;
    std::optional<QPointF> lineEnd;  // in the part's coordinates, at the bottom of the last line
    bool endsInQuote = false;
};

struct Part {
    std::function<Measured(double maxWidth)> measure;
    bool stretch = false;  // takes the bubble's final width
    bool follow = false;   // never widens the bubble; fitted to what the others decide
};

// The mobile placement of the meta.
struct TimePlace {
    double maxWidth = 0;
    double bottom = 0;
    double lift = 0;
    double ownLineGap = 14;
    double quoteGap = 18;
    bool operator==(const TimePlace&) const = default;
};

struct Input {
    QList<Part> parts;
    std::optional<QSizeF> meta;
    bool metaOwnLine = false;
    std::optional<TimePlace> place;
    double contentMaxWidth = 1e9;
    double minWidth = 0;
    double maxWidth = 1e9;
};

struct Result {
    QSizeF size;
    QList<QRectF> parts;          // each part's box at its final width
    std::optional<QPointF> meta;  // the meta's top-left
    bool metaInline = false;
};

inline constexpr double kMetaGap = 8;

// A dry layout only sizes, and assumes the meta on a line of its own.
Result compute(const Input& in, bool dry = false);

struct Under {
    QSizeF size;
    QPointF bubble;
    QRectF under;
};
// The button row under a bubble of size `bubble`, indented by the tail strip on the tail side.
Under underBubble(QSizeF bubble, double maxWidth, bool own, const std::function<double(double)>& widthOf,
                  const std::function<double(double)>& heightAt);

}  // namespace bubble_layout
