/*
 * Paints a rounded translucent panel over a blurred copy of what lies behind it, with a soft outer
 * shadow and a gradient rim. The backdrop is grabbed from the source view on the GUI thread and
 * blurred on a worker. At most one blur runs at a time; a request made meanwhile is replayed when
 * it finishes. The shadow is made on a worker during paint whenever its size or colour is stale.
 * Until a new image arrives, the old one keeps being drawn.
 */
#include "widgets/glass_panel.h"

#include "theme/theme_scope.h"
#include "widgets/blur.h"
#include "widgets/interface_scale.h"
#include "widgets/power_saving_scope.h"

#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

GlassPanel::GlassPanel(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The shadow room is added to the caller's insets, so children sit inside the drawn panel.
    setContentsMargins(options_.contentInsets +
                       QMargins(int(kShadowRoom), int(kShadowRoom), int(kShadowRoom), int(kShadowRoom)));
    connect(&job_, &QFutureWatcher<QImage>::finished, this, [this] {
        backdrop_ = job_.result();
        update();
        Q_EMIT backdropReady();
        // Replays one refresh asked for while this blur ran, so the backdrop catches up with the
        // latest position.
        if (std::exchange(again_, false)) refreshBackdrop();
    });
    connect(&shadowJob_, &QFutureWatcher<QImage>::finished, this, [this] {
        shadow_ = shadowJob_.result();
        // Records the colour the finished shadow was made with, so paint can tell whether the
        // theme has since changed.
        shadowColor_ = pendingShadowColor_;
        shadowPending_ = false;
        update();
    });
}

void GlassPanel::setBackdropSource(QWidget* source) {
    source_ = source;
    refreshBackdrop();
}

QRectF GlassPanel::panelRect() const {
    return QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
}

bool GlassPanel::blurred() const {
    return PowerSavingScope::blurOf(this);
}

QColor GlassPanel::fill() const {
    QColor c = options_.color;
    c.setAlphaF(blurred() ? 0.85 : 0.96);
    return c;
}

QImage GlassPanel::grabBehind() const {
    QWidget* source = source_ ? source_.data() : parentWidget();
    if (!source || panelRect().isEmpty()) return {};
    // The grab area is the panel's rectangle in the source's coordinates; the image holds device
    // pixels for it.
    const QRect area = QRect(mapTo(source, panelRect().topLeft().toPoint()), panelRect().size().toSize());
    const double ratio = devicePixelRatioF();
    QImage image(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // The source's own drawing only: the panel and its siblings above are not behind it.
    source->render(&image, QPoint(), QRegion(area), QWidget::DrawWindowBackground);
    return image;
}

void GlassPanel::refreshBackdrop() {
    // Without blur or while hidden, the old backdrop is dropped so it cannot show later.
    if (!blurred() || !isVisible()) {
        backdrop_ = QImage();
        return;
    }
    if (job_.isRunning()) {
        again_ = true;
        return;
    }
    QImage grab = grabBehind();
    // A failed grab keeps the previous backdrop.
    if (grab.isNull()) return;
    job_.setFuture(blur::backdrop(std::move(grab), kSigma));
}

void GlassPanel::paintEvent(QPaintEvent*) {
    const RavlenColors& c = RavlenThemeContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = panelRect();
    const double r = ui_scale::px(options_.radius);
    QPainterPath shape;
    shape.addRoundedRect(panel, r, r);
    if (c.panelShadow.alpha() > 0) {
        // The shadow never darkens the panel itself.
        QPainterPath outside;
        outside.addRect(panel.adjusted(-kShadowRoom, -kShadowRoom, kShadowRoom, kShadowRoom));
        outside = outside.subtracted(shape);
        // Blurred once per size and colour on a worker, then reused; the earlier one shows meanwhile.
        const QSize pixels = size() * devicePixelRatioF();
        // Only one shadow job runs at a time. A size or colour change during a job is seen by the
        // repaint that the job's finish triggers, which then starts another.
        if ((shadow_.isNull() || shadow_.size() != pixels || shadowColor_ != c.panelShadow) && !shadowPending_) {
            pendingShadowColor_ = c.panelShadow;
            shadowPending_ = true;
            shadowJob_.setFuture(
                QtConcurrent::run([size = size(), ratio = devicePixelRatioF(), panel, r, color = c.panelShadow] {
                    QImage shadow(size * ratio, QImage::Format_ARGB32_Premultiplied);
                    shadow.setDevicePixelRatio(ratio);
                    shadow.fill(Qt::transparent);
                    {
                        QPainter s(&shadow);
                        s.setRenderHint(QPainter::Antialiasing);
                        s.setPen(Qt::NoPen);
                        s.setBrush(color);
                        // The shape is shifted 0.85 down, so the shadow falls mostly below the
                        // panel.
                        s.drawRoundedRect(panel.translated(0, 0.85), r, r);
                    }
                    // The image is in device pixels, so the blur radius scales with the ratio to
                    // look the same on any screen.
                    return blur::gaussian(shadow, 2.0415 * ratio);
                }));
        }
        if (!shadow_.isNull()) {
            p.save();
            p.setClipPath(outside);
            p.drawImage(QRectF(rect()), shadow_);
            p.restore();
        }
    }
    p.save();
    p.setClipPath(shape);
    // Drawn at the panel's corner, matching the area grabbed in grabBehind.
    if (blurred() && !backdrop_.isNull()) p.drawImage(panel.topLeft(), backdrop_);
    p.fillPath(shape, fill());
    p.restore();
    QLinearGradient rim(0, 0, 0, height());
    rim.setColorAt(0, c.glassEdgeTop);
    rim.setColorAt(1, c.glassEdgeBottom);
    p.setPen(QPen(QBrush(rim), 0.4));
    p.setBrush(Qt::NoBrush);
    // A 0.4-wide stroke inset by 0.2 lies wholly inside the panel. The radius shrinks by the same
    // 0.2 but never below 0.
    p.drawRoundedRect(panel.adjusted(0.2, 0.2, -0.2, -0.2), std::max(0.0, r - 0.2), std::max(0.0, r - 0.2));
}

void GlassPanel::resizeEvent(QResizeEvent*) {
    refreshBackdrop();
}
void GlassPanel::moveEvent(QMoveEvent*) {
    refreshBackdrop();
}
void GlassPanel::showEvent(QShowEvent*) {
    refreshBackdrop();
}
