/*
 * Sizes and paints the two pill widgets, which share a rounded-box painter and the `datePill` text
 * style. DatePill first lays out its text at natural width to size itself. When painting, it lays
 * the text out again at the width it actually gets, so a narrow widget cuts the single line.
 * ServicePill lays out wrapping text within the parent's width less 60, and reports a height for
 * each width it is offered. Each pill keeps one mutable text block that sizing and painting refill
 * just before use, and font or palette changes ask the layout to size it again.
 */
#include "widgets/pills.h"

#include "theme/theme_scope.h"
#include "widgets/interface_scale.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace pills {

// Example: font size 16 with factor 1.2 gives (16 − 14) × 1.2 + 23 = 25.4; with no size the first
// term is 0, so the height is 23 whatever the factor.
double datePillHeight(std::optional<double> fontSize, std::optional<double> heightFactor) {
    return (fontSize.value_or(14) - 14) * heightFactor.value_or(1.2) + 23;
}

double servicePillMaxWidth(double parentWidth) {
    // Example: a parent of 300 gives 240; a parent of 40 gives 0 rather than −20, which would
    // otherwise read as no limit.
    return parentWidth < 0 ? -1 : std::max(0.0, parentWidth - 60);
}

void paintPill(QPainter& p, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The radius is capped at half the box height, so a short box becomes a full capsule instead
    // of having corners that overlap.
    const double r = std::min(ui_scale::px(kRadius), box.height() / 2);
    p.drawRoundedRect(box, r, r);
    p.restore();
}

}  // namespace pills

namespace {

constexpr double kDateInsetX = 8;
constexpr double kServiceInsetX = 10, kServiceInsetY = 3;

}  // namespace

DatePill::DatePill(QString text, std::optional<double> fontSize, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), fontSize_(fontSize) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void DatePill::setText(QString text) {
    if (text == text_) return;
    text_ = std::move(text);
    updateGeometry();
    update();
}

TextStyle DatePill::style() const {
    TextStyle s = RavlenThemeContext::textStyles(this).datePill;
    // The caller's size replaces only the size; colour and height factor stay the theme's.
    if (fontSize_) s.size = *fontSize_;
    return s;
}

void DatePill::relayout(double width) const {
    const TextStyle s = style();
    block_.set({text_, text_layout::fontOf(s), width, 1, true, Qt::AlignHCenter, -1});
}

QSizeF DatePill::pillSize() const {
    const TextStyle s = style();
    // A negative width lays the text out at its natural width, so the pill wants the whole text
    // plus the inset on both sides.
    relayout(-1);
    // The height counts from the size given, 14 without one, whatever the look's own size.
    const double h = ui_scale::px(pills::datePillHeight(fontSize_, s.height));
    return {block_.size().width() + 2 * ui_scale::px(kDateInsetX), h};
}

QSize DatePill::sizeHint() const {
    const QSizeF s = pillSize();
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void DatePill::paintEvent(QPaintEvent*) {
    const QSizeF natural = pillSize();
    // When the widget is narrower than the natural pill, the box shrinks to the widget and the
    // text gets the smaller width, where its single line is cut.
    const double w = std::min<double>(natural.width(), width());
    // The box is centred both ways; its height stays the natural height even if the widget is
    // shorter.
    const QRectF box((width() - w) / 2, (height() - natural.height()) / 2, w, natural.height());
    QPainter p(this);
    pills::paintPill(p, box, RavlenThemeContext::colors(this).servicePillFill);
    const double textWidth = std::max(0.0, w - 2 * ui_scale::px(kDateInsetX));
    // This layout at the painted width replaces the natural-width one that pillSize just left in
    // the block, so the text drawn fits the box.
    relayout(textWidth);
    const TextStyle s = style();
    // The text is centred vertically by its own laid-out height, in the style's colour or the
    // theme's pill text colour when the style has none.
    block_.draw(p, {box.left() + ui_scale::px(kDateInsetX), box.center().y() - block_.size().height() / 2},
                s.color.value_or(RavlenThemeContext::colors(this).servicePillText));
}

void DatePill::changeEvent(QEvent* e) {
    // A theme or font change can change the style's size, so the layout is asked for a new size
    // hint; painting recomputes on its own.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(e);
}

ServicePill::ServicePill(QString text, std::optional<double> fontSize, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), fontSize_(fontSize) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets layouts ask for a taller pill as the wrapping text gets less width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ServicePill::setText(QString text) {
    if (text == text_) return;
    text_ = std::move(text);
    updateGeometry();
    update();
}

TextStyle ServicePill::style() const {
    TextStyle s = RavlenThemeContext::textStyles(this).datePill;
    if (fontSize_) s.size = *fontSize_;
    return s;
}

double ServicePill::available() const {
    // A pill without a parent has no width limit.
    return parentWidget() ? pills::servicePillMaxWidth(parentWidget()->width()) : -1;
}

QSizeF ServicePill::pillSizeFor(double availableWidth) const {
    const TextStyle s = style();
    const double insetX = ui_scale::px(kServiceInsetX), insetY = ui_scale::px(kServiceInsetY);
    // Example: at scale 1 an available width of 240 leaves 220 for the text; a negative width
    // stays −1, no limit.
    const double textWidth = availableWidth < 0 ? -1 : std::max(0.0, availableWidth - 2 * insetX);
    block_.set({text_, text_layout::fontOf(s), textWidth, 0, false, Qt::AlignHCenter, text_layout::lineHeightOf(s)});
    return {block_.size().width() + 2 * insetX, block_.size().height() + 2 * insetY};
}

QSize ServicePill::sizeHint() const {
    const QSizeF s = pillSizeFor(available());
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

int ServicePill::heightForWidth(int width) const {
    const double limit = available();
    // Takes the tighter of the offered width and the parent's limit. Example: width 400 in a
    // parent of 300 measures at 240.
    return int(std::ceil(pillSizeFor(limit < 0 ? width : std::min<double>(width, limit)).height()));
}

void ServicePill::paintEvent(QPaintEvent*) {
    const double limit = available();
    // The same choice of width as heightForWidth, so the painted pill matches the height the
    // layout was given.
    const QSizeF size = pillSizeFor(limit < 0 ? width() : std::min<double>(width(), limit));
    const QRectF box((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    QPainter p(this);
    pills::paintPill(p, box, RavlenThemeContext::colors(this).servicePillFill);
    const double insetX = ui_scale::px(kServiceInsetX), insetY = ui_scale::px(kServiceInsetY);
    // The block still holds the layout pillSizeFor made just above; it is drawn from the box's
    // top-left corner plus the insets.
    block_.draw(p, {box.left() + insetX, box.top() + insetY},
                style().color.value_or(RavlenThemeContext::colors(this).servicePillText));
}

void ServicePill::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(e);
}
