/*
 * Draws the rows of settings-like pages on one frame widget, SettingsRowFrame, and builds four row
 * kinds from it by filling its Options with a trailing view and tap behaviour. The frame reparents
 * the leading and trailing views, lays out title and subtitle TextBlocks in the column between
 * them, and positions the views in place() after each resize. Height is fixed by whether a
 * subtitle exists, except for growing rows, which compute it from their laid-out text through
 * heightForWidth. Taps arrive through mouseReleaseEvent, hover through enter and leave events, and
 * the hover fill's corner rounding is set from outside by setCardCorners.
 */
#include "widgets/settings_rows.h"

#include "theme/theme_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"
#include "widgets/long_press.h"
#include "widgets/ravlen_switch.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Unscaled corner radius of the card the rows sit in; the hover fill follows it on the row's
// rounded ends.
constexpr double kCardRadius = 16;

// A trailing text that stays within its width and ends in an ellipsis.
class ValueText final : public QWidget {
public:
    // The full text is kept; shortening happens only when painting, so sizeHint and cut() both
    // measure the whole string against the 160 cap.
    ValueText(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
        // Translucent so the row's hover fill shows through behind the value.
        setAttribute(Qt::WA_TranslucentBackground);
    }
    QSize sizeHint() const override {
        if (!ThemeScope::nearest(this)) return {0, 0};  // not yet under its page
        const TextStyle s = RavlenThemeContext::textStyles(this).rowValue;
        // The measured one-line width is capped at 160 scaled pixels; a string measuring 200 gets
        // a 160-wide hint, and painting then shortens it to that width.
        const double w = std::min(text_layout::lineWidth(text_, text_layout::fontOf(s)), ui_scale::px(160));
        return {int(std::ceil(w)), int(std::ceil(text_layout::lineHeightOf(s)))};
    }
    // True exactly when the full text is wider than the cap sizeHint applies.
    bool cut() const {
        const TextStyle s = RavlenThemeContext::textStyles(this).rowValue;
        return text_layout::lineWidth(text_, text_layout::fontOf(s)) > ui_scale::px(160);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TextStyle s = RavlenThemeContext::textStyles(this).rowValue;
        // One line at the widget's current width, aligned right so the value ends at the row's
        // trailing edge.
        TextBlock block({text_, text_layout::fontOf(s), double(width()), 1, true, Qt::AlignRight, -1});
        QPainter p(this);
        // Centred vertically; the colour falls back from the style's own colour to the theme's
        // text colour.
        block.draw(p, {0, (height() - block.size().height()) / 2},
                   s.color.value_or(RavlenThemeContext::colors(this).text));
    }

private:
    QString text_;
};

// A 24-pixel check glyph in the accent text colour, used as the trailing view of a selected
// ChoiceTile.
class CheckIcon final : public QWidget {
public:
    explicit CheckIcon(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(ui_scale::pxi(24), ui_scale::pxi(24));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        glyph_icons::paintMaterialIcon(p, u"check"_s, QRectF(rect()), RavlenThemeContext::colors(this).accentText);
    }
};

}  // namespace

// Reparenting makes the row the Qt parent of its side views, so they are deleted with it. Growing
// rows skip the fixed height here; resizeEvent sets it from the width.
SettingsRowFrame::SettingsRowFrame(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (options_.leading) options_.leading->setParent(this);
    if (options_.trailing) options_.trailing->setParent(this);
    // The pointing cursor appears only on rows that react to taps.
    if (options_.onTap) setCursor(Qt::PointingHandCursor);
    if (!options_.growing) setFixedHeight(ui_scale::pxi(options_.subtitle ? 60 : 50));
}

// Only the hover fill reads these flags; update() repaints with the new corners.
void SettingsRowFrame::setCardCorners(bool top, bool bottom) {
    roundTop_ = top;
    roundBottom_ = bottom;
    update();
}

double SettingsRowFrame::columnLeft() const {
    // With a leading view the text starts at 18 + 28 + 18 = 64 scaled pixels, otherwise at 21.
    return ui_scale::px(options_.leading ? 18 + 28 + 18 : 21);
}

// Starts at the right edge minus trailingGap, then removes the trailing view's hint width (its
// current width when the hint is invalid) and a 12 gap; width 400, gap 20 and a 100-wide value
// leave 400 − 20 − 112 = 268.
double SettingsRowFrame::columnRight(double width) const {
    double right = width - ui_scale::px(options_.trailingGap);
    if (options_.trailing) {
        const QSize hint = options_.trailing->sizeHint();
        right -= (hint.isValid() ? hint.width() : options_.trailing->width()) + ui_scale::px(12);
    }
    return right;
}

