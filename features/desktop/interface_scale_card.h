#pragma once

// The settings card of the interface scale: a switch that lets the scale follow the system,
// and a slider from 50 to 300 % in steps of 5 with the shown value beside it. A drag changes
// only the card; the scale is stored when the drag ends, and the interface follows the
// settings then.

#include "platform/providers/container.h"

#include <QWidget>

#include <functional>
#include <optional>

class SwitchRow;

namespace interface_scale_card {

inline constexpr int kMin = 50, kMax = 300, kStep = 5;

// The value shown: the dragged one, else the system's percentage while the setting follows
// the system (0), else the setting.
int shownValue(std::optional<int> dragged, int setting, double systemRatio);

// A place along the track (0 .. 1) as a value of the slider's steps, and back.
int valueAt(double fraction);
double fractionOf(int value);

}  // namespace interface_scale_card

// The slider row: 50 high, the track and its knob, and the value in a 56 wide column.
class ScaleSliderRow final : public QWidget {
public:
    ScaleSliderRow(std::function<void(int)> dragged, std::function<void(int)> ended, QWidget* parent = nullptr);

    void setShown(int value);
    int shown() const { return shown_; }
    QString valueText() const;
    // The track in the row's coordinates.
    QRectF track() const;

    QSize sizeHint() const override { return {320, 50}; }
    QSize minimumSizeHint() const override { return {160, 50}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int valueAtX(double x) const;

    std::function<void(int)> dragged_, ended_;
    int shown_ = 100;
    bool dragging_ = false;
};

class InterfaceScaleCard final : public QWidget {
public:
    explicit InterfaceScaleCard(prov::Container& container, QWidget* parent = nullptr);

    SwitchRow* autoRow() const { return auto_; }
    ScaleSliderRow* slider() const { return slider_; }
    std::optional<int> dragged() const { return dragged_; }

    // What a drag does: the card follows each step; the end stores the value.
    void dragTo(int value);
    void endDrag(int value);

private:
    void refresh();
    double systemRatio() const;

    prov::Container& container_;
    SwitchRow* auto_ = nullptr;
    ScaleSliderRow* slider_ = nullptr;
    std::optional<int> dragged_;
    prov::Listening listening_;
};
