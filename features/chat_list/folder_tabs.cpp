/*
 * Draws a row of folder tabs inside a rounded panel and handles selecting, scrolling, opening a
 * menu for, and reordering them. Tab widths, the pill and the scroll offset are kept in unscaled
 * units and turned into widget pixels with px when painting, while contentX maps pointer positions
 * back to those units. The pill that marks the chosen tab either animates to its new place or,
 * during an outside slide, follows the given progress directly. Press, move and release share
 * pressX_, pressTab_, dragging_, heldFired_ and moving_: a press starts the hold timer, held
 * either begins a move or opens the menu, and release ends a move with onReorder or, for a plain
 * left click, calls onSelect.
 */
#include "features/chat_list/folder_tabs.h"

#include "features/chat_list/tab_slide.h"
#include "theme/theme_scope.h"
#include "widgets/badges.h"
#include "widgets/interface_scale.h"
#include "widgets/long_press.h"
#include "widgets/text_layout.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

using ui_scale::px;

namespace {

// These lengths share the unscaled units of widths_ and scroll_; wobbleRadians is the peak turn,
// converted to degrees in paintEvent because QPainter::rotate takes degrees.
constexpr double margin = 4.835;
constexpr double tabHeight = 36.67;
constexpr double sideMargin = 10.665;
constexpr double topMargin = 6.665;
constexpr double wobbleRadians = 0.024434609527920613;
// The tab with this id never starts a hold while editing, is kept first in the shown order and is
// left out of the ids sent to onReorder.
const QString allId = QStringLiteral("all");

QEasingCurve quintic() {
    QEasingCurve curve;
    curve.setCustomType([](qreal t) { return tab_slide::quinticOut(t); });
    return curve;
}

}  // namespace

// Each value change of the pill and scroll motions is copied into pill_ or scroll_ before
// repainting, so an animation can be stopped and restarted from wherever it stands. The wobble
// runs from 0 to 1 and loops forever (-1) while editing.
FolderTabs::FolderTabs(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("filter-tabs"));
    setAttribute(Qt::WA_TranslucentBackground);
    for (auto* motion : {&pillMotion_, &scrollMotion_}) {
        motion->setDuration(320);
        motion->setEasingCurve(quintic());
    }
    connect(&pillMotion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        pill_ = v.toRectF();
        update();
    });
    connect(&scrollMotion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        scroll_ = v.toDouble();
        update();
    });
    hold_.setSingleShot(true);
    hold_.setInterval(long_press::kHoldMs);
    connect(&hold_, &QTimer::timeout, this, [this] { held(); });
    wobble_.setDuration(840);
    wobble_.setStartValue(0.0);
    wobble_.setEndValue(1.0);
    wobble_.setLoopCount(-1);
    connect(&wobble_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// Any pending hold, move, press or drag is dropped on a mode switch, so no gesture carries from
// one mode into the other.
void FolderTabs::setEditing(bool on) {
    if (on == editing_) return;
    editing_ = on;
    hold_.stop();
    moving_.reset();
    pressX_.reset();
    dragging_ = false;
    if (on) wobble_.start();
    else wobble_.stop();
    update();
}

// Example: factor 2, panel left 21.33 px, pointer at 121.33 px and scroll_ 10 gives 100 / 2 -
// 4.835 + 10 = 55.165.
double FolderTabs::contentX(double widgetX) const {
    return (widgetX - panelRect().left()) / ui_scale::factor() - margin + scroll_;
}

// Spans are half-open, so a point on a boundary belongs to the tab on its right; before 0, past
// the last tab or with no widths it returns -1.
int FolderTabs::tabAt(double x) const {
    double s = 0;
    for (int i = 0; i < widths_.size(); ++i) {
        if (x >= s && x < s + widths_[i]) return i;
        s += widths_[i];
    }
    return -1;
}

// Example: widths 40, 60, 50 with tab 2 moving and its left edge at 30, so its middle is 55: tab
// 0's middle 20 lies left of it and tab 1's middle 70 does not, so the order is 0, 2, 1.
QList<int> FolderTabs::shownOrder() const {
    QList<int> order;
    for (int i = 0; i < widths_.size(); ++i) order << i;
    if (!moving_ || *moving_ >= widths_.size()) return order;
    const int m = *moving_;
    order.removeAt(m);
    // The moving tab goes before the first tab whose middle lies right of its own middle.
    const double middle = moveX_ - grabOffset_ + widths_[m] / 2;
    int at = 0;
    double s = 0;
    for (int k = 0; k < order.size(); ++k) {
        if (s + widths_[order[k]] / 2 < middle) at = k + 1;
        s += widths_[order[k]];
    }
    if (!order.isEmpty() && tabs_[order.first()].id == allId) at = std::max(at, 1);  // "all" stays first
    order.insert(at, m);
    return order;
}

// The bounds check guards against tabs having been replaced between the press and the timeout.
// While editing, grabOffset_ keeps the point where the tab was grabbed so it does not jump under
// the pointer.
void FolderTabs::held() {
    if (pressTab_ < 0 || pressTab_ >= widths_.size() || !pressX_) return;
    heldFired_ = true;
    if (editing_) {
        moving_ = pressTab_;
        moveX_ = contentX(*pressX_);
        grabOffset_ = moveX_ - startOf(pressTab_);
        update();
        return;
    }
    if (!onMenu) return;
    const QRectF panel = panelRect();
    // The tab's left edge in widget pixels, before the panel's rounding clip; the rect is made
    // global for the menu.
    const QPointF topLeft(panel.left() + px(margin) + px(startOf(pressTab_) - scroll_), panel.top());
    onMenu(tabs_[pressTab_].id,
           QRect(mapToGlobal(topLeft.toPoint()), QSize(int(px(widths_[pressTab_])), int(px(tabHeight)))));
}

QSize FolderTabs::sizeHint() const {
    return {360, int(std::ceil(px(stripHeight)))};
}

// With no theme scope widths_ stays empty, and every other method then treats the strip as having
// no tabs. Example: a label 40 wide gets 64; with a badge of height 18 and digits 7 wide it gains
// max(18, 17) + 5 = 23, giving 87.
void FolderTabs::measure() {
    widths_.clear();
    if (!ThemeScope::nearest(this)) return;
    const auto& t = RavlenThemeContext::textStyles(this);
    const QFont label = text_layout::fontOf(t.filterTab);
    const QFont badge = text_layout::fontOf(t.filterBadge);
    const double badgeH = unread_badge::metricsOf(BadgeSize::filter).height;
    for (const auto& tab : tabs_) {
        double w = text_layout::lineWidth(tab.title, label) / ui_scale::factor() + 24;
        if (tab.unread >= 1)
            w +=
                std::max(badgeH, text_layout::lineWidth(QString::number(tab.unread), badge) / ui_scale::factor() + 10) +
                5;
        widths_ << w;
    }
}

// Also returns 0 with no tabs, so callers index widths_ only after checking it is not empty.
int FolderTabs::chosenIndex() const {
    for (int i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].id == chosen_) return i;
    return 0;  // an unknown id counts as the first tab
}