// Const, but writes the mutable title_ and subtitle_ blocks, so heightFor and paintEvent can each
// lay out at the width they need; the column clamps at 0 when the side views crowd it out.
void SettingsRowFrame::layOutTexts(double width) const {
    const RavlenText& t = RavlenThemeContext::textStyles(this);
    const double column = std::max(0.0, columnRight(width) - columnLeft());
    title_.set(
        {options_.title, text_layout::fontOf(t.rowTitle), column, options_.titleMaxLines, true, Qt::AlignLeft, -1});
    if (options_.subtitle)
        subtitle_.set({*options_.subtitle, text_layout::fontOf(t.rowSubtitle), column, options_.subtitleMaxLines, true,
                       Qt::AlignLeft, -1});
}

// Returns the fixed 50 or 60 unless the row grows and already has a ThemeScope above it to take
// text styles from.
double SettingsRowFrame::heightFor(double width) const {
    const double fixed = ui_scale::px(options_.subtitle ? 60 : 50);
    if (!options_.growing || !ThemeScope::nearest(this)) return fixed;
    layOutTexts(width);
    double lines = title_.size().height();
    if (options_.subtitle) lines += ui_scale::px(3) + subtitle_.size().height();
    // Information rows keep the frame's minimum and grow past it with padding.
    return std::max(fixed, lines + ui_scale::px(16));
}

// Rounds up so fractional text heights are never clipped.
int SettingsRowFrame::heightForWidth(int width) const {
    return int(std::ceil(heightFor(width)));
}

// The hint width is always 320, but the height is measured at the current width or 320, whichever
// is larger, so a row not yet sized measures its text at 320.
QSize SettingsRowFrame::sizeHint() const {
    const int w = std::max(width(), ui_scale::pxi(320));
    return {ui_scale::pxi(320), int(std::ceil(heightFor(w)))};
}

// The same column layOutTexts uses, over the full height of the row.
QRectF SettingsRowFrame::textColumn() const {
    return {columnLeft(), 0, std::max(0.0, columnRight(width()) - columnLeft()), double(height())};
}

namespace {
// A fixed-size view without a layout has no size hint of its own: its size counts.
QSize sizeOf(const QWidget* w) {
    const QSize hint = w->sizeHint();
    return hint.isValid() ? hint : w->size();
}
}  // namespace

// The leading view is centred in the 28 slot that starts at 18, so a 24-wide icon sits at 18 + (28
// − 24) / 2 = 20; the trailing view ends trailingGap from the right; both are centred vertically.
void SettingsRowFrame::place() {
    if (options_.leading) {
        const QSize s = sizeOf(options_.leading);
        options_.leading->setGeometry(int(ui_scale::px(18) + (ui_scale::px(28) - s.width()) / 2),
                                      (height() - s.height()) / 2, s.width(), s.height());
    }
    if (options_.trailing) {
        const QSize s = sizeOf(options_.trailing);
        options_.trailing->setGeometry(int(width() - ui_scale::px(options_.trailingGap) - s.width()),
                                       (height() - s.height()) / 2, s.width(), s.height());
    }
}

void SettingsRowFrame::resizeEvent(QResizeEvent*) {
    // The height is fixed for the new width before placing, so the side views centre on the final
    // height.
    if (options_.growing) setFixedHeight(heightForWidth(width()));
    place();
}

void SettingsRowFrame::paintEvent(QPaintEvent*) {
    const RavlenColors& c = RavlenThemeContext::colors(this);
    const RavlenText& t = RavlenThemeContext::textStyles(this);
    QPainter p(this);
    // Hover shows only on tappable rows.
    if (hover_ && options_.onTap) {
        // The hover fill stays inside the card's rounded corners.
        const double r = ui_scale::px(kCardRadius);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), r, r);
        // A plain rectangle over the top half squares those corners once simplified() merges the
        // shapes; a row in the middle of a card gets both halves and so a full rectangle.
        if (!roundTop_) shape.addRect(QRectF(0, 0, width(), height() / 2.0));
        if (!roundBottom_) shape.addRect(QRectF(0, height() / 2.0, width(), height() / 2.0));
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(shape.simplified(), c.rowHoverFill);
    }
    // Lays out again at the current width, since heightFor may have left the blocks at another
    // width.
    layOutTexts(width());
    const double gap = ui_scale::px(3);
    const double total = title_.size().height() + (options_.subtitle ? gap + subtitle_.size().height() : 0);
    // Title and subtitle are centred as one block: height 60, a 20 title and a 17 subtitle give a
    // total of 40 and y = 10.
    double y = (height() - total) / 2;
    // The row's titleColor wins, then the theme's rowTitle colour, then the plain text colour.
    title_.draw(p, {columnLeft(), y}, options_.titleColor.value_or(t.rowTitle.color.value_or(c.text)));
    if (options_.subtitle)
        subtitle_.draw(p, {columnLeft(), y + title_.size().height() + gap},
                       t.rowSubtitle.color.value_or(c.secondaryText));
}

