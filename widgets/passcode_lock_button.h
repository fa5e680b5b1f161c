#pragma once

#include "platform/providers/container.h"

#include <QColor>
#include <QWidget>

#include <memory>

class PasscodeController;
struct PasscodeState;

// The open lock of the chat list header: nothing while no passcode is set; a press locks
// the application at once.
class PasscodeLockButton final : public QWidget {
    Q_OBJECT

public:
    PasscodeLockButton(prov::Container& container, QColor color, int size, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    void press();
    // The icon's colour follows the theme of the bar it stands in.
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void follow(const PasscodeState& state);

    std::shared_ptr<PasscodeController> controller_;
    QColor color_;
    int size_;
    bool shown_ = false;
    prov::Listening listening_;
};
