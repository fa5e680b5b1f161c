/*
 * Drives the floating emoji chooser. TabbedPanelController holds whether the panel is wanted open,
 * how many holders keep it, and a 300 ms hide timer, and it tells its listeners after each change
 * of open. TabbedPanel listens to it and builds its content on the first show. A 200 ms reveal
 * grows a masked rounded box out of the content's bottom right corner, while a separate opacity
 * run fades the panel in and out and hides the widget once a fade-out ends at zero. emojiClick
 * chooses between opening, closing and docking the chooser as the third column, resizes the window
 * through third_column, and writes the result to the settings.
 */
#include "features/desktop/tabbed_panel.h"

#include "data/providers/settings_controller.h"
#include "features/desktop/column_rules.h"
#include "theme/theme_scope.h"
#include "widgets/interface_scale.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tabbed_panel {

const prov::NotifierProvider<WindowHandled> windowHandledProvider{
    "windowHandledProvider", [](prov::Ref) { return std::make_shared<WindowHandled>(); }};

double selectorHeight(double available) {
    // Keeps 78 fixed, scales the rest by 0.75 and clamps it, so the results run from 356 to 718.
    // Example: 600 available gives round(522 × 0.75) = 392, minus 20 is 372, plus 78 is 450. With
    // 300 available, 147 clamps up to 278, giving 356.
    return std::clamp(std::round((available - 78) * 0.75) - 20, 278.0, 640.0) + 78;
}

void emojiClick(TabbedPanelController& panel, const ClickContext& context, SettingsController& settings) {
    const auto& scope = context.scope;
    const AppSettings s = settings.state();
    const double k = context.windowPixelsPerAppPixel;
    // With no docked column the button works the floating panel. A closed panel opens. An open one
    // closes, unless the column can be shown, in which case the chooser is docked instead.
    if (!scope || !scope->thirdColumn) {
        if (!panel.open()) return panel.show();
        if (!scope || scope->oneColumn) return panel.toggle();
        // Columns that are wide enough need no growth; otherwise the window needs room to grow
        // within its work area.
        const bool canShow = scope->width >= third_column::kNeededWidth ||
                             (context.window && third_column::canShowThirdColumn(*context.window, scope->width, k));
        if (!canShow) return panel.toggle();
        // The chooser moves into the column: the panel goes without its fade-out.
        panel.hide(true);
        const third_column::Growth growth =
            context.window ? third_column::growForThirdColumn(*context.window, scope->width, s.desktopListRatio,
                                                              s.thirdColumnWidth, k)
                           : third_column::Growth{0, s.desktopListRatio, s.thirdColumnWidth};
        // This is told before the settings change, so whoever reacts to the new column finds the
        // window already marked as handled. Without a window the growth is zero, and the ratio and
        // width stay as they are.
        if (context.windowHandled) context.windowHandled();
        settings.setThirdColumn({.width = growth.width,
                                 .extendedBy = growth.extendedBy,
                                 .listRatio = growth.listRatio,
                                 .tabbedSection = true});
        return;
    }
    // With the column shown, the click closes it. The window narrows by what the opening added,
    // and the list ratio is scaled back up.
    const double third = columns::threeColumns(scope->width, s.desktopListRatio, s.thirdColumnWidth).third;
    const double ratio = context.window ? third_column::shrinkAfterThirdColumn(*context.window, third, scope->width,
                                                                               s.thirdExtendedBy, s.desktopListRatio, k)
                                        : s.desktopListRatio;
    if (context.windowHandled) context.windowHandled();
    settings.setThirdColumn({.extendedBy = -1.0, .listRatio = ratio, .tabbedSection = false});
}

}  // namespace tabbed_panel

// ---- TabbedPanelController -------------------------------------------------------------

TabbedPanelController::TabbedPanelController() {
    // Single shot: each leave restarts the 300 ms wait, and one wait hides at most once.
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(tabbed_panel::kHideAfterLeaveMs);
    QObject::connect(&hideTimer_, &QTimer::timeout, [this] { hide(); });
}

void TabbedPanelController::show() {
    // Stops a pending hide even when the panel is already open, so coming back within 300 ms of
    // leaving keeps it. Only a change of open notifies.
    hideTimer_.stop();
    if (open_) return;
    open_ = true;
    instant_ = false;
    notify();
}

void TabbedPanelController::hide(bool instant) {
    hideTimer_.stop();
    // Hiding a closed panel keeps the earlier instant flag and tells no one.
    if (!open_) return;
    open_ = false;
    instant_ = instant;
    notify();
}

void TabbedPanelController::toggle() {
    if (open_) hide();
    else show();
}

void TabbedPanelController::leaveButton() {
    if (holders_ == 0) hide();
}

void TabbedPanelController::leavePanel() {
    // Restarting a running timer pushes the hide back to a full 300 ms after the latest leave.
    if (holders_ == 0) hideTimer_.start();
}