void SettingsRowFrame::mouseReleaseEvent(QMouseEvent* e) {
    // Only a left-button release inside the row fires, so dragging off before release cancels the
    // tap.
    if (options_.onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) options_.onTap();
    QWidget::mouseReleaseEvent(e);
}

void SettingsRowFrame::enterEvent(QEnterEvent* e) {
    hover_ = true;
    update();
    QWidget::enterEvent(e);
}

void SettingsRowFrame::leaveEvent(QEvent* e) {
    hover_ = false;
    update();
    QWidget::leaveEvent(e);
}

void SettingsRowFrame::changeEvent(QEvent* e) {
    // On a palette or parent change the size hint is marked stale and the side views re-placed,
    // since text metrics and sizes come from the theme found through the widget tree.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ParentChange) {
        updateGeometry();
        place();
    }
    QWidget::changeEvent(e);
}

// The value becomes a parentless ValueText that the frame takes over, present only when a value is
// given, with a trailing gap of 20.
SettingsRow::SettingsRow(Options options, QWidget* parent)
    : SettingsRowFrame({options.title, options.subtitle, options.leading,
                        options.value ? new ValueText(*options.value, nullptr) : nullptr, 20, std::move(options.onTap),
                        options.titleColor},
                       parent) {}

// A title-only row whose trailing CheckIcon exists only while selected.
ChoiceTile::ChoiceTile(QString title, bool selected, std::function<void()> onTap, QString checkKey, QWidget* parent)
    : SettingsRowFrame({std::move(title), std::nullopt, nullptr, selected ? new CheckIcon(nullptr) : nullptr, 20,
                        std::move(onTap), std::nullopt},
                       parent),
      selected_(selected) {
    // Not selected: no trailing view at all, so automation finds the chosen row by the key.
    if (trailing()) trailing()->setObjectName(checkKey);
    // Describes the state given at construction; selected_ never changes afterwards.
    setAccessibleDescription(selected ? u"selected"_s : u"not selected"_s);
}

// The switch is always the trailing view, 14.5 from the edge; the tap lambda built into the
// options captures only the initial value and is replaced in the body.
SwitchRow::SwitchRow(QString title, std::optional<QString> subtitle, bool value, std::function<void(bool)> onChanged,
                     QWidget* icon, QWidget* parent)
    : SettingsRowFrame({std::move(title), std::move(subtitle), icon, new RavlenSwitch(value, onChanged, nullptr), 14.5,
                        onChanged ? std::function<void()>([onChanged, value] { onChanged(!value); }) : nullptr,
                        std::nullopt},
                       parent),
      switch_(static_cast<RavlenSwitch*>(trailing())), enabled_(bool(onChanged)) {
    // The row takes the tap; the switch only draws.
    switch_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With taps off and mouse events passing through, only the row's own tap changes the value.
    switch_->setTapsEnabled(false);
    if (onChanged) {
        // The current value moves with the switch, so a second tap toggles back.
        setOnTap([this, onChanged] { onChanged(!switch_->value()); });
    } else {
        // Without a handler the row, switch included, is drawn through a 0.38 opacity effect the
        // row owns, and with no onTap it shows no pointing cursor and ignores taps.
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.38);
        setGraphicsEffect(fade);
    }
    // Reflects the initial value only.
    setAccessibleDescription(value ? u"on"_s : u"off"_s);
}

// Growing is switched on and the line limits are passed through, with a trailing gap of 20.
InfoRow::InfoRow(Options options, QWidget* parent)
    : SettingsRowFrame({options.title, options.subtitle, options.leading, options.trailing, 20, options.onTap,
                        std::nullopt, options.titleMaxLines, options.subtitleMaxLines, true},
                       parent) {
    // Height-for-width lets layouts ask heightForWidth for the row's height at their width.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A LongPress is attached only when a handler is given; otherwise longPress() returns null.
    if (options.onLongPress) longPress_ = new LongPress(this, std::move(options.onLongPress), true);
}