double FolderTabs::startOf(int i) const {
    double s = 0;
    for (int k = 0; k < i && k < widths_.size(); ++k) s += widths_[k];
    return s;
}

QRectF FolderTabs::panelRect() const {
    return QRectF(px(sideMargin), px(topMargin), width() - 2 * px(sideMargin), px(tabHeight));
}

// Zero whenever all tabs and both margins fit in the panel, which turns off dragging, wheel
// scrolling and reveal.
double FolderTabs::maxScroll() const {
    double content = 2 * margin;
    for (double w : widths_) content += w;
    return std::max(0.0, content - panelRect().width() / ui_scale::factor());
}

// The pill reaches half a unit past each side of its tab. Example: chosen tab at 0 wide 60, target
// at 60 wide 80, progress 0.5: left 29.5 and width 71.
QRectF FolderTabs::targetPill() const {
    if (widths_.isEmpty()) return {};
    const int c = chosenIndex();
    double left = startOf(c) - 0.5, w = widths_[c] + 1;
    if (slideTarget_) {
        for (int t = 0; t < tabs_.size(); ++t)
            if (tabs_[t].id == *slideTarget_) {
                const double p = std::clamp(slideProgress_, 0.0, 1.0);
                left = startOf(c) + (startOf(t) - startOf(c)) * p - 0.5;
                w = widths_[c] + (widths_[t] - widths_[c]) * p + 1;
            }
    }
    return QRectF(left, 4.335, w, 28);
}

QRectF FolderTabs::pillRect() const {
    return pill_;
}

// The pill jumps on the first call (pill_ still null) or while a slide drives it, and otherwise
// animates from where it stands; scrolling to the chosen tab happens only when the chosen id
// changes.
void FolderTabs::setTabs(QList<FolderTab> tabs, const QString& chosenId) {
    const bool chosenChanged = chosenId != chosen_;
    tabs_ = std::move(tabs);
    chosen_ = chosenId;
    measure();
    const QRectF target = targetPill();
    if (pill_.isNull() || slideTarget_) {
        pillMotion_.stop();
        pill_ = target;
    } else if (target != pill_) {
        pillMotion_.stop();
        pillMotion_.setStartValue(pill_);
        pillMotion_.setEndValue(target);
        pillMotion_.start();
    }
    if (chosenChanged) reveal(chosenIndex());
    update();
}

