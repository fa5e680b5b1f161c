#pragma once

// While a context menu is open in the phone look, everything but a hole (the message
// acted on, an oval around a button) is dimmed, blurred and a little saturated, fading in
// and out over 350 ms. In the desktop look menus have no backdrop.


#include <QFutureWatcher>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <exception>
#include <functional>
#include <optional>

namespace menu_backdrop {

// The colour matrix (rows of five: r, g, b, a, offset) at amount a with saturation s and
// darkening d: k = 1 + s·a, luminance 0.3086, 0.6094, 0.082, offset −255·d·a.
std::array<double, 20> matrix(double s, double d, double a);

// The matrix applied to every pixel (premultiplied ARGB32), off the UI thread.
QImage applyMatrix(const QImage& image, const std::array<double, 20>& m);

}  // namespace menu_backdrop

class MenuBackdrop final : public QWidget {
    Q_OBJECT

public:
    explicit MenuBackdrop(QWidget* parent = nullptr);

    // Clamped to 0..1.
    void setAmount(double amount);
    double amount() const { return amount_; }
    void setHole(std::optional<QPainterPath> hole);
    // The page behind, grabbed once when the backdrop opens; blurred on a worker.
    void setPage(QImage page, bool dark);
    // The page blurred and tinted at full strength; null until the worker is done.
    const QImage& blurredPage() const { return blurred_; }
    QPainterPath outside() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double amount_ = 0;
    std::optional<QPainterPath> hole_;
    QPainterPath outside_;
    QImage page_, blurred_;
    bool dark_ = false;
    double blurredAt_ = -1;
    QFutureWatcher<QImage> job_;
};

namespace menu_backdrop {

inline constexpr int kTransitionMs = 350;

// Shows the backdrop around the hole for as long as `action` runs and answers its result; a
// failure passes through after the backdrop is gone. In the desktop look it only runs the action.
template <typename T>
QCoro::Task<T> withMenuBackdrop(QWidget* context, std::optional<QPainterPath> hole,
                                std::function<QCoro::Task<T>()> action);

// The lifetime of one backdrop over the context's window; removed when ended.
class Shown {
public:
    Shown(QWidget* context, std::optional<QPainterPath> hole);
    ~Shown();
    MenuBackdrop* view() const { return view_; }

private:
    QPointer<MenuBackdrop> view_;
};

bool desktopLook(const QWidget* context);

template <typename T>
QCoro::Task<T> withMenuBackdrop(QWidget* context, std::optional<QPainterPath> hole,
                                std::function<QCoro::Task<T>()> action) {
    if (desktopLook(context)) {
        auto running = action();
        T result = co_await running;
        co_return result;
    }
    Shown shown(context, std::move(hole));
    auto running = action();
    T result = co_await running;  // the backdrop goes with `shown`, also on failure
    co_return result;
}

}  // namespace menu_backdrop
