/*
 * Builds the pieces of grouped settings pages: a fixed gap, a one-line header, a wrapping note, a
 * card of rows with optional hairline dividers, and a scaffold that lays out the app bar, actions,
 * busy line and body. Each piece reads fonts and colours from the nearest theme scope while
 * painting or measuring. The card tells settings rows whether they are first or last and places
 * dividers after resizes and paints. The scaffold positions all its children by hand in place,
 * which resizes and setBusy trigger.
 */
#include "widgets/sections.h"

#include "theme/theme_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/hairline.h"
#include "widgets/interface_scale.h"
#include "widgets/settings_rows.h"
#include "widgets/text_layout.h"

#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

SectionGap::SectionGap(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(ui_scale::pxi(12));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

SectionHeader::SectionHeader(QString title, QWidget* parent) : QWidget(parent), title_(std::move(title)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(ui_scale::pxi(40 + 7));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SectionHeader::sizeHint() const {
    return {ui_scale::pxi(320), ui_scale::pxi(47)};
}

void SectionHeader::paintEvent(QPaintEvent*) {
    const TextStyle s = RavlenThemeContext::textStyles(this).sectionHeader;
    TextBlock block(
        {title_, text_layout::fontOf(s), std::max(0.0, width() - ui_scale::px(36)), 1, true, Qt::AlignLeft, -1});
    QPainter p(this);
    block.draw(p, {ui_scale::px(18), height() - ui_scale::px(8) - block.size().height()},
               s.color.value_or(RavlenThemeContext::colors(this).sectionHeaderText));
}

SectionNote::SectionNote(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int SectionNote::heightForWidth(int width) const {
    // Without a theme scope there is no text style to measure, so the note reports 0 until it sits
    // under one.
    if (!ThemeScope::nearest(this)) return 0;
    const TextStyle s = RavlenThemeContext::textStyles(this).sectionNote;
    TextBlock block({text_, text_layout::fontOf(s), std::max(0.0, width - ui_scale::px(42)), 0, false, Qt::AlignLeft,
                     text_layout::lineHeightOf(s)});
    // Text height plus 10 above and 16 below, rounded up; e.g. 37.2 of text gives ceil(63.2) = 64.
    return int(std::ceil(block.size().height() + ui_scale::px(26)));
}

QSize SectionNote::sizeHint() const {
    // Measured at no less than 320 wide, so a note not yet laid out does not report a tall, narrow
    // height.
    return {ui_scale::pxi(320), heightForWidth(std::max(width(), ui_scale::pxi(320)))};
}

void SectionNote::resizeEvent(QResizeEvent*) {
    // Fixes the height to what the new width wraps to, so the layout follows width changes.
    setFixedHeight(heightForWidth(width()));
}

void SectionNote::paintEvent(QPaintEvent*) {
    const TextStyle s = RavlenThemeContext::textStyles(this).sectionNote;
    TextBlock block({text_, text_layout::fontOf(s), std::max(0.0, width() - ui_scale::px(42)), 0, false, Qt::AlignLeft,
                     text_layout::lineHeightOf(s)});
    QPainter p(this);
    block.draw(p, {ui_scale::px(21), ui_scale::px(10)},
               s.color.value_or(RavlenThemeContext::colors(this).secondaryText));
}

SectionCard::SectionCard(QList<QWidget*> rows, std::optional<double> dividerIndent, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)), dividerIndent_(dividerIndent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(u"section-card"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ui_scale::pxi(12), 0, ui_scale::pxi(12), 0);
    column->setSpacing(0);
    for (int i = 0; i < rows_.size(); ++i) {
        column->addWidget(rows_[i]);
        // Only settings row frames get the first and last flags; other widgets are added as they
        // are.
        if (auto* row = qobject_cast<SettingsRowFrame*>(rows_[i])) row->setCardCorners(i == 0, i == rows_.size() - 1);
        // The divider overlaps the row's bottom edge; it adds no height.
        if (dividerIndent_ && i + 1 < rows_.size()) {
            auto* line = new Hairline(QColor(), this);
            line->setAttribute(Qt::WA_TransparentForMouseEvents);
            dividers_.append(line);
        }
    }
}

QRectF SectionCard::card() const {
    return QRectF(rect()).adjusted(ui_scale::px(12), 0, -ui_scale::px(12), 0);
}

void SectionCard::placeDividers() {
    for (int i = 0; i < dividers_.size(); ++i) {
        // Divider i follows row i, so there is one divider fewer than rows and the last row never
        // gets one.
        const QRect row = rows_[i]->geometry();
        const int left = row.left() + int(ui_scale::px(*dividerIndent_));
        // One pixel high on the row's last line, from the indent to the row's right edge, and
        // raised so the row does not cover it.
        dividers_[i]->setGeometry(left, row.bottom(), row.right() + 1 - left, 1);
        dividers_[i]->raise();
    }
}

void SectionCard::resizeEvent(QResizeEvent*) {
    placeDividers();
}

void SectionCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(RavlenThemeContext::colors(this).background);
    const double r = ui_scale::px(16);
    p.drawRoundedRect(card(), r, r);
    // Placing the dividers again on paint picks up row geometry that changed without the card
    // itself resizing.
    placeDividers();
}

GroupedScaffold::GroupedScaffold(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setAutoFillBackground(false);
    if (!options_.isRoot) {
        auto* back = new QToolButton(this);
        back->setAutoRaise(true);
        back->setObjectName(u"back"_s);
        back->setStyleSheet(u"QToolButton { border: none; background: transparent; }"_s);
        if (options_.onBack) connect(back, &QToolButton::clicked, this, [this] { options_.onBack(); });
        back_ = back;
    }
    for (QWidget* action : options_.actions) action->setParent(this);
    if (options_.body) options_.body->setParent(this);
    auto* bar = new QProgressBar(this);
    // A 0..0 range turns the bar into an indefinite busy indicator.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setObjectName(u"busy-line"_s);
    progress_ = bar;
    progress_->setVisible(options_.busy);
}

int GroupedScaffold::appBarHeight() const {
    const ThemeScope* scope = ThemeScope::nearest(this);
    // Falls back to 56 without a theme; a busy page is 2 taller to hold the progress line, so 56
    // becomes 58.
    const double bar = scope ? scope->theme().appBar.height : 56;
    return ui_scale::pxi(bar + (options_.busy ? 2 : 0));
}

void GroupedScaffold::setBusy(bool busy) {
    // A change in busy changes the bar height, so the children are placed again and the title is
    // repainted.
    if (busy == options_.busy) return;
    options_.busy = busy;
    place();
    update();
}

void GroupedScaffold::place() {
    const int bar = appBarHeight();
    const int line = options_.busy ? ui_scale::pxi(2) : 0;
    if (back_) {
        // The 48-square back button is centred in the bar height above the busy line.
        back_->setGeometry(ui_scale::pxi(4), (bar - line - ui_scale::pxi(48)) / 2, ui_scale::pxi(48),
                           ui_scale::pxi(48));
        if (ThemeScope::nearest(this))
            static_cast<QToolButton*>(back_)->setIcon(
                glyph_icons::materialIcon(u"arrow_back"_s, 24, RavlenThemeContext::theme(this).appBar.icon));
    }
    int end = width() - ui_scale::pxi(8);
    // Actions are laid from the right end, 8 in from the edge, at their hint sizes, so list order
    // reads left to right.
    for (int i = int(options_.actions.size()) - 1; i >= 0; --i) {
        const QSize s = options_.actions[i]->sizeHint();
        end -= s.width();
        options_.actions[i]->setGeometry(end, (bar - line - s.height()) / 2, s.width(), s.height());
    }
    progress_->setVisible(options_.busy);
    progress_->setGeometry(0, bar - line, width(), line);
    // The body starts below the bar and the line and takes the rest of the height, never a
    // negative one.
    if (options_.body) options_.body->setGeometry(0, bar, width(), std::max(0, height() - bar));
}

void GroupedScaffold::resizeEvent(QResizeEvent*) {
    place();
}

void GroupedScaffold::paintEvent(QPaintEvent*) {
    const ThemeData& theme = RavlenThemeContext::theme(this);
    QPainter p(this);
    p.fillRect(rect(), theme.colors.groupedBackground);
    const TextStyle title = theme.appBar.title;
    // The title is centred in the bar height without the busy line.
    const int bar = appBarHeight() - (options_.busy ? ui_scale::pxi(2) : 0);
    // A root page starts its title at 22; others after the back button.
    const double left = options_.isRoot ? ui_scale::px(22) : ui_scale::px(4 + 48 + 16);
    TextBlock block({options_.title, text_layout::fontOf(title, 20), std::max(0.0, width() - left - ui_scale::px(16)),
                     1, true, Qt::AlignLeft, -1});
    block.draw(p, {left, (bar - block.size().height()) / 2}, title.color.value_or(theme.colors.headerText));
}
