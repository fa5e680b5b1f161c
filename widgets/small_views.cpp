/*
 * Implements three small drawn views: ReactionGlyph shows a reaction key either as text or as a
 * picture fetched through an AvatarPicture, ProfileActionButton is a rounded tile with an icon
 * over a label, and SheetRow is an icon-and-label row with an optional trailing view.
 * ReactionGlyph decides between text and picture from the key's prefix at each use, requests the
 * picture at the physical pixel size of its square, and repaints whenever the AvatarPicture
 * reports a change. The button and the row lay out their labels in paintEvent at their current
 * width and run their tap callback on a left release inside their bounds.
 */
#include "widgets/small_views.h"

#include "theme/theme_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"
#include "widgets/text_layout.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <cmath>

using namespace Qt::StringLiterals;

namespace reaction_glyph {

bool isPictureReaction(const QString& key) {
    return key.startsWith(u"mxc://"_s);
}

bool isSingleGrapheme(const QString& text) {
    // Empty text is not one grapheme; otherwise the text passes when the first boundary after the
    // start is its end, so an e followed by a combining accent, two code units, counts as one.
    if (text.isEmpty()) return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    return finder.toNextBoundary() == text.size();
}

}  // namespace reaction_glyph

ReactionGlyph::ReactionGlyph(QString reaction, double size, std::optional<double> fontSize, QWidget* parent,
                             std::optional<PictureSource> source)
    : QWidget(parent), reaction_(std::move(reaction)), size_(size), fontSize_(fontSize), source_(std::move(source)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Picture glyphs are tagged by object name; text glyphs keep the default name.
    if (reaction_glyph::isPictureReaction(reaction_)) setObjectName(u"reaction-picture"_s);
    // Every change of the picture repaints; qOverload picks the argument-free update().
    connect(&picture_, &AvatarPicture::changed, this, qOverload<>(&QWidget::update));
    // With a source given, loading starts at once; otherwise it waits for showEvent.
    if (source_) load();
}

void ReactionGlyph::setReaction(QString reaction) {
    // The same key changes nothing: no reload, relayout or repaint.
    if (reaction == reaction_) return;
    reaction_ = std::move(reaction);
    load();
    updateGeometry();
    update();
}

void ReactionGlyph::load() {
    if (!reaction_glyph::isPictureReaction(reaction_)) {
        // Text keys clear the picture reference, so an earlier picture stops showing.
        picture_.setReference(std::nullopt, 1, std::nullopt);
        return;
    }
    if (!source_) source_ = PictureSource::of(this);
    // The requested edge is the square's physical size clamped to 1..1024: a square of 20 scaled
    // pixels at a device pixel ratio of 2 asks for 40.
    picture_.setReference(reaction_, std::clamp(int(std::lround(ui_scale::px(size_) * devicePixelRatioF())), 1, 1024),
                          source_);
}

void ReactionGlyph::showEvent(QShowEvent* e) {
    // A picture key takes its source here, and later shows skip this; a text key leaves the source
    // unset, so each show clears the reference again.
    if (!source_) load();
    QWidget::showEvent(e);
}

QSize ReactionGlyph::sizeHint() const {
    const int s = ui_scale::pxi(size_);
    // Pictures and single characters take the square; longer text takes its measured width at
    // fontSize, or size when none is given.
    if (reaction_glyph::isPictureReaction(reaction_) || reaction_glyph::isSingleGrapheme(reaction_)) return {s, s};
    // A longer text keeps its own width.
    TextStyle style;
    style.size = fontSize_.value_or(size_);
    return {int(std::ceil(text_layout::lineWidth(reaction_, text_layout::fontOf(style)))), s};
}

void ReactionGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF box(0, 0, ui_scale::px(size_), ui_scale::px(size_));
    if (reaction_glyph::isPictureReaction(reaction_)) {
        const QImage& frame = picture_.frame();
        if (frame.isNull()) return;  // empty until loaded, nothing when undecodable
        // Contained without cropping; no smoothing when scaled.
        const QSizeF fit = QSizeF(frame.size()).scaled(box.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(box.center() - QPointF(fit.width() / 2, fit.height() / 2), fit), frame);
        return;
    }
    TextStyle style;
    style.size = fontSize_.value_or(size_);
    p.setFont(text_layout::fontOf(style));
    // The text colour comes from the palette, not the theme colours.
    p.setPen(palette().color(QPalette::WindowText));
    // One character centred and free to overflow its square; longer texts at their own size.
    p.drawText(QRectF(rect()).adjusted(-box.width(), -box.height(), box.width(), box.height()),
               Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, reaction_);
}