// The pill is set straight from the progress with no animation, and scrolling happens once for
// each new target rather than on every progress step.
void FolderTabs::setSlide(std::optional<QString> target, double progress) {
    const bool newTarget = target && target != slideTarget_;
    slideTarget_ = std::move(target);
    slideProgress_ = progress;
    pillMotion_.stop();
    pill_ = targetPill();
    if (newTarget)
        for (int i = 0; i < tabs_.size(); ++i)
            if (tabs_[i].id == *slideTarget_) reveal(i);
    update();
}

// Scrolls just enough to show the whole tab, with 9.67 spare on its right. Example: panel 200
// wide, scroll_ 0, tab at 180 wide 50: 239.67 > 200, so the target is 39.67, then clamped.
void FolderTabs::reveal(int i) {
    if (widths_.isEmpty() || maxScroll() <= 0) return;
    i = std::min<int>(i, int(widths_.size()) - 1);
    const double s = startOf(i), w = widths_[i], v = panelRect().width() / ui_scale::factor();
    double target = scroll_;
    if (s < scroll_) target = s;
    else if (s + w + 9.67 > scroll_ + v) target = s + w + 9.67 - v;
    else return;
    target = std::clamp(target, 0.0, maxScroll());
    scrollMotion_.stop();
    scrollMotion_.setStartValue(scroll_);
    scrollMotion_.setEndValue(target);
    scrollMotion_.start();
}

void FolderTabs::paintEvent(QPaintEvent*) {
    const auto& c = RavlenThemeContext::colors(this);
    const auto& t = RavlenThemeContext::textStyles(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = panelRect();
    const double r = px(18.33);
    // The glass panel: the panel colour nearly opaque, with its edge.
    QColor fill = c.filterBarFill;
    fill.setAlphaF(0.96);
    p.setPen(QPen(c.glassEdgeBottom, 1));
    p.setBrush(fill);
    p.drawRoundedRect(panel, r, r);
    QPainterPath clip;
    clip.addRoundedRect(panel, r, r);
    p.setClipPath(clip);
    // After this translation, x equals a tab's start in unscaled units, passed through px.
    p.translate(panel.left() + px(margin) - px(scroll_), panel.top());

    const int chosen = chosenIndex();
    if (!editing_) {
        // Editing has no sliding pill: the chosen tab draws its own below.
        p.setPen(Qt::NoPen);
        p.setBrush(c.filterTabSelectedFill);
        const QRectF pill(px(pill_.left()), px(pill_.top()), px(pill_.width()), px(pill_.height()));
        p.drawRoundedRect(pill, px(14), px(14));
    }

    const QFont label = text_layout::fontOf(t.filterTab);
    const QFont badgeFont = text_layout::fontOf(t.filterBadge);
    const auto metrics = unread_badge::metricsOf(BadgeSize::filter);
    int target = -1;
    if (slideTarget_ && !editing_)
        for (int i = 0; i < tabs_.size(); ++i)
            if (tabs_[i].id == *slideTarget_) target = i;
    const double progress = std::clamp(slideProgress_, 0.0, 1.0);
    const auto paintTab = [&](int i, double left) {
        const auto& tab = tabs_[i];
        double share = i == chosen ? 1 : 0;
        // Text colour blends between the two tab colours; at progress 0.3 the chosen tab gets 0.7
        // of the selected colour and the target 0.3.
        if (target >= 0) share = i == target ? progress : i == chosen ? 1 - progress : 0;
        const QColor colour = theme::lerpColor(c.filterTabText, c.filterTabSelectedText, share);
        const QRectF box(px(left), 0, px(widths_[i]), px(tabHeight));
        if (editing_ && i == chosen) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.filterTabSelectedFill);
            p.drawRoundedRect(QRectF(box.left() - px(0.5), px(4.335), box.width() + px(1), px(28)), px(14), px(14));
        }
        // Widths here are measured again in the scaled font, and title plus badge are centred in
        // the tab's box.
        const double titleW = text_layout::lineWidth(tab.title, label);
        double badgeW = 0;
        if (tab.unread >= 1)
            badgeW =
                std::max(px(metrics.height), text_layout::lineWidth(QString::number(tab.unread), badgeFont) + px(10));
        const double contentW = titleW + (badgeW > 0 ? px(5) + badgeW : 0);
        double x = box.center().x() - contentW / 2;
        p.setFont(label);
        p.setPen(colour);
        p.drawText(QRectF(x, box.top(), titleW + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, tab.title);
        if (badgeW > 0) {
            x += titleW + px(5);
            const QRectF b(x, box.center().y() - px(metrics.height) / 2, badgeW, px(metrics.height));
            p.setPen(Qt::NoPen);
            p.setBrush(tab.unreadMuted ? c.mutedBadgeFill : c.accent);
            p.drawRoundedRect(b, px(metrics.radius), px(metrics.radius));
            p.setFont(badgeFont);
            p.setPen(Qt::white);
            p.drawText(b, Qt::AlignCenter, QString::number(tab.unread));
        }
    };
    if (!editing_) {
        for (int i = 0; i < tabs_.size() && i < widths_.size(); ++i) paintTab(i, startOf(i));
        return;
    }
    // Each tab turns about its middle, neighbours the other way; the moving one follows the pointer.
    const double turn = std::sin(2 * std::numbers::pi * wobble()) * wobbleRadians * 180 / std::numbers::pi;
    const QList<int> order = shownOrder();
    double left = 0;
    for (int k = 0; k < order.size(); ++k) {
        const int i = order[k];
        // The moving tab's slot still advances left, leaving a gap where it would drop; the tab
        // itself is painted last, at the pointer.
        if (moving_ != i) {
            const QPointF middle(px(left + widths_[i] / 2), px(tabHeight / 2));
            p.save();
            p.translate(middle);
            p.rotate(k % 2 ? -turn : turn);
            p.translate(-middle);
            paintTab(i, left);
            p.restore();
        }
        left += widths_[i];
    }
    if (moving_) {
        p.save();
        p.setOpacity(0.8);
        paintTab(*moving_, moveX_ - grabOffset_);
        p.restore();
    }
}

