/*
 * Works out the touch slot's geometry in free functions and lets AttachSendSlot apply it. The
 * widget adopts the main button and the attach row as children, recomputes layOut from their size
 * hints on each resize and each fade step, and places them. setHideAttach flips the flag at once
 * and animates shown_ from its current value towards 0 or 1; place() scales and fades the row from
 * shown_. While wide, presses and releases anywhere in the slot are taken by the slot and end in a
 * click of the main button.
 */
#include "features/composer/send_slot.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>

namespace send_slot {

// Example: a 48×48 button and a 96×40 row. Not wide: size 144×48, button at (96,0), row at (0,8).
// Wide: size max(48,100)=100×48, button at (52,0), row at (100−48−96, 8) = (−44,8), left of the
// slot.
SlotLayout layOut(QSize button, std::optional<QSize> attach, bool hideAttach) {
    SlotLayout out;
    out.wide = hideAttach && attach.has_value();
    const QSize a = attach.value_or(QSize(0, 0));
    if (out.wide) out.size = QSize(std::max(button.width(), 100), button.height());
    else out.size = QSize(button.width() + a.width(), std::max(button.height(), a.height()));
    out.button = QRect(QPoint(out.size.width() - button.width(), out.size.height() - button.height()), button);
    if (attach)
        out.attach = QRect(QPoint(out.size.width() - button.width() - a.width(), out.size.height() - a.height()), a);
    return out;
}

// Outside the slot: none. On the button: the point itself. Elsewhere in a wide slot: the button's
// centre. Elsewhere otherwise, such as over the row: none.
std::optional<QPoint> buttonPointFor(const SlotLayout& layout, QPoint point) {
    if (!QRect(QPoint(0, 0), layout.size).contains(point)) return std::nullopt;
    if (layout.button.contains(point)) return point;
    if (layout.wide) return layout.button.center();
    return std::nullopt;
}

// Towards send: 220 ms OutQuint; back to the microphone: 150 ms InOutSine.
SwapTiming swapTiming(bool towardsSend) {
    return towardsSend ? SwapTiming{220, QEasingCurve::OutQuint} : SwapTiming{150, QEasingCurve::InOutSine};
}

}  // namespace send_slot

AttachSendSlot::AttachSendSlot(QWidget* button, QWidget* attach, QWidget* parent)
    : QWidget(parent), button_(button), attach_(attach) {
    setObjectName(QStringLiteral("send-slot"));
    if (button_) button_->setParent(this);
    if (attach_) {
        attach_->setParent(this);
        attach_->setGraphicsEffect(new QGraphicsOpacityEffect(attach_));
    }
    fade_.setDuration(100);
    fade_.setEasingCurve(QEasingCurve::InOutSine);
    // Each animation step stores the progress and places the children again, so the row's size and
    // opacity follow the fade.
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shown_ = v.toDouble();
        place();
    });
    place();
}

// An unchanged value returns before touching the animation, so a running fade is not restarted; a
// reversal mid-fade starts from the current shown_, e.g. at 0.4 back up to 1. updateGeometry
// because the size hint changes with wide.
void AttachSendSlot::setHideAttach(bool hide) {
    if (hide == hideAttach_) return;
    hideAttach_ = hide;
    fade_.stop();
    fade_.setStartValue(shown_);
    fade_.setEndValue(hide ? 0.0 : 1.0);
    fade_.start();
    updateGeometry();
    place();
}

// A child that is gone counts as a 0×0 button or as no attach row.
send_slot::SlotLayout AttachSendSlot::currentLayout() const {
    const QSize b = button_ ? button_->sizeHint() : QSize(0, 0);
    std::optional<QSize> a;
    if (attach_) a = attach_->sizeHint();
    return send_slot::layOut(b, a, hideAttach_);
}

QSize AttachSendSlot::sizeHint() const {
    return currentLayout().size;
}

void AttachSendSlot::resizeEvent(QResizeEvent*) {
    place();
}

void AttachSendSlot::place() {
    const auto layout = currentLayout();
    if (button_) button_->setGeometry(layout.button);
    if (attach_ && layout.attach) {
        // Shrinks to half around its centre while it fades.
        const double scale = send_slot::fadeScale(shown_, 0.5);
        QRect r = *layout.attach;
        // Example: shown_ 0.5 gives scale 0.75, so a 96×40 row becomes 72×30, centred in its
        // place.
        const QSize s(int(r.width() * scale), int(r.height() * scale));
        attach_->setGeometry(QRect(r.center() - QPoint(s.width() / 2, s.height() / 2), s));
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(attach_->graphicsEffect()))
            effect->setOpacity(send_slot::fadeOpacity(shown_));
        // Fully faded while folded: no more taps.
        attach_->setAttribute(Qt::WA_TransparentForMouseEvents, hideAttach_ && shown_ <= 0);
        // Hidden only when folding and fully faded; on unfolding hideAttach_ is already false, so
        // the row shows again from the first step.
        attach_->setVisible(!(hideAttach_ && shown_ <= 0));
    }
}

void AttachSendSlot::mousePressEvent(QMouseEvent* e) {
    const auto layout = currentLayout();
    // Accepted here so the matching release also comes to the slot.
    if (layout.wide && button_ && send_slot::buttonPointFor(layout, e->position().toPoint())) {
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

void AttachSendSlot::mouseReleaseEvent(QMouseEvent* e) {
    const auto layout = currentLayout();
    if (layout.wide && button_ && send_slot::buttonPointFor(layout, e->position().toPoint())) {
        // Only a QAbstractButton is clicked; another widget gets no click, yet the release is
        // still accepted.
        if (auto* b = qobject_cast<QAbstractButton*>(button_.data())) b->click();
        e->accept();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}
