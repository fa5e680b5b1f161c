#pragma once

// The round progress over a photo, video or file while it transfers, with a cross that
// cancels. The arc turns once every 2.5 s while the view is shown and eases rises over
// 200 ms; a fall jumps. It animates only while visible: a hidden progress costs nothing.

#include "widgets/radial_painter.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace radial_progress {

// The motion of the arc, free of widgets.
struct RadialMotion {
    double shown = 0;
    double from = 0;
    double elapsed = 0;  // ms of the current easing
    double angle = 112;  // degrees

    static RadialMotion start(double value);
    // One frame `dtMs` after the previous (capped at 17) towards `value`.
    void tick(double dtMs, double value);
    // A new value: a fall shows at once; either way the next rise eases from what is drawn.
    void retarget(double oldValue, double newValue);

    static constexpr double kEaseMs = 200;
    static constexpr double kTurnMs = 2500;
    static constexpr double kMaxStepMs = 17;
};

}  // namespace radial_progress

class RadialProgress final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        double value = 0;
        double size = 48;  // 44 in file rows, 48 over photos and videos
        std::function<void()> onCancel;
        std::optional<QColor> discColor;  // mediaOverlay when none
        std::optional<QColor> arcColor;   // onMedia when none
    };

    explicit RadialProgress(Options options, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return options_.value; }
    const radial_progress::RadialMotion& motion() const { return motion_; }
    radial_progress::RadialPainter painter() const;
    // The accessible value: value · 100 rounded, then "%".
    QString valueText() const;
    bool turning() const { return frames_.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void frame();

    Options options_;
    radial_progress::RadialMotion motion_;
    radial_progress::RadialPainter drawn_;
    QTimer frames_;
    QElapsedTimer clock_;
    bool firstTick_ = true;
};