// A right click runs held at once and then clears pressX_, so later moves neither scroll nor
// cancel anything. The left branch needs the left button to be the only one down.
void FolderTabs::mousePressEvent(QMouseEvent* e) {
    const int at = tabAt(contentX(e->position().x()));
    if (e->button() == Qt::RightButton && !editing_ && onMenu && at >= 0) {
        // The desktop's secondary click stands for the held press.
        pressX_ = e->position().x();
        pressTab_ = at;
        held();
        pressX_.reset();
        return;
    }
    if (e->buttons() == Qt::LeftButton) {
        pressX_ = e->position().x();
        pressScroll_ = scroll_;
        dragging_ = false;
        pressTab_ = at;
        heldFired_ = false;
        if (at >= 0 && (editing_ ? tabs_[at].id != allId : bool(onMenu))) hold_.start();
    }
}

void FolderTabs::mouseMoveEvent(QMouseEvent* e) {
    if (moving_) {
        moveX_ = contentX(e->position().x());
        update();
        return;
    }
    if (!pressX_) return;
    // Moving farther than the platform's drag distance cancels a pending hold.
    if (std::abs(e->position().x() - *pressX_) > QApplication::styleHints()->startDragDistance()) hold_.stop();
    if (editing_ || maxScroll() <= 0) return;
    const double d = (e->position().x() - *pressX_) / ui_scale::factor();
    // Scrolling starts only past 18 units, then follows the pointer from where the press began.
    if (!dragging_ && std::abs(d) <= 18) return;
    dragging_ = true;
    scrollMotion_.stop();
    scroll_ = std::clamp(pressScroll_ - d, 0.0, maxScroll());
    update();
}

// A finished move reports every id except the all tab, in the shown order; a selection needs a
// left release with no drag, no fired hold and no editing.
void FolderTabs::mouseReleaseEvent(QMouseEvent* e) {
    hold_.stop();
    const bool dragged = dragging_, wasHeld = heldFired_;
    pressX_.reset();
    dragging_ = false;
    heldFired_ = false;
    if (moving_) {
        const QList<int> order = shownOrder();
        moving_.reset();
        QStringList ids;
        for (int i : order)
            if (tabs_[i].id != allId) ids << tabs_[i].id;
        update();
        if (onReorder) onReorder(ids);
        return;
    }
    if (dragged || wasHeld || editing_ || e->button() != Qt::LeftButton) return;
    const int at = tabAt(contentX(e->position().x()));
    if (at >= 0 && onSelect) onSelect(tabs_[at].id);
}

// Only a purely vertical wheel scrolls, 40 units per 120-step notch; other wheels are ignored so
// they can reach the parent.
void FolderTabs::wheelEvent(QWheelEvent* e) {
    const QPoint delta = e->angleDelta();
    if (delta.x() != 0 || delta.y() == 0 || maxScroll() <= 0) {
        e->ignore();
        return;
    }
    scrollMotion_.stop();
    scroll_ = std::clamp(scroll_ - delta.y() / 120.0 * 40, 0.0, maxScroll());
    update();
    e->accept();
}

// A wider widget can lower maxScroll below the current offset.
void FolderTabs::resizeEvent(QResizeEvent*) {
    scroll_ = std::clamp(scroll_, 0.0, maxScroll());
}

// Widths depend on the fonts, so they are measured again and the pill jumps to its new place
// without animating.
void FolderTabs::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange) {
        measure();
        pill_ = targetPill();
        update();
    }
    QWidget::changeEvent(e);
}
