#pragma once

// Start-up with its failure screen: when the composition root fails, the application shows
// what failed and offers "Retry" (build everything again) and "Sign in again" (wipe the local
// Matrix data, then build again); a retry that succeeds replaces the screen in place.

#include "app/composition_root.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class PaintedButton;
class QLabel;

namespace startup {
using Start = std::function<QCoro::Task<std::unique_ptr<AppRoot>>()>;
using Reset = std::function<QCoro::Task<void>()>;
// Takes the failure's text; the entry point writes it to the error journal ("start-up").
using OnError = std::function<void(const QString& failure)>;
}  // namespace startup

class StartupFailed final : public QWidget {
    Q_OBJECT

public:
    StartupFailed(startup::Start start, startup::Reset reset, startup::OnError onError, QString error,
                  QWidget* parent = nullptr);
    ~StartupFailed() override;

    QCoro::Task<void> retry(bool reset = false);

    bool busy() const { return busy_; }
    const QString& error() const { return error_; }
    // The application, once a retry built it; it then fills this view.
    AppRoot* root() const { return root_.get(); }
    PaintedButton* retryButton() const { return retry_; }
    PaintedButton* resetButton() const { return reset_; }
    // The failure's text as shown, selectable so that it can be copied into a report.
    QLabel* errorLabel() const { return errorLabel_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Layout {
        QRectF icon, title, error, retry, note, reset;
    };
    Layout layoutFor() const;
    QString noteText() const;
    void layOut();

    startup::Start start_;
    startup::Reset reset_fn_;
    startup::OnError onError_;
    QString error_;
    bool busy_ = false;
    std::unique_ptr<AppRoot> root_;
    PaintedButton* retry_;
    PaintedButton* reset_;
    QLabel* errorLabel_;
};

namespace startup {

// The root to run, or the failure screen when `start` fails (the failure printed and told to
// onError first). Never fails itself.
struct Started {
    std::unique_ptr<AppRoot> root;
    std::unique_ptr<StartupFailed> failed;
    QWidget* view() const;
};
QCoro::Task<Started> startUp(Start start, Reset reset, OnError onError);

}  // namespace startup
