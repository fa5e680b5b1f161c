#pragma once

// The system's own switch: a 31 × 14 track with a ringed knob travelling 17 along it,
// animated over 200 ms through an ease-out curve; a change during a run goes on from where
// the knob is.

#include <QColor>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace switch_paint {

// The track colour at position t (0 off, 1 on), and the knob's centre x in an area of width w.
QColor blendAt(const QColor& off, const QColor& on, double t);
double knobX(double areaWidth, double t);
void paint(QPainter& p, const QRectF& area, double t, const QColor& off, const QColor& on, const QColor& knob);

}  // namespace switch_paint

class RavlenSwitch final : public QWidget {
    Q_OBJECT

public:
    RavlenSwitch(bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);

    // A new value animates to it; the same value starts nothing.
    void setValue(bool value);
    bool value() const { return value_; }
    // The drawn position: the controller value through the ease-out curve.
    double position() const;
    double controllerValue() const { return controller_; }
    bool animating() const { return animation_.state() == QAbstractAnimation::Running; }
    void setTapsEnabled(bool on) { taps_ = on; }

    QSize sizeHint() const override;
    static constexpr int kAnimationMs = 200;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool value_;
    std::function<void(bool)> onChanged_;
    double controller_;
    bool taps_ = true;
    QVariantAnimation animation_;
};
