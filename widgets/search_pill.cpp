/*
 * Builds the rounded search box around a line edit that is either given by the caller or made and
 * owned by the pill. setField reparents the field, cuts the connection to the previous one,
 * restyles it and lays it out. Each text change toggles the clear button, places the field again
 * and passes the text to onChanged. Styling needs a theme scope, so restyle runs again on show, on
 * palette change and on language change.
 */
#include "widgets/search_pill.h"

#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"
#include "widgets/text_layout.h"

#include <QEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

SearchPill::SearchPill(Options options, QLineEdit* field, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(ui_scale::pxi(40));
    clear_ = new QToolButton(this);
    clear_->setAutoRaise(true);
    clear_->setCursor(Qt::ArrowCursor);
    if (!options_.clearKey.isEmpty()) clear_->setObjectName(options_.clearKey);
    clear_->hide();
    connect(clear_, &QToolButton::clicked, this, [this] {
        if (field_) field_->clear();  // textChanged tells onChanged the empty text
    });
    setField(field);
}

void SearchPill::setField(QLineEdit* field) {
    // Setting the current field again does nothing and keeps its connection.
    if (field_ && field == field_.data()) return;
    // Only one field is listened to at a time, so the old connection is cut before the swap.
    QObject::disconnect(listening_);
    // A caller's field that is replaced is hidden, not deleted; the pill's own field is either
    // reused or deleted below.
    if (field_ && field_ != own_) field_->hide();
    if (!field) {
        if (!own_) own_ = new QLineEdit(this);
        field = own_;
    } else {
        field->setParent(this);
        // Taking a caller's field deletes the pill's own one, so the pill owns at most one field.
        if (own_) {
            delete own_;
            own_ = nullptr;
        }
    }
    field_ = field;
    field_->show();
    listening_ = connect(field_, &QLineEdit::textChanged, this, &SearchPill::textChanged);
    restyle();
    place();
    clear_->setVisible(!field_->text().isEmpty());
}

void SearchPill::restyle() {
    // Nothing is styled until the pill sits under a theme scope; showEvent and the change events
    // try again.
    if (!field_ || !ThemeScope::nearest(this)) return;
    const RavlenColors& c = RavlenThemeContext::colors(this);
    TextStyle style = RavlenThemeContext::textStyles(this).searchText;
    style.letterSpacing = 0;
    field_->setFrame(false);
    field_->setTextMargins(0, 0, 0, 0);
    field_->setFont(text_layout::fontOf(style));
    field_->setPlaceholderText(options_.placeholder);
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, style.color.value_or(c.text));
    palette.setColor(QPalette::PlaceholderText, c.searchHint);
    palette.setColor(QPalette::Highlight, c.cursor);
    field_->setPalette(palette);
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    clear_->setIcon(glyph_icons::materialIcon(u"close"_s, 20, c.searchIcon));
    clear_->setIconSize(QSize(ui_scale::pxi(20), ui_scale::pxi(20)));
    clear_->setToolTip(l10n::choose(this, u"Clear"_s, u"Очистить"_s));
    clear_->setStyleSheet(u"QToolButton { border: none; padding: 0; background: transparent; }"_s);
}

void SearchPill::place() {
    if (!field_) return;
    // The left inset is 12 padding, 22 for the icon and an 8 gap.
    const int left = ui_scale::pxi(12 + 22 + 8);
    // While empty the field runs to 12 from the end; with text it leaves room for the 40-wide
    // clear button.
    const int end = field_->text().isEmpty() ? ui_scale::pxi(12) : ui_scale::pxi(40);
    // The width stays at zero or more when the pill is narrower than its insets.
    field_->setGeometry(left, 0, std::max(0, width() - left - end), height());
    clear_->setGeometry(width() - ui_scale::pxi(40), 0, ui_scale::pxi(40), ui_scale::pxi(40));
}

void SearchPill::textChanged(const QString& text) {
    clear_->setVisible(!text.isEmpty());
    place();
    if (options_.onChanged) options_.onChanged(text);
}

QSize SearchPill::sizeHint() const {
    return {ui_scale::pxi(240), ui_scale::pxi(40)};
}

void SearchPill::paintEvent(QPaintEvent*) {
    const RavlenColors& c = RavlenThemeContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(options_.fillColor.value_or(c.searchFill));
    const double r = ui_scale::px(20);
    p.drawRoundedRect(QRectF(rect()), r, r);
    const double icon = ui_scale::px(22);
    glyph_icons::paintMaterialIcon(p, u"search"_s, QRectF(ui_scale::px(12), (height() - icon) / 2, icon, icon),
                                   c.searchIcon);
}

void SearchPill::resizeEvent(QResizeEvent*) {
    place();
}

void SearchPill::changeEvent(QEvent* e) {
    // Colours, the font and the tooltip language all come from restyle, so palette and language
    // changes reapply it.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::LanguageChange) restyle();
    QWidget::changeEvent(e);
}

void SearchPill::showEvent(QShowEvent* e) {
    restyle();
    if (options_.autofocus && field_) field_->setFocus();
    QWidget::showEvent(e);
}
