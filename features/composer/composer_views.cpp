/*
 * Paints the composer's small widgets. IconCell is a fixed-size icon button with a hover circle,
 * accent colour and mirroring. ComposeStrip shows an icon, a title, one line of text and a close
 * cell. RecordingIndicator shows the elapsed time and a cancel hint. InputNote is a toast that
 * hides after four seconds and can carry one action. Sizes are given in units that px and pxi
 * scale to pixels, and colours come from the widget's theme.
 */
#include "features/composer/composer_views.h"

#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"
#include "widgets/text_layout.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;
using ui_scale::px;
using ui_scale::pxi;

namespace composer_views {

// Negative input counts as 0, and hours appear only when non-zero: 3725 gives "1:02:05" and 65
// gives "1:05", with minutes unpadded.
QString formatDuration(int seconds) {
    seconds = std::max(0, seconds);
    const int h = seconds / 3600;
    const int m = (seconds % 3600) / 60;
    const int s = seconds % 60;
    const auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
    if (h > 0) return QString::number(h) + u':' + two(m) + u':' + two(s);
    return QString::number(m) + u':' + two(s);
}

}  // namespace composer_views

IconCell::IconCell(QString icon, QSize size, QWidget* parent)
    : QAbstractButton(parent), icon_(std::move(icon)), size_(pxi(size.width()), pxi(size.height())) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(size_);
    setAttribute(Qt::WA_Hover);
}

void IconCell::setIcon(const QString& icon) {
    if (icon == icon_) return;
    icon_ = icon;
    update();
}

void IconCell::setAccent(bool accent) {
    if (accent == accent_) return;
    accent_ = accent;
    update();
}

void IconCell::setMirrored(bool mirrored) {
    // Unlike setIcon and setAccent, setMirrored and setIconSize repaint without checking for a
    // change.
    mirrored_ = mirrored;
    update();
}

void IconCell::setIconSize(double size) {
    iconSize_ = size;
    update();
}

void IconCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = RavlenThemeContext::colors(this);
    if (underMouse() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.headerButtonOverlay);
        // The hover circle's radius is half the shorter side less 3 px.
        const double r = std::min(width(), height()) / 2.0 - px(3);
        p.drawEllipse(QRectF(rect()).center(), r, r);
    }
    const double s = px(iconSize_);
    QRectF box(0, 0, s, s);
    box.moveCenter(QRectF(rect()).center());
    if (mirrored_) {
        // Translating by twice the centre and then scaling x by -1 maps x to 2cx − x, which flips
        // the icon in place.
        p.translate(box.center().x() * 2, 0);
        p.scale(-1, 1);
    }
    glyph_icons::paintMaterialIcon(p, icon_, box, accent_ ? colors.accent : colors.composerIcon);
}

void IconCell::mousePressEvent(QMouseEvent* e) {
    // A right click runs onSecondary instead of a press; without that handler it falls through to
    // a normal press.
    if (e->button() == Qt::RightButton && onSecondary) {
        onSecondary();
        e->accept();
        return;
    }
    QAbstractButton::mousePressEvent(e);
}

void IconCell::enterEvent(QEnterEvent* e) {
    if (onHover) onHover(true);
    update();
    QAbstractButton::enterEvent(e);
}

void IconCell::leaveEvent(QEvent* e) {
    if (onHover) onHover(false);
    update();
    QAbstractButton::leaveEvent(e);
}

ComposeStrip::ComposeStrip(ComposeStripModel model, std::function<void()> onTap, std::function<void()> onClose,
                           QWidget* parent)
    : QWidget(parent), model_(std::move(model)), onTap_(std::move(onTap)) {
    setObjectName(model_.keyName);
    close_ = new IconCell(u"close"_s, {52, 46}, this);
    close_->setObjectName(model_.keyName + u"-close"_s);
    close_->setToolTip(l10n::choose(this, u"Close"_s, u"Закрыть"_s));
    // onClose is moved into the lambda and runs only if it was set.
    connect(close_, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose) onClose();
    });
    setFixedHeight(pxi(48));
    setMouseTracking(true);
}

QSize ComposeStrip::sizeHint() const {
    return {pxi(300), pxi(48)};
}

QRect ComposeStrip::wordsRect() const {
    // Leaves 52 px at each side, for the icon on the left and the 52-wide close cell on the right.
    return QRect(pxi(52), 0, width() - pxi(104), height());
}

