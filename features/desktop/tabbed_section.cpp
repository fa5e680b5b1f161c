/*
 * Builds the third-column chooser. The compose-target provider holds where choices go.
 * TabbedSection rebuilds its TabbedSelector whenever that target changes to an unequal one, and
 * shows an empty panel-coloured box when there is none. The selector reads the remembered tab once
 * and writes each clicked tab back to the composer memory. It animates a change on one 16 ms
 * ticker: the new page slides in from the click's side with an ease-out cubic over 200 ms, while
 * the underline glides over 150 ms.
 */
#include "features/desktop/tabbed_section.h"

#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/curves.h"
#include "widgets/text_layout.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tabbed_section {

const prov::NotifierProvider<ComposeTargetController> composeTargetProvider{
    "composeTargetProvider", [](prov::Ref) { return std::make_shared<ComposeTargetController>(); }};

}  // namespace tabbed_section

namespace tabbed_selector {

QList<ComposerTab> available(bool gifsAvailable) {
    QList<ComposerTab> tabs{ComposerTab::emoji, ComposerTab::stickers};
    if (gifsAvailable) tabs.append(ComposerTab::gif);
    return tabs;
}

ComposerTab current(ComposerTab remembered, const QList<ComposerTab>& available) {
    // A remembered GIF tab shows as emoji while GIFs are unavailable.
    return available.contains(remembered) ? remembered : ComposerTab::emoji;
}

std::optional<int> slideFrom(ComposerTab tab, ComposerTab clicked, const QList<ComposerTab>& available) {
    if (clicked == tab) return std::nullopt;
    // A tab missing from the list has index -1, so it counts as left of every tab. Example with
    // emoji, stickers and GIF: going from GIF to emoji gives -1, and from emoji to stickers gives
    // +1.
    return available.indexOf(tab) < available.indexOf(clicked) ? 1 : -1;
}

QString tabText(ComposerTab tab, bool russian) {
    switch (tab) {
    case ComposerTab::emoji: return russian ? u"Эмодзи"_s : u"Emoji"_s;
    case ComposerTab::stickers: return russian ? u"Стикеры"_s : u"Stickers"_s;
    case ComposerTab::gif: return russian ? u"GIF"_s : u"GIFs"_s;
    }
    // Reached only for a value outside the three tabs.
    return {};
}

}  // namespace tabbed_selector

namespace {

constexpr double kBar = 43;
constexpr double kSlideMs = 200, kGlideMs = 150;

bool russianAt(const QWidget* view) {
    return l10n::of(view).isRussian();
}

}  // namespace

TabbedSelector::TabbedSelector(prov::Container& container, Options options, QWidget* parent)
    : QWidget(parent), container_(container), options_(std::move(options)) {
    setObjectName(u"tabbed-selector"_s);
    // The tabs stay fixed for the selector's whole life.
    tabs_ = tabbed_selector::available(options_.gifsAvailable);
    // Read once: a later change made elsewhere does not move this chooser.
    tab_ = container_.read(composer_memory::composerMemoryProvider).tab;
    time_.start();
    // About 60 frames a second, running only while a slide or glide is under way. choose sets both
    // starts together, so the ticker stops once 200 ms have passed.
    ticker_.setInterval(16);
    connect(&ticker_, &QTimer::timeout, this, [this] {
        const double now = double(time_.elapsed());
        placePages();
        update();
        if (now - slideStart_ > kSlideMs && now - glideStart_ > kGlideMs) ticker_.stop();
    });
    // The shown tab's page exists from the start; the others wait for their first click.
    pageOf(shownTab());
}

ComposerTab TabbedSelector::shownTab() const {
    return tabbed_selector::current(tab_, tabs_);
}

QWidget* TabbedSelector::pageOf(ComposerTab tab) {
    if (auto it = pages_.find(tab); it != pages_.end()) return it->second;
    // The emoji list and the sticker and GIF pages take their place here once they exist.
    auto* page = new QWidget(this);
    page->setObjectName(u"tabbed-page-"_s + composer_memory::tabName(tab));
    // Every page gets its opacity effect here, which the cast in placePages relies on.
    page->setGraphicsEffect(new QGraphicsOpacityEffect(page));
    pages_[tab] = page;
    // A page built during a slide is therefore placed and made visible at once.
    placePages();
    return page;
}

QRectF TabbedSelector::tabRect(ComposerTab tab) const {
    // Equal cells; the floor of 1 avoids dividing by zero when there are no tabs. Example: 345
    // wide with three tabs gives cells of 115, with stickers starting at 115.
    const double w = width() / double(std::max<qsizetype>(1, tabs_.size()));
    return QRectF(tabs_.indexOf(tab) * w, 0, w, kBar);
}

void TabbedSelector::choose(ComposerTab clicked) {
    // A remembered tab shown as another counts from the tab that is remembered.
    const auto side = tabbed_selector::slideFrom(tab_, clicked, tabs_);
    if (!side) return;
    // Taken before tab_ changes, so the glide starts where the underline stands, even part way
    // through an earlier glide.
    glideFrom_ = underline();
    direction_ = *side;
    tab_ = clicked;
    container_.notifier(composer_memory::composerMemoryProvider)->setTab(clicked);
    pageOf(clicked);
    slideStart_ = glideStart_ = double(time_.elapsed());
    ticker_.start();
    placePages();
    update();
}

