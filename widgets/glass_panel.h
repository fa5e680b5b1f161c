#pragma once

// The frosted panel behind bars that float over a chat: what lies behind it blurred
// (sigma 20), the fill at 0.85 (0.96 without blur), a faint rim and an outer shadow. The
// shadow needs room: the panel's rounded rectangle is inset by kShadowRoom inside the view.
// The blur and the shadow are made on a worker thread. The blur comes from a grab of the
// view behind and is kept until refreshBackdrop() is called or the panel moves or resizes.

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QWidget>

class GlassPanel final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        QColor color;  // only red, green and blue count
        double radius = 16;
        QMargins contentInsets;
    };

    explicit GlassPanel(Options options, QWidget* parent = nullptr);

    // The view whose drawing lies behind the panel; the parent (without its children) when none.
    void setBackdropSource(QWidget* source);
    void refreshBackdrop();

    QRectF panelRect() const;
    QColor fill() const;
    bool blurred() const;
    const QImage& backdrop() const { return backdrop_; }
    // A blur or shadow is on a worker, or made and not yet taken.
    bool blurring() const { return job_.isRunning() || shadowPending_; }

    static constexpr double kShadowRoom = 8;
    static constexpr double kSigma = 20;

Q_SIGNALS:
    void backdropReady();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QImage grabBehind() const;

    Options options_;
    QPointer<QWidget> source_;
    QImage backdrop_;
    QImage shadow_;
    QColor shadowColor_, pendingShadowColor_;
    QFutureWatcher<QImage> shadowJob_;
    bool shadowPending_ = false;
    QFutureWatcher<QImage> job_;
    bool again_ = false;
};
