/*
 * Shows a full-window overlay while a context menu is open. Shown grabs the window's image, puts a
 * MenuBackdrop over the whole window and fades its amount in with an ease-out curve. Its
 * destructor fades the amount out from wherever it stands, then deletes the view. MenuBackdrop
 * blurs and recolours the grabbed page once on a worker thread. It paints that image clipped to
 * everything outside the hole, at an opacity equal to the amount, under a theme dim whose alpha
 * also scales with the amount.
 */
#include "widgets/menu_backdrop.h"

#include "theme/theme_scope.h"
#include "widgets/blur.h"
#include "widgets/curves.h"
#include "widgets/power_saving_scope.h"

#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace menu_backdrop {

std::array<double, 20> matrix(double s, double d, double a) {
    const double k = 1 + s * a, o = -255 * d * a;
    const double r = 0.3086, g = 0.6094, b = 0.082;
    return {r * (1 - k) + k,
            g * (1 - k),
            b * (1 - k),
            0,
            o,
            r * (1 - k),
            g * (1 - k) + k,
            b * (1 - k),
            0,
            o,
            r * (1 - k),
            g * (1 - k),
            b * (1 - k) + k,
            0,
            o,
            0,
            0,
            0,
            1,
            0};
}

QImage applyMatrix(const QImage& image, const std::array<double, 20>& m) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Row i of the matrix gives output channel i / 5: red, green, blue, then alpha, whose
            // row leaves alpha unchanged.
            const double R = qRed(line[x]), G = qGreen(line[x]), B = qBlue(line[x]), A = qAlpha(line[x]);
            const auto row = [&](int i) {
                return std::clamp(int(std::lround(m[i] * R + m[i + 1] * G + m[i + 2] * B + m[i + 3] * A + m[i + 4])), 0,
                                  255);
            };
            line[x] = qRgba(row(0), row(5), row(10), row(15));
        }
    }
    // The result keeps the source's device pixel ratio, so it draws at the same logical size.
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool desktopLook(const QWidget* context) {
    // A widget with no theme scope above it counts as the desktop look and gets no backdrop.
    return !ThemeScope::nearest(context) || DesktopLookContext::desktopLook(context);
}

Shown::Shown(QWidget* context, std::optional<QPainterPath> hole) {
    QWidget* window = ThemeScope::ground(context);
    // The page is grabbed before the backdrop exists, so the grab cannot contain it.
    const QImage page = window->grab().toImage();
    view_ = new MenuBackdrop(window);
    view_->setGeometry(window->rect());
    view_->setHole(std::move(hole));
    view_->setPage(page, RavlenThemeContext::theme(context).brightness == Brightness::dark);
    view_->show();
    view_->raise();
    auto* fade = new QVariantAnimation(view_);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(kTransitionMs);
    // The guarded pointer skips updates once the view is gone.
    QObject::connect(fade, &QVariantAnimation::valueChanged, view_, [view = view_](const QVariant& t) {
        if (view) view->setAmount(curves::easeOutQuint(t.toDouble()));
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

Shown::~Shown() {
    if (!view_) return;
    // The fade-out mirrors the fade-in; the view goes when it ends.
    MenuBackdrop* view = view_;
    auto* fade = new QVariantAnimation(view);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // The fade-out takes the share of the fade-in that has happened: at amount 0.5 it lasts 176
    // ms. The + 1 keeps the duration above zero when the amount is already 0.
    fade->setDuration(int(kTransitionMs * view->amount()) + 1);
    const double from = view->amount();
    QObject::connect(fade, &QVariantAnimation::valueChanged, view, [view, from](const QVariant& t) {
        view->setAmount(from * curves::flipped(curves::easeOutQuint, t.toDouble()));
    });
    // The animation is a child of the view and deletes itself when stopped. The view itself is
    // deleted later, after the finished signal.
    QObject::connect(fade, &QVariantAnimation::finished, view, &QObject::deleteLater);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace menu_backdrop

MenuBackdrop::MenuBackdrop(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The page behind keeps the pointer and the focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The worker's image arrives here on the UI thread and triggers a repaint. Until then
    // paintEvent draws only the dim.
    connect(&job_, &QFutureWatcher<QImage>::finished, this, [this] {
        blurred_ = job_.result();
        update();
    });
}

void MenuBackdrop::setAmount(double amount) {
    amount = std::clamp(amount, 0.0, 1.0);
    // Setting an equal amount does not repaint.
    if (amount == amount_) return;
    amount_ = amount;
    update();
}

void MenuBackdrop::setHole(std::optional<QPainterPath> hole) {
    hole_ = std::move(hole);
    // The cached clip is cleared, and paintEvent rebuilds it from the new hole on the next paint.
    outside_ = QPainterPath();
    update();
}

QPainterPath MenuBackdrop::outside() const {
    QPainterPath all;
    all.addRect(QRectF(rect()));
    return hole_ ? all.subtracted(*hole_) : all;
}

void MenuBackdrop::setPage(QImage page, bool dark) {
    page_ = std::move(page);
    dark_ = dark;
    // With blur off or no page, no worker runs and blurred_ stays null, so only the dim is
    // painted.
    if (!PowerSavingScope::blurOf(this) || page_.isNull()) return;
    // Blurred once at full strength; the amount fades it in.
    const auto m = menu_backdrop::matrix(dark_ ? 0.04 : 0.25, dark_ ? 0.04 : 0.07, 1);
    job_.setFuture(
        QtConcurrent::run([page = page_, m] { return menu_backdrop::applyMatrix(blur::backdropNow(page, 36), m); }));
}

void MenuBackdrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (outside_.isEmpty()) outside_ = outside();
    // The clip leaves the hole showing the live page underneath, neither blurred nor dimmed.
    p.setClipPath(outside_);
    if (amount_ > 0 && PowerSavingScope::blurOf(this) && !blurred_.isNull()) {
        p.setOpacity(amount_);
        p.drawImage(QRectF(rect()), blurred_);
        p.setOpacity(1);
    }
    QColor dim = RavlenThemeContext::colors(this).sheetBarrier;
    // The theme barrier's alpha is scaled by the amount, so at amount 0 nothing is dimmed.
    dim.setAlphaF(dim.alphaF() * amount_);
    p.fillRect(rect(), dim);
}