void TabbedPanelController::keepOpen(bool hold) {
    if (hold) {
        ++holders_;
        hideTimer_.stop();
    } else {
        // Floored at zero, so an extra release cannot make later holds count short. Releasing does
        // not start the timer: a panel the pointer left while it was held stays open until the
        // next leave or hide.
        holders_ = std::max(0, holders_ - 1);
    }
}

int TabbedPanelController::addListener(std::function<void()> listener) {
    // Ids start at 1 and only grow, so a removed id never matches a later listener, and the
    // panel's unset id of -1 matches none.
    listeners_.emplace_back(++nextId_, std::move(listener));
    return nextId_;
}

void TabbedPanelController::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void TabbedPanelController::notify() {
    // Because of the copy, a listener removed during the round still runs in that round, and a
    // listener added during it does not.
    const auto listeners = listeners_;  // a listener may remove itself
    for (const auto& [id, listener] : listeners) listener();
}

// ---- TabbedPanel -----------------------------------------------------------------------

namespace {

constexpr int kRunMs = 200;

double easeOutCirc(double t) {
    return std::sqrt(1 - (t - 1) * (t - 1));
}

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

}  // namespace

TabbedPanel::TabbedPanel(TabbedPanelController* controller, Builder build, QWidget* parent)
    : QWidget(parent), build_(std::move(build)) {
    setObjectName(u"tabbed-panel"_s);
    setAttribute(Qt::WA_Hover);
    // Reveal and opacity run separately. A close can then fade without shrinking, and a reopen
    // during the fade can restore opacity without replaying the reveal.
    revealRun_.setDuration(kRunMs);
    opacityRun_.setDuration(kRunMs);
    connect(&revealRun_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        reveal_ = v.toDouble();
        apply();
    });
    connect(&opacityRun_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        opacity_ = v.toDouble();
        apply();
    });
    connect(&opacityRun_, &QVariantAnimation::finished, this, [this] {
        // Hides the widget only when a fade-out has reached zero; a reopen's fade back to 1 ends
        // with the panel still shown.
        if (controller_ && !controller_->open() && opacity_ == 0) setShown(false);
    });
    QWidget::hide();
    // Watches the area's events so the panel follows its resizes (see eventFilter).
    if (parent) parent->installEventFilter(this);
    // Done last, so a controller that is already open starts the reveal with the runs and
    // connections in place.
    setController(controller);
}

TabbedPanel::~TabbedPanel() {
    // The listener captures this panel, so without removing it the controller's next change would
    // call follow on a destroyed panel.
    if (controller_) controller_->removeListener(listener_);
}

void TabbedPanel::setController(TabbedPanelController* controller) {
    if (controller_ == controller) return;
    if (controller_) controller_->removeListener(listener_);
    controller_ = controller;
    if (controller_) listener_ = controller_->addListener([this] { follow(); });
    // Created while the controller is already open: shows at once.
    if (controller_ && controller_->open()) follow();
}

void TabbedPanel::follow() {
    if (!controller_) return;
    if (controller_->open()) {
        if (shown_) {
            // Opened again during the fade-out: the opacity goes on from where it stands.
            opacityRun_.stop();
            opacityRun_.setStartValue(opacity_);
            opacityRun_.setEndValue(1.0);
            opacityRun_.start();
            return;
        }
        // A fresh show builds and places the content first. Opacity goes to full at once and the
        // box starts collapsed at reveal 0, so apply draws a small first frame before the 200 ms
        // run grows it.
        setShown(true);
        opacityRun_.stop();
        opacity_ = 1;
        revealRun_.stop();
        revealRun_.setStartValue(0.0);
        revealRun_.setEndValue(1.0);
        reveal_ = 0;
        apply();
        revealRun_.start();
        return;
    }
    // Closing a panel that is not shown, as after an instant hide, has nothing to do.
    if (!shown_) return;
    if (controller_->instant()) {
        opacityRun_.stop();
        revealRun_.stop();
        opacity_ = 0;
        setShown(false);
        return;
    }
    // Fades from the current opacity, so a close during a fade-in starts from where it stands; the
    // finished handler then hides the widget.
    opacityRun_.stop();
    opacityRun_.setStartValue(opacity_);
    opacityRun_.setEndValue(0.0);
    opacityRun_.start();
}

void TabbedPanel::setShown(bool shown) {
    shown_ = shown;
    if (!shown) {
        QWidget::hide();
        return;
    }
    // The content is built on the first show and kept across hides. Its opacity effect, owned by
    // the content, is what apply sets.
    if (!content_ && build_) {
        content_ = build_(this);
        if (content_) {
            content_->setGraphicsEffect(new QGraphicsOpacityEffect(content_));
            content_->show();
        }
    }
    place();
    QWidget::show();
    // Raised above the area's other children on every show.
    raise();
}

