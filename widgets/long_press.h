#pragma once

// The long press of chat rows, bubbles, stickers, cells, information rows and buttons:
// 400 ms of holding by touch, stylus or trackpad, never by the mouse; the toolkit's drag
// distance is the movement tolerance. Installed on a view, it reports and then asks for
// a short vibration where the platform has one (on the desktop nothing happens).

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointingDevice>
#include <QTimer>

#include <functional>

namespace long_press {

inline constexpr int kHoldMs = 400;

// Whether a press of this kind of device may become a long press.
bool accepts(QInputDevice::DeviceType device, QPointingDevice::PointerType pointer);

}  // namespace long_press

class LongPress final : public QObject {
    Q_OBJECT

public:
    // Without an action it recognises nothing.
    LongPress(QWidget* view, std::function<void()> onLongPress, bool haptic);

    bool pressing() const { return hold_.isActive(); }
    // How many vibrations were asked for (the desktop has none to give).
    int vibrationsAsked() const { return vibrations_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void begin(QPointF at);
    void moved(QPointF at);
    void fire();

    std::function<void()> onLongPress_;
    bool haptic_;
    QTimer hold_;
    QPointF start_;
    int vibrations_ = 0;
};
