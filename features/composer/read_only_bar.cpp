/*
 * Draws one rounded pill that fills the bar's width and runs an action when a press and its
 * release both land inside the pill. The label and the action come from Options: the host's label
 * and onTap when given, otherwise a mute or unmute text and onMuteChanged. Mouse events only set
 * pressed_, which paint turns into a splash over the pill.
 */
#include "features/composer/read_only_bar.h"

#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/interface_scale.h"
#include "widgets/text_layout.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;
using ui_scale::px;
using ui_scale::pxi;

// The height is the 44-high pill that pill() places at the top, plus 9 scaled pixels left below
// it.
ReadOnlyBar::ReadOnlyBar(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(u"read-only-bar"_s);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(pxi(44 + 9));
}

QString ReadOnlyBar::label() const {
    if (options_.label) return *options_.label;
    return options_.muted ? l10n::choose(this, u"Unmute"_s, u"Включить звук"_s)
                          : l10n::choose(this, u"Mute"_s, u"Выключить звук"_s);
}

// onTap wins over onMuteChanged, and with neither set a tap does nothing; onMuteChanged gets the
// opposite of the stored flag (muted true gives false), and options_.muted itself is not changed
// here.
void ReadOnlyBar::tap() {
    if (options_.onTap) options_.onTap();
    else if (options_.onMuteChanged) options_.onMuteChanged(!options_.muted);
}

QSize ReadOnlyBar::sizeHint() const {
    return {pxi(320), pxi(44 + 9)};
}

// Inset 7 on each side, so a 320-wide bar gives a pill from 7 to 313.
QRectF ReadOnlyBar::pill() const {
    return QRectF(px(7), 0, width() - px(14), px(44));
}

void ReadOnlyBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = RavlenThemeContext::colors(this);
    const QRectF box = pill();
    p.setPen(Qt::NoPen);
    QColor fill = colors.panelFill;
    fill.setAlphaF(0.96f);
    p.setBrush(fill);
    p.drawRoundedRect(box, px(22), px(22));
    p.setPen(QPen(colors.glassEdgeBottom, 1));
    p.setBrush(Qt::NoBrush);
    // Inset by half a pixel so the 1-pixel antialiased stroke lies on pixel centres instead of
    // blurring over two.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), px(22), px(22));
    if (pressed_) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.splash);
        p.drawRoundedRect(box, px(22), px(22));
    }
    TextBlock text({label(), text_layout::fontOf(RavlenThemeContext::textStyles(this).buttonLabel),
                    box.width() - px(32), 1, true, Qt::AlignHCenter});
    text.draw(p, QPointF(box.center().x() - text.size().width() / 2, box.center().y() - text.size().height() / 2),
              colors.accent);
}

void ReadOnlyBar::mousePressEvent(QMouseEvent* e) {
    // A press outside the pill leaves pressed_ false, so its release cannot tap; accepting it
    // keeps the release coming to this widget.
    pressed_ = pill().contains(e->position());
    update();
    e->accept();
}

void ReadOnlyBar::mouseReleaseEvent(QMouseEvent* e) {
    // The pressed look is cleared on every release; a tap needs the press to have started inside
    // and the release to end inside.
    const bool was = std::exchange(pressed_, false);
    update();
    if (was && pill().contains(e->position())) tap();
    e->accept();
}