ProfileActionButton::ProfileActionButton(QString icon, QString label, std::function<void()> onTap, int maxLines,
                                         QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), label_(std::move(label)), onTap_(std::move(onTap)), maxLines_(maxLines) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    if (onTap_) setCursor(Qt::PointingHandCursor);
}

QSize ProfileActionButton::sizeHint() const {
    // A fixed 80 by 74 hint.
    return {ui_scale::pxi(80), ui_scale::pxi(74)};
}

void ProfileActionButton::paintEvent(QPaintEvent*) {
    const RavlenColors& c = RavlenThemeContext::colors(this);
    const TextStyle style = RavlenThemeContext::textStyles(this).actionButtonLabel;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = ui_scale::px(16);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), r, r);
    p.fillPath(shape, c.background);
    // The background is filled first, then the splash over it while hovered and tappable.
    if (hover_ && onTap_) p.fillPath(shape, c.splash);
    TextBlock label(
        {label_, text_layout::fontOf(style), width() - ui_scale::px(8), maxLines_, true, Qt::AlignHCenter, -1});
    const double icon = ui_scale::px(24), gap = ui_scale::px(8);
    // Icon, gap and label are centred vertically as one block: height 74, icon 24, gap 8 and an
    // 18-high label give top = 12.
    const double top = (height() - (icon + gap + label.size().height())) / 2;
    glyph_icons::paintMaterialIcon(p, icon_, QRectF((width() - icon) / 2, top, icon, icon), c.accentText);
    // Centred horizontally by the label's own laid-out width.
    label.draw(p, {(width() - label.size().width()) / 2, top + icon + gap}, style.color.value_or(c.accentText));
}

void ProfileActionButton::mouseReleaseEvent(QMouseEvent* e) {
    if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
    QWidget::mouseReleaseEvent(e);
}

void ProfileActionButton::enterEvent(QEnterEvent* e) {
    hover_ = true;
    update();
    QWidget::enterEvent(e);
}
void ProfileActionButton::leaveEvent(QEvent* e) {
    hover_ = false;
    update();
    QWidget::leaveEvent(e);
}

// Fixed at 48 high; the trailing view is reparented to the row.
SheetRow::SheetRow(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(ui_scale::pxi(48));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (options_.trailing) options_.trailing->setParent(this);
    if (options_.onTap) setCursor(Qt::PointingHandCursor);
}

QSize SheetRow::sizeHint() const {
    return {ui_scale::pxi(280), ui_scale::pxi(48)};
}

QColor SheetRow::iconColor() const {
    const RavlenColors& c = RavlenThemeContext::colors(this);
    // Destructive wins over selected; a selected row uses the accent colour, any other the menu
    // colour.
    return options_.destructive ? c.danger : options_.selected ? c.accentText : c.menuIcon;
}

QColor SheetRow::labelColor() const {
    const RavlenColors& c = RavlenThemeContext::colors(this);
    return options_.destructive ? c.danger : options_.selected ? c.accentText : c.menuText;
}

void SheetRow::resizeEvent(QResizeEvent*) {
    // The trailing view is placed only on resize, at its hint size, 16 from the right edge and
    // centred vertically.
    if (!options_.trailing) return;
    const QSize s = options_.trailing->sizeHint();
    options_.trailing->setGeometry(width() - ui_scale::pxi(16) - s.width(), (height() - s.height()) / 2, s.width(),
                                   s.height());
}

void SheetRow::paintEvent(QPaintEvent*) {
    const TextStyle style = RavlenThemeContext::textStyles(this).menuItem;
    QPainter p(this);
    const double icon = ui_scale::px(24);
    if (!options_.icon.isEmpty())
        glyph_icons::paintMaterialIcon(p, options_.icon, QRectF(ui_scale::px(16), (height() - icon) / 2, icon, icon),
                                       iconColor());
    // A row without an icon starts its text at the sheet's edge.
    const double left = ui_scale::px(options_.icon.isEmpty() ? 22 : 16 + 24 + 20);
    double right = width() - ui_scale::px(16);
    // Reserves the trailing view's hint width plus a 12 gap.
    if (options_.trailing) right -= options_.trailing->sizeHint().width() + ui_scale::px(12);
    TextBlock label(
        {options_.label, text_layout::fontOf(style), std::max(0.0, right - left), 1, true, Qt::AlignLeft, -1});
    label.draw(p, {left, (height() - label.size().height()) / 2}, labelColor());
}

void SheetRow::mouseReleaseEvent(QMouseEvent* e) {
    if (options_.onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) options_.onTap();
    QWidget::mouseReleaseEvent(e);
}
