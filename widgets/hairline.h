#pragma once

// A divider exactly one physical pixel high: the line takes the pixel row that ends on the
// physical pixel boundary nearest the box's bottom edge on screen, so it stays sharp at any
// device pixel ratio and any position. It snaps again when it moves (page transitions,
// scrolling starts and stops), not on every paint.

#include <QWidget>

namespace hairline {

// The line's top inside its box: with g the box's top on screen and h its height (logical),
// n = round-half-away((h + g)·r), y = (n − 1)/r − g. Unattached boxes draw at h − 1/r.
double lineTop(double boxTopOnScreen, double boxHeight, double ratio);
inline double unattachedTop(double boxHeight, double ratio) {
    return boxHeight - 1 / ratio;
}

}  // namespace hairline

class Hairline final : public QWidget {
public:
    explicit Hairline(QColor color = {}, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    double lineY() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void moveEvent(QMoveEvent* e) override;

private:
    QColor color_;  // invalid: the theme's divider
};