void TabbedPanel::place() {
    QWidget* area = parentWidget();
    if (!area) return;
    // Sizes are in app pixels, scaled by f into widget pixels. Example at f = 1 in an 800 × 700
    // area: selectorHeight(654) is 490, so the panel is 365 × 510 at x 435 and y 700 − 556 = 144.
    const double f = ui_scale::factor();
    const double areaHeight = area->height() / f;
    contentHeight_ = tabbed_panel::selectorHeight(areaHeight - tabbed_panel::kAboveBottom);
    const double w = tabbed_panel::kWidth + 2 * tabbed_panel::kPadding;
    const double h = contentHeight_ + 2 * tabbed_panel::kPadding;
    setGeometry(int(std::round(area->width() - w * f)),
                int(std::round(area->height() - (tabbed_panel::kAboveBottom + h) * f)), int(std::round(w * f)),
                int(std::round(h * f)));
    if (content_)
        content_->setGeometry(ui_scale::pxi(tabbed_panel::kPadding), ui_scale::pxi(tabbed_panel::kPadding),
                              ui_scale::pxi(tabbed_panel::kWidth), ui_scale::pxi(contentHeight_));
    apply();
}

QRectF TabbedPanel::visibleBox() const {
    // part(s) reaches 1 once reveal passes s, so the width is full at 0.6 and the height at 0.9.
    // At reveal 0 the box is half the width and 30% of the height. At 0.3, easeOutCirc(0.5) ≈
    // 0.866 puts the width at about 93%.
    const auto part = [this](double s) { return easeOutCirc(std::min(reveal_ / s, 1.0)); };
    const double wf = lerp(0.5, 1, part(0.6)), hf = lerp(0.3, 1, part(0.9));
    const double w = tabbed_panel::kWidth * wf, h = contentHeight_ * hf;
    // In the content's coordinates: the box grows out of the bottom right corner.
    return QRectF(tabbed_panel::kWidth - w, contentHeight_ - h, w, h);
}

void TabbedPanel::apply() {
    if (content_) {
        const double f = ui_scale::factor();
        const QRectF box = visibleBox();
        QPainterPath path;
        // The mask clips the content to the box with 8-pixel corners, in widget pixels; the
        // polygon's integer points round away subpixel edges.
        path.addRoundedRect(QRectF(box.left() * f, box.top() * f, box.width() * f, box.height() * f), 8 * f, 8 * f);
        content_->setMask(QRegion(path.toFillPolygon().toPolygon()));
        // Opacity rises linearly from 0.2 to 1 over the first 0.3 of the reveal and is multiplied
        // by the fade's opacity. paintEvent uses the same product, so the shadow and the content
        // fade together.
        const double ff = lerp(0.2, 1, std::min(reveal_ / 0.3, 1.0));
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(content_->graphicsEffect()))
            effect->setOpacity(std::clamp(ff * opacity_, 0.0, 1.0));
    }
    update();
}

void TabbedPanel::paintEvent(QPaintEvent*) {
    const QColor shadow = RavlenThemeContext::theme(this).menus.shadow;
    // With no visible shadow colour nothing is painted, and the content shows alone.
    if (!shadow.isValid() || shadow.alpha() == 0) return;
    const double f = ui_scale::factor();
    // Moved by the padding into the panel's coordinates, where the content sits.
    const QRectF box = visibleBox().translated(tabbed_panel::kPadding, tabbed_panel::kPadding);
    const double ff = lerp(0.2, 1, std::min(reveal_ / 0.3, 1.0));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(std::clamp(ff * opacity_, 0.0, 1.0));
    p.setPen(Qt::NoPen);
    // A soft shadow 2 below the box, spread over 8 in fading rings.
    for (int i = 8; i >= 1; --i) {
        QColor c = shadow;
        // Outer rings are fainter: ring 8 gets 0.18/8 of the colour's alpha and ring 1 the full
        // 0.18. Drawn from the outside in, the overlaps darken towards the box. Each ring widens
        // the box by i/2 on every side and rounds its corners by 8 + i/2.
        c.setAlphaF(shadow.alphaF() * 0.18 * (1 - (i - 1) / 8.0));
        p.setBrush(c);
        const QRectF r = box.adjusted(-i / 2.0, -i / 2.0 + 2, i / 2.0, i / 2.0 + 2);
        p.drawRoundedRect(QRectF(r.left() * f, r.top() * f, r.width() * f, r.height() * f), (8 + i / 2.0) * f,
                          (8 + i / 2.0) * f);
    }
}

void TabbedPanel::enterEvent(QEnterEvent*) {
    // Entering calls show, which also cancels a hide pending from an earlier leave.
    if (controller_) controller_->show();
}

void TabbedPanel::leaveEvent(QEvent*) {
    if (controller_) controller_->leavePanel();
}

bool TabbedPanel::eventFilter(QObject* watched, QEvent* event) {
    // Reacts only to the parent's resizes while shown, since a hidden panel is placed on its next
    // show. Events pass on and are never consumed.
    if (watched == parentWidget() && event->type() == QEvent::Resize && shown_) place();
    return QWidget::eventFilter(watched, event);
}
