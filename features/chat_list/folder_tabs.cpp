#include "features/chat_list/folder_tabs.h"

#include "features/chat_list/tab_slide.h"
#include "theme/theme_scope.h"
#include "widgets/badges.h"
#include "widgets/interface_scale.h"
#include "widgets/text_layout.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using ui_scale::px;

namespace {

constexpr double margin = 4.835;
constexpr double tabHeight = 36.67;
constexpr double sideMargin = 10.665;
constexpr double topMargin = 6.665;

QEasingCurve quintic() {
    QEasingCurve curve;
    curve.setCustomType([](qreal t) { return tab_slide::quinticOut(t); });
    return curve;
}

}  // namespace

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
}

QSize FolderTabs::sizeHint() const {
    return {360, int(std::ceil(px(stripHeight)))};
}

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

double FolderTabs::maxScroll() const {
    double content = 2 * margin;
    for (double w : widths_) content += w;
    return std::max(0.0, content - panelRect().width() / ui_scale::factor());
}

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
    p.translate(panel.left() + px(margin) - px(scroll_), panel.top());

    p.setPen(Qt::NoPen);
    p.setBrush(c.filterTabSelectedFill);
    const QRectF pill(px(pill_.left()), px(pill_.top()), px(pill_.width()), px(pill_.height()));
    p.drawRoundedRect(pill, px(14), px(14));

    const QFont label = text_layout::fontOf(t.filterTab);
    const QFont badgeFont = text_layout::fontOf(t.filterBadge);
    const auto metrics = unread_badge::metricsOf(BadgeSize::filter);
    const int chosen = chosenIndex();
    int target = -1;
    if (slideTarget_)
        for (int i = 0; i < tabs_.size(); ++i)
            if (tabs_[i].id == *slideTarget_) target = i;
    const double progress = std::clamp(slideProgress_, 0.0, 1.0);
    for (int i = 0; i < tabs_.size() && i < widths_.size(); ++i) {
        const auto& tab = tabs_[i];
        double share = i == chosen ? 1 : 0;
        if (target >= 0) share = i == target ? progress : i == chosen ? 1 - progress : 0;
        const QColor colour = theme::lerpColor(c.filterTabText, c.filterTabSelectedText, share);
        const QRectF box(px(startOf(i)), 0, px(widths_[i]), px(tabHeight));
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
    }
}

void FolderTabs::mousePressEvent(QMouseEvent* e) {
    if (e->buttons() == Qt::LeftButton) {
        pressX_ = e->position().x();
        pressScroll_ = scroll_;
        dragging_ = false;
    }
}

void FolderTabs::mouseMoveEvent(QMouseEvent* e) {
    if (!pressX_ || maxScroll() <= 0) return;
    const double d = (e->position().x() - *pressX_) / ui_scale::factor();
    if (!dragging_ && std::abs(d) <= 18) return;
    dragging_ = true;
    scrollMotion_.stop();
    scroll_ = std::clamp(pressScroll_ - d, 0.0, maxScroll());
    update();
}

void FolderTabs::mouseReleaseEvent(QMouseEvent* e) {
    const bool dragged = dragging_;
    pressX_.reset();
    dragging_ = false;
    if (dragged || e->button() != Qt::LeftButton) return;
    const double x = (e->position().x() - panelRect().left()) / ui_scale::factor() - margin + scroll_;
    double s = 0;
    for (int i = 0; i < widths_.size(); ++i) {
        if (x >= s && x < s + widths_[i]) {
            if (onSelect) onSelect(tabs_[i].id);
            return;
        }
        s += widths_[i];
    }
}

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

void FolderTabs::resizeEvent(QResizeEvent*) {
    scroll_ = std::clamp(scroll_, 0.0, maxScroll());
}

void FolderTabs::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange) {
        measure();
        pill_ = targetPill();
        update();
    }
    QWidget::changeEvent(e);
}