void ComposeStrip::paintEvent(QPaintEvent*) {
    // The close cell is placed at paint time, so it follows the strip's width.
    close_->move(width() - close_->width(), 0);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = RavlenThemeContext::colors(this);
    QRectF icon(0, 0, px(24), px(24));
    icon.moveCenter(QPointF(px(26), px(23)));
    if (model_.mirrored) {
        // save and restore keep the flip to the icon alone.
        p.save();
        p.translate(icon.center().x() * 2, 0);
        p.scale(-1, 1);
    }
    glyph_icons::paintMaterialIcon(p, model_.icon, icon, colors.accent);
    if (model_.mirrored) p.restore();
    const QRect words = wordsRect();
    QFont font = text_layout::fontOf(TextStyle().withSize(14));
    QFont titleFont = font;
    titleFont.setWeight(QFont::Medium);
    TextBlock title({model_.title, titleFont, double(words.width()), 1, true, Qt::AlignLeft, px(18)});
    // simplified collapses line breaks so the text stays on one line.
    TextBlock text({model_.text.simplified(), font, double(words.width()), 1, true, Qt::AlignLeft, px(18)});
    title.draw(p, QPointF(words.left(), px(6)), colors.composeStripTitle);
    text.draw(p, QPointF(words.left(), px(24)), colors.secondaryText);
}

void ComposeStrip::mousePressEvent(QMouseEvent* e) {
    // Only presses over the words run onTap; presses elsewhere go to QWidget.
    if (onTap_ && wordsRect().contains(e->position().toPoint())) {
        onTap_();
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

RecordingIndicator::RecordingIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(u"recording-indicator"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RecordingIndicator::setSeconds(int seconds) {
    // Repaints only when the second changes.
    if (seconds == seconds_) return;
    seconds_ = seconds;
    update();
}

QString RecordingIndicator::elapsedText() const {
    return composer_views::formatDuration(seconds_);
}

QString RecordingIndicator::hintText() const {
    return l10n::choose(this, u"Release outside this field to cancel"_s, u"Для отмены отпустите курсор вне поля"_s);
}

void RecordingIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = RavlenThemeContext::colors(this);
    p.fillRect(rect(), colors.composerFill);
    const double mid = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(colors.recordingDot);
    p.drawEllipse(QPointF(px(12) + px(5), mid), px(5), px(5));
    QFont font = text_layout::fontOf(RavlenThemeContext::textStyles(this).recordTimer.withSize(13));
    TextBlock time({elapsedText(), font});
    // The 12 px margin, the 10 px dot and an 8 px gap give x = 30.
    const double timeX = px(12 + 10 + 8);
    time.draw(p, QPointF(timeX, mid - time.size().height() / 2), colors.text);
    const double restX = timeX + time.size().width() + px(8);
    const double restW = width() - restX - px(12);
    // The hint is skipped when no width is left for it.
    if (restW <= 0) return;
    TextBlock hint({hintText(), text_layout::fontOf(TextStyle().withSize(13)), restW});
    // The hint is centred in the remaining space, or left-aligned when it is wider than that
    // space.
    const double hintX = restX + std::max(0.0, (restW - hint.size().width()) / 2);
    hint.draw(p, QPointF(hintX, mid - hint.size().height() / 2), colors.secondaryText);
}

InputNote::InputNote(QWidget* parent) : QWidget(parent) {
    setObjectName(u"input-note"_s);
    hide_.setSingleShot(true);
    // Every say restarts this 4000 ms timer.
    hide_.setInterval(4000);
    connect(&hide_, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void InputNote::say(const QString& text, std::optional<std::pair<QString, std::function<void()>>> action) {
    text_ = text;
    action_ = std::move(action);
    const QFont font = text_layout::fontOf(RavlenThemeContext::textStyles(this).toast);
    const double w =
        text_layout::lineWidth(text_, font) + (action_ ? text_layout::lineWidth(action_->first, font) + px(16) : 0);
    // The width is the text, plus the action and 16 px, plus 32 px padding, capped at the parent's
    // width less 16. Without a parent the cap equals the width itself.
    resize(int(std::min<double>(w + px(32), parentWidget() ? parentWidget()->width() - px(16) : w + px(32))), pxi(40));
    show();
    raise();
    update();
    hide_.start();
}

void InputNote::runAction() {
    if (!action_) return;
    // The callback is copied before it runs, so it outlives a call to say that replaces action_.
    auto act = action_->second;
    hide();
    if (act) act();
}

void InputNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = RavlenThemeContext::colors(this);
    const auto& styles = RavlenThemeContext::textStyles(this);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.toastFill);
    p.drawRoundedRect(QRectF(rect()), px(10), px(10));
    const QFont font = text_layout::fontOf(styles.toast);
    double actionW = 0;
    if (action_) {
        const QFont actionFont = text_layout::fontOf(styles.toastAction);
        TextBlock action({action_->first, actionFont});
        // The action takes its width plus 16 px at the right edge, and the text gets what remains
        // less 32 px.
        actionW = action.size().width() + px(16);
        action.draw(p, QPointF(width() - actionW, (height() - action.size().height()) / 2), colors.toastAction);
    }
    TextBlock line({text_, font, width() - px(32) - actionW});
    line.draw(p, QPointF(px(16), (height() - line.size().height()) / 2), colors.toastText);
}

void InputNote::mousePressEvent(QMouseEvent* e) {
    // Any press runs the action; without one the press is swallowed and the note waits for its
    // timer.
    if (action_) runAction();
    e->accept();
}
