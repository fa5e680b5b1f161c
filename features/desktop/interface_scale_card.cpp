#include "features/desktop/interface_scale_card.h"

#include "data/providers/settings_controller.h"
#include "features/desktop/desktop_scale.h"
#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"
#include "widgets/ravlen_switch.h"
#include "widgets/sections.h"
#include "widgets/settings_rows.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace interface_scale_card {

int shownValue(std::optional<int> dragged, int setting, double systemRatio) {
    if (dragged) return *dragged;
    if (setting == 0) return ui_scale::systemScalePercent(systemRatio);
    return setting;
}

int valueAt(double fraction) {
    const int steps = (kMax - kMin) / kStep;
    return kMin + int(std::round(std::clamp(fraction, 0.0, 1.0) * steps)) * kStep;
}

double fractionOf(int value) {
    return std::clamp(double(value - kMin) / (kMax - kMin), 0.0, 1.0);
}

}  // namespace interface_scale_card

namespace {

constexpr double kValueWidth = 56;
constexpr double kKnob = 20;

// The zoom-in sign in the row's leading slot.
class ZoomIcon final : public QWidget {
public:
    ZoomIcon() { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        glyph_icons::paintMaterialIcon(p, u"zoom_in"_s, rect(), RavlenThemeContext::colors(this).secondaryText);
    }
};

}  // namespace

ScaleSliderRow::ScaleSliderRow(std::function<void(int)> dragged, std::function<void(int)> ended, QWidget* parent)
    : QWidget(parent), dragged_(std::move(dragged)), ended_(std::move(ended)) {
    setObjectName(u"settings-scale"_s);
    setAccessibleName(l10n::choose(this, u"Interface scale"_s, u"Масштаб интерфейса"_s));
    setFixedHeight(50);
    setCursor(Qt::PointingHandCursor);
}

void ScaleSliderRow::setShown(int value) {
    if (value == shown_) return;
    shown_ = value;
    update();
}

QString ScaleSliderRow::valueText() const {
    return QString::number(shown_) + u'%';
}

QRectF ScaleSliderRow::track() const {
    // The knob's centre travels between the ends; the value column closes the row.
    const double left = 21 + kKnob / 2, right = width() - kValueWidth - kKnob / 2 - 4;
    return QRectF(left, height() / 2.0 - 2, std::max(1.0, right - left), 4);
}

int ScaleSliderRow::valueAtX(double x) const {
    const QRectF t = track();
    return interface_scale_card::valueAt((x - t.left()) / t.width());
}

void ScaleSliderRow::paintEvent(QPaintEvent*) {
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF t = track();
    const double x = t.left() + t.width() * interface_scale_card::fractionOf(shown_);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.sliderTrack);
    p.drawRoundedRect(t, 2, 2);
    p.setBrush(colors.accent);
    p.drawRoundedRect(QRectF(t.left(), t.top(), x - t.left(), t.height()), 2, 2);
    p.drawEllipse(QPointF(x, t.center().y()), kKnob / 2, kKnob / 2);
    p.setPen(colors.text);
    p.setFont(text_layout::fontOf(styles.rowTitle));
    p.drawText(QRectF(width() - kValueWidth, 0, kValueWidth, height()), Qt::AlignCenter, valueText());
}

void ScaleSliderRow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    dragging_ = true;
    if (dragged_) dragged_(valueAtX(e->position().x()));
}

void ScaleSliderRow::mouseMoveEvent(QMouseEvent* e) {
    if (dragging_ && dragged_) dragged_(valueAtX(e->position().x()));
}

void ScaleSliderRow::mouseReleaseEvent(QMouseEvent* e) {
    if (!std::exchange(dragging_, false)) return;
    if (ended_) ended_(valueAtX(e->position().x()));
}

InterfaceScaleCard::InterfaceScaleCard(prov::Container& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(u"settings-scale-card"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const int setting = container_.read(app_settings::settingsProvider).interfaceScale;
    auto controller = [this] { return container_.notifier(app_settings::settingsProvider); };
    auto_ = new SwitchRow(
        l10n::choose(this, u"Default interface scale"_s, u"Масштаб по умолчанию"_s), std::nullopt, setting == 0,
        [this, controller](bool on) {
            // Leaving the system's scale keeps what it looks like now.
            controller()->setInterfaceScale(on ? 0 : ui_scale::systemScalePercent(systemRatio()));
        },
        new ZoomIcon);
    auto_->setObjectName(u"settings-scale-auto"_s);
    slider_ = new ScaleSliderRow([this](int v) { dragTo(v); }, [this](int v) { endDrag(v); }, this);
    column->addWidget(new SectionCard({auto_, slider_}, 21, this));
    refresh();
    listening_ =
        container_.listen(app_settings::settingsProvider.select([](const AppSettings& s) { return s.interfaceScale; }),
                          [this](const int&) { refresh(); });
}

double InterfaceScaleCard::systemRatio() const {
    return desktop_scale::systemRatioOf(this);
}

void InterfaceScaleCard::dragTo(int value) {
    dragged_ = value;
    refresh();
}

void InterfaceScaleCard::endDrag(int value) {
    dragged_.reset();
    // Stored once, at the end; the interface takes the scale from the settings then.
    container_.notifier(app_settings::settingsProvider)->setInterfaceScale(value);
    refresh();
}

void InterfaceScaleCard::refresh() {
    const int setting = container_.read(app_settings::settingsProvider).interfaceScale;
    auto_->toggle()->setValue(setting == 0);
    slider_->setShown(interface_scale_card::shownValue(dragged_, setting, systemRatio()));
}
