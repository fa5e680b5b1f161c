/*
 * Recognises a long press on one view through an event filter. A press from an accepted device
 * records its position and starts a single-shot 400 ms timer. A move beyond the drag distance, or
 * any release, cancel or hide, stops the timer. A timeout runs the action and counts a vibration
 * request. The running timer is the only record of a press in progress.
 */
#include "widgets/long_press.h"

#include <QApplication>
#include <QEvent>
#include <QStyleHints>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWidget>

namespace long_press {

// Mouse is refused. An Unknown device is accepted only when its pointer is not Generic. Every
// other device type, including ones not listed, is accepted.
bool accepts(QInputDevice::DeviceType device, QPointingDevice::PointerType pointer) {
    switch (device) {
    case QInputDevice::DeviceType::Mouse: return false;
    case QInputDevice::DeviceType::TouchScreen:
    case QInputDevice::DeviceType::TouchPad:
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
    case QInputDevice::DeviceType::Puck: return true;
    case QInputDevice::DeviceType::Unknown: return pointer != QPointingDevice::PointerType::Generic;
    default: return true;
    }
}

}  // namespace long_press

LongPress::LongPress(QWidget* view, std::function<void()> onLongPress, bool haptic)
    : QObject(view), onLongPress_(std::move(onLongPress)), haptic_(haptic) {
    hold_.setSingleShot(true);
    hold_.setInterval(long_press::kHoldMs);
    connect(&hold_, &QTimer::timeout, this, &LongPress::fire);
    // Without an action no filter is installed, so the view's events never reach eventFilter.
    if (onLongPress_) {
        view->setAttribute(Qt::WA_AcceptTouchEvents);
        view->installEventFilter(this);
    }
}

bool LongPress::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TabletPress: {
        auto* e = static_cast<QPointerEvent*>(event);
        if (e->pointCount() > 0 && long_press::accepts(e->deviceType(), e->pointerType()))
            begin(e->point(0).position());
        break;
    }
    case QEvent::MouseButtonPress: {
        // A press that the platform made from a touch counts as that touch; a real mouse never does.
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->source() != Qt::MouseEventNotSynthesized && long_press::accepts(e->deviceType(), e->pointerType()))
            begin(e->position());
        break;
    }
    case QEvent::TouchUpdate:
    case QEvent::TabletMove:
    case QEvent::MouseMove: {
        auto* e = static_cast<QPointerEvent*>(event);
        // Moves from any source, a real mouse included, reach moved(), which acts only while the
        // timer runs.
        if (e->pointCount() > 0) moved(e->point(0).position());
        break;
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::Hide: hold_.stop(); break;
    default: break;
    }
    // The base result is returned, so every event still reaches the view.
    return QObject::eventFilter(watched, event);
}

void LongPress::begin(QPointF at) {
    start_ = at;
    hold_.start();
}

void LongPress::moved(QPointF at) {
    // Tolerance is the Manhattan distance: from (10, 10), a move to (14, 13) is 7, within a drag
    // distance of 10.
    if (hold_.isActive() && (at - start_).manhattanLength() > QApplication::styleHints()->startDragDistance())
        hold_.stop();
}

void LongPress::fire() {
    if (!onLongPress_) return;
    onLongPress_();
    if (haptic_) ++vibrations_;  // the platform's short vibration; a desktop has none
}
