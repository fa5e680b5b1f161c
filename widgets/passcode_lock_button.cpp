/*
 * Shows a lock icon only while a passcode is set, following the passcode provider through a
 * listener. The follow method is the one place that sets the shown flag, the tooltip, visibility
 * and geometry. Because sizeHint collapses to zero while hidden, a layout gives the button no
 * room. A left-button release inside the widget calls press, which asks the controller to lock at
 * once.
 */
#include "widgets/passcode_lock_button.h"

#include "data/providers/passcode.h"
#include "l10n/localization_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;


PasscodeLockButton::PasscodeLockButton(prov::Container& container, QColor color, int size, QWidget* parent)
    : QWidget(parent), controller_(container.notifier(passcode::passcodeProvider)), color_(color), size_(size) {
    setObjectName(u"header-lock"_s);
    setCursor(Qt::PointingHandCursor);
    // The listener covers later changes; the direct call right after sets the first look from the
    // state already held.
    listening_ = container.listen(passcode::passcodeProvider, [this](const PasscodeState& s) { follow(s); });
    follow(controller_->state());
}

void PasscodeLockButton::follow(const PasscodeState& state) {
    shown_ = state.isSet();
    setToolTip(shown_ ? l10n::choose(this, u"Lock the app"_s, u"Заблокировать приложение"_s) : QString());
    setVisible(shown_);
    updateGeometry();
    update();
}

void PasscodeLockButton::changeEvent(QEvent* e) {
    // Re-running follow on a language change rebuilds the tooltip in the new language.
    if (e->type() == QEvent::LanguageChange) follow(controller_->state());
    QWidget::changeEvent(e);
}

QSize PasscodeLockButton::sizeHint() const {
    if (!shown_) return QSize(0, 0);
    // Eight pixels of padding on each side of the icon before scaling, so a size of 20 gives a
    // square of pxi(36).
    const int side = ui_scale::pxi(size_ + 16);
    return QSize(side, side);
}

void PasscodeLockButton::press() {
    if (shown_) controller_->lockNow();
}

void PasscodeLockButton::mouseReleaseEvent(QMouseEvent* e) {
    // Releasing outside the widget's rect, after dragging off it, does nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) press();
}

void PasscodeLockButton::paintEvent(QPaintEvent*) {
    if (!shown_) return;
    QPainter p(this);
    const double side = ui_scale::px(size_);
    glyph_icons::paintMaterialIcon(p, u"lock_open"_s, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                                   color_);
}

void PasscodeLockButton::setColor(const QColor& color) {
    if (color_ == color) return;
    color_ = color;
    update();
}
