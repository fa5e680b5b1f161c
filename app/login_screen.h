#pragma once

// The sign-in screen shown while nobody is signed in: the icon, the title, the subtitle, the
// error of the last failed attempt and the "Sign in with Google" button, which runs the web
// sign-in and hands its token to the chat service.

#include "data/model/chat_error.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

namespace prov {
class Container;
}
class PaintedButton;

class LoginScreen final : public QWidget {
    Q_OBJECT

public:
    LoginScreen(prov::Container& container, QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    const std::optional<ChatError>& error() const { return error_; }
    // The error line as shown; empty when there is none.
    QString errorText() const;
    // The button's action: one attempt at a time; a press while busy does nothing.
    QCoro::Task<void> signIn();

    QSize sizeHint() const override { return {420, 560}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override { layOut(); }
    void changeEvent(QEvent* e) override;

private:
    struct Layout {
        QRectF icon, title, subtitle, error, button;
    };
    Layout layoutFor(double width, double height) const;
    void layOut();
    void setBusy(bool busy);
    QString subtitle() const;

    prov::Container& container_;
    PaintedButton* button_;
    bool busy_ = false;
    std::optional<ChatError> error_;
    bool pageNotOpened_ = false;  // no browser opened the sign-in page
};
