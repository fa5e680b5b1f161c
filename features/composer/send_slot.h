#pragma once

// The right end of the touch input: the attach buttons left of the main button, folded away
// while there is something to send (the slot then is one send area at least 100 wide), and
// the cross-fade of the main button between the microphone and the send look.

#include <QEasingCurve>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace send_slot {

struct SlotLayout {
    QSize size;
    QRect button;
    std::optional<QRect> attach;
    bool wide = false;
};

// The slot's size and its children's places; attach is absent without an attach row.
SlotLayout layOut(QSize button, std::optional<QSize> attach, bool hideAttach);
// Wide: every point of the slot goes to the button (outside it: its centre).
std::optional<QPoint> buttonPointFor(const SlotLayout& layout, QPoint point);

struct SwapTiming {
    int durationMs;
    QEasingCurve::Type curve;
};
SwapTiming swapTiming(bool towardsSend);

// FadeScale: opacity = progress, scale = smallest + (1 − smallest) × progress.
inline double fadeOpacity(double progress) {
    return std::clamp(progress, 0.0, 1.0);
}
inline double fadeScale(double progress, double smallest) {
    return smallest + (1 - smallest) * progress;
}

}  // namespace send_slot

// Places the main button and the attach row and fades the row away over 100 ms.
class AttachSendSlot final : public QWidget {
    Q_OBJECT

public:
    AttachSendSlot(QWidget* button, QWidget* attach, QWidget* parent = nullptr);

    void setHideAttach(bool hide);
    bool hideAttach() const { return hideAttach_; }
    double shown() const { return shown_; }
    send_slot::SlotLayout currentLayout() const;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void place();

    QPointer<QWidget> button_;
    QPointer<QWidget> attach_;
    bool hideAttach_ = false;
    double shown_ = 1;
    QVariantAnimation fade_;
};