QRectF TabbedSelector::underline() const {
    const auto style = RavlenThemeContext::textStyles(this).sectionHeader;
    const double label =
        text_layout::lineWidth(tabbed_selector::tabText(shownTab(), russianAt(this)), text_layout::fontOf(style));
    const QRectF cell = tabRect(shownTab());
    // The underline is as wide as the label and centred under it, 3 high at the foot of the bar,
    // from 40 to 43.
    const QRectF to(cell.left() + (cell.width() - label) / 2, 40, label, 3);
    const double t = glideStart_ < 0 ? 1 : std::clamp((time_.elapsed() - glideStart_) / kGlideMs, 0.0, 1.0);
    // A null glideFrom_, before any choice, or a finished glide gives the target. Mid-glide, left
    // and width ease from the old rect towards a target recomputed each frame.
    if (t >= 1 || glideFrom_.isNull()) return to;
    const double e = curves::easeOut(t);
    return QRectF(glideFrom_.left() + (to.left() - glideFrom_.left()) * e, 40,
                  glideFrom_.width() + (to.width() - glideFrom_.width()) * e, 3);
}

void TabbedSelector::placePages() {
    const double t = slideStart_ < 0 ? 1 : std::clamp((time_.elapsed() - slideStart_) / kSlideMs, 0.0, 1.0);
    // At t = 0.5 the page has covered 87.5% of its way.
    const double e = 1 - std::pow(1 - t, 3);  // ease-out cubic
    const QRect area(0, int(kBar), width(), std::max(0, height() - int(kBar)));
    for (const auto& [tab, page] : pages_) {
        const bool current = tab == shownTab();
        // Only the shown page is visible; the old one is hidden at once rather than sliding out.
        page->setVisible(current);
        if (!current) continue;
        // The page starts 20% of the area's width towards the side of direction_ (+1 is right) and
        // eases to 0, while its opacity goes from 0.4 to 1. Example: at 345 wide, t = 0 offsets it
        // by 69.
        page->setGeometry(area.translated(int(std::round(direction_ * 0.2 * (1 - e) * area.width())), 0));
        static_cast<QGraphicsOpacityEffect*>(page->graphicsEffect())->setOpacity(0.4 + 0.6 * e);
    }
}

void TabbedSelector::resizeEvent(QResizeEvent*) {
    placePages();
}

void TabbedSelector::paintEvent(QPaintEvent*) {
    const auto& colors = RavlenThemeContext::colors(this);
    const auto style = RavlenThemeContext::textStyles(this).sectionHeader;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath surface;
    surface.addRoundedRect(rect(), options_.radius, options_.radius);
    p.fillPath(surface, colors.panelFill);
    // Clipped only when the corners are rounded, so a square section paints to its edges.
    if (options_.radius > 0) p.setClipPath(surface);
    p.fillRect(QRectF(0, kBar - 1, width(), 1), colors.divider);
    const QFont font = text_layout::fontOf(style);
    const bool russian = russianAt(this);
    for (const ComposerTab tab : tabs_) {
        const QRectF cell = tabRect(tab);
        TextBlock label({.text = tabbed_selector::tabText(tab, russian),
                         .font = font,
                         .width = cell.width() - 8,
                         .maxLines = 1,
                         .elide = true});
        // Labels are elided to the cell width less 8 and centred; the shown tab's label is drawn
        // in the accent colour.
        label.draw(p, QPointF(cell.left() + (cell.width() - label.size().width()) / 2, 12),
                   tab == shownTab() ? colors.accent : colors.secondaryText);
    }
    const QRectF bar = underline();
    QPainterPath line;
    line.addRoundedRect(bar.adjusted(0, 0, 0, 2), 2, 2);  // only the upper corners show rounded
    p.setClipRect(QRectF(0, 0, width(), bar.bottom()));
    p.fillPath(line, colors.accent);
}

void TabbedSelector::mouseReleaseEvent(QMouseEvent* e) {
    // Only a left-button release inside the bar counts.
    if (e->button() != Qt::LeftButton || e->position().y() >= kBar) return;
    for (const ComposerTab tab : tabs_)
        if (tabRect(tab).contains(e->position())) return choose(tab);
}

TabbedSection::TabbedSection(prov::Container& container, QWidget* parent) : QWidget(parent), container_(container) {
    listening_ = container_.listen(tabbed_section::composeTargetProvider,
                                   [this](const std::optional<tabbed_section::ComposeTarget>&) { follow(); });
    follow();
}

void TabbedSection::follow() {
    const auto target = container_.read(tabbed_section::composeTargetProvider);
    // Equality looks only at chat, account and receiver. A new target for the same input keeps the
    // existing chooser with its earlier callbacks; any other change rebuilds it, which rereads the
    // remembered tab.
    if (target == shown_ && (selector_ != nullptr) == target.has_value()) return;
    shown_ = target;
    delete selector_;
    selector_ = nullptr;
    if (target) {
        // Only the emoji and sticker callbacks are passed on; the options keep square corners and
        // no GIF tab.
        TabbedSelector::Options o;
        o.insertEmoji = target->insertEmoji;
        o.sendSticker = target->sendSticker;
        selector_ = new TabbedSelector(container_, std::move(o), this);
        selector_->setObjectName(u"tabbed-section"_s);
        selector_->setGeometry(rect());
        selector_->show();
    }
    update();
}

void TabbedSection::resizeEvent(QResizeEvent*) {
    if (selector_) selector_->setGeometry(rect());
}

void TabbedSection::paintEvent(QPaintEvent*) {
    // The selector covers the whole section, so the fill only shows when there is none.
    if (selector_) return;
    QPainter(this).fillRect(rect(), RavlenThemeContext::colors(this).panelFill);
}
