#pragma once

// What the signed-in home shows until the chat list exists: who is signed in, the connection,
// the lock button once a passcode is set, and "Log out".

#include "platform/providers/container.h"

#include <QWidget>

class PaintedButton;

class HomePlaceholder final : public QWidget {
    Q_OBJECT

public:
    explicit HomePlaceholder(prov::Container& container, QWidget* parent = nullptr);

    // The connection line as shown.
    const QString& statusLine() const { return status_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    prov::Container& container_;
    PaintedButton* lock_;
    PaintedButton* logout_;
    QString userId_;
    prov::Listening passcodeListening_, statusListening_;
    QString status_;
};
