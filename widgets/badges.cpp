#include "widgets/badges.h"

#include "data/content/service_accounts.h"
#include "data/strings/chat_text.h"
#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/badge_painters.h"
#include "widgets/interface_scale.h"
#include "widgets/text_layout.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace verified_badge {

QString verifiedBadgeLabel(UiLanguage language, const std::optional<QString>& userId) {
    const bool ru = language == UiLanguage::russian;
    if (userId && service_accounts::isVerifiedAccount(*userId))
        return ru ? u"Официальный аккаунт"_s : u"Official account"_s;
    return ru ? u"Подтверждённый аккаунт"_s : u"Verified account"_s;
}

bool wearsVerifiedBadge(const std::optional<QString>& userId, const QSet<QString>& verified) {
    if (!userId) return false;
    return service_accounts::isVerifiedAccount(*userId) || verified.contains(*userId);
}

bool chatWearsVerifiedBadge(const ChatSummary& chat, const QSet<QString>& verified) {
    if (chat.isVerified()) return true;
    if (!chat.isDirect || chat.isSaved || chat.isTelegramSaved) return false;
    return wearsVerifiedBadge(chat.partnerId, verified);
}

}  // namespace verified_badge

VerifiedBadge::VerifiedBadge(double size, std::optional<QString> label, QWidget* parent)
    : QWidget(parent), size_(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    if (label) setAccessibleName(*label);
}

QSize VerifiedBadge::sizeHint() const {
    return {ui_scale::pxi(size_), ui_scale::pxi(size_)};
}

void VerifiedBadge::paintEvent(QPaintEvent*) {
    const RavlenColors& c = RavlenThemeContext::colors(this);
    QPainter p(this);
    badge_paint::verifiedBadge(p, QRectF(rect()), c.accent, c.onAccent);
}

namespace telegram_badge {

QString label(UiLanguage language, ChatNetwork network) {
    const bool ru = language == UiLanguage::russian;
    if (network == ChatNetwork::telegram || network == ChatNetwork::ravlen)
        return ru ? u"Чат Telegram"_s : u"Telegram chat"_s;
    const QString name = chat_text::networkLabel(language, network).value_or(QString());
    return ru ? u"Чат "_s + name : name + u" chat"_s;
}

double diameterFor(double avatarSize) {
    return 0.36 * avatarSize;
}
double offsetFor(double avatarSize) {
    return avatarSize / 2 * 1.7071067811865475 - diameterFor(avatarSize) / 2;
}

}  // namespace telegram_badge

void paintNetworkBadge(QPainter& p, const QRectF& area, ChatNetwork network, const QWidget* themed,
                       std::optional<QColor> ringColor) {
    const RavlenColors& c = RavlenThemeContext::colors(themed);
    const QColor ring = ringColor.value_or(c.background);
    switch (network) {
    case ChatNetwork::whatsapp:
        badge_paint::whatsAppBadge(p, area, c.whatsAppBadgeFill, c.whatsAppBadgeGlyph, ring);
        break;
    case ChatNetwork::instagram:
        badge_paint::instagramBadge(p, area, c.instagramBadgeFill, c.instagramBadgeGlyph, ring);
        break;
    default: badge_paint::telegramBadge(p, area, c.telegramBadgeFill, c.telegramBadgeGlyph, ring); break;
    }
}

namespace {

QString networkName(ChatNetwork network) {
    switch (network) {
    case ChatNetwork::ravlen: return u"ravlen"_s;
    case ChatNetwork::telegram: return u"telegram"_s;
    case ChatNetwork::whatsapp: return u"whatsapp"_s;
    case ChatNetwork::instagram: return u"instagram"_s;
    }
    return u"telegram"_s;
}

UiLanguage languageNear(const QWidget* view);

}  // namespace

TelegramBadge::TelegramBadge(ChatNetwork network, double size, std::optional<QColor> ringColor, QWidget* parent)
    : QWidget(parent), network_(network), size_(size), ringColor_(ringColor) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    setObjectName(networkName(network_) + u"-badge"_s);
}

QSize TelegramBadge::sizeHint() const {
    return {ui_scale::pxi(size_), ui_scale::pxi(size_)};
}

void TelegramBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintNetworkBadge(p, QRectF(rect()), network_, this, ringColor_);
}

void TelegramBadge::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange || e->type() == QEvent::ParentChange || e->type() == QEvent::PaletteChange)
        setAccessibleName(telegram_badge::label(languageNear(this), network_));
    QWidget::changeEvent(e);
}

namespace unread_badge {

Metrics metricsOf(BadgeSize size) {
    switch (size) {
    case BadgeSize::chat: return {20.67, 6.33, 11.5};
    case BadgeSize::filter: return {17.33, 5, 8.67};
    case BadgeSize::nav: return {16, 4, 8};
    case BadgeSize::desktop: return {19, 5, 9.5};
    }
    return {19, 5, 9.5};
}

QString textOf(int count) {
    return count < 1 ? QString() : QString::number(count);
}

QSizeF pillSize(int count, bool markedUnread, BadgeSize size, double textWidth) {
    if (count < 1 && !markedUnread) return {0, 0};
    const Metrics m = metricsOf(size);
    const double w = std::max(m.height, (count < 1 ? 0 : textWidth) + 2 * m.inset);
    return {w, m.height};
}

}  // namespace unread_badge

UnreadBadge::UnreadBadge(Options options, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setOptions(std::move(options));
}

void UnreadBadge::setOptions(Options options) {
    options_ = std::move(options);
    if (!options_.key.isEmpty()) setObjectName(options_.key);
    if (ThemeScope::nearest(this)) setFixedSize(sizeHint());
    updateGeometry();
    update();
}

void UnreadBadge::changeEvent(QEvent* e) {
    // The size follows the text style, known once the badge is under a theme.
    if ((e->type() == QEvent::ParentChange || e->type() == QEvent::PaletteChange) && ThemeScope::nearest(this))
        setFixedSize(sizeHint());
    QWidget::changeEvent(e);
}

TextStyle UnreadBadge::textStyle() const {
    const RavlenText& t = RavlenThemeContext::textStyles(this);
    TextStyle s = options_.size == BadgeSize::filter ? t.filterBadge
                  : options_.size == BadgeSize::nav  ? t.navBadge
                                                     : t.badge;
    if (options_.textColor) s.color = *options_.textColor;
    return s;
}

QColor UnreadBadge::fill() const {
    if (options_.color) return *options_.color;
    const RavlenColors& c = RavlenThemeContext::colors(this);
    switch (options_.size) {
    case BadgeSize::filter: return c.filterTabSelectedText;
    case BadgeSize::nav: return c.accent;
    default: return options_.muted ? c.mutedBadgeFill : c.mentionBadgeFill;
    }
}

QSizeF UnreadBadge::pillSize() const {
    const QString text = unread_badge::textOf(options_.count);
    const double w = text.isEmpty() ? 0 : text_layout::lineWidth(text, text_layout::fontOf(textStyle()));
    return unread_badge::pillSize(options_.count, options_.markedUnread, options_.size, w / ui_scale::factor()) *
           ui_scale::factor();
}

QSize UnreadBadge::sizeHint() const {
    if (!ThemeScope::nearest(this)) return {0, 0};
    const QSizeF s = pillSize();
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void UnreadBadge::paintEvent(QPaintEvent*) {
    const QSizeF s = pillSize();
    if (s.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    const double r = std::min(ui_scale::px(unread_badge::metricsOf(options_.size).radius), s.height() / 2);
    if (options_.borderColor) {
        // The border lies outside the pill's edge.
        const double b = ui_scale::px(1.33);
        p.setPen(Qt::NoPen);
        p.setBrush(*options_.borderColor);
        p.drawRoundedRect(box.adjusted(-b, -b, b, b), r + b, r + b);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill());
    p.drawRoundedRect(box, r, r);
    const TextStyle style = textStyle();
    p.setFont(text_layout::fontOf(style));
    p.setPen(style.color.value_or(RavlenThemeContext::colors(this).badgeText));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, unread_badge::textOf(options_.count));
}

MentionBadge::MentionBadge(BadgeSize size, QWidget* parent) : QWidget(parent), size_(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(u"chat-mention"_s);
    setFixedSize(sizeHint());
}

QSize MentionBadge::sizeHint() const {
    const int d = int(std::ceil(ui_scale::px(unread_badge::metricsOf(size_).height)));
    return {d, d};
}

void MentionBadge::paintEvent(QPaintEvent*) {
    const RavlenColors& c = RavlenThemeContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = ui_scale::px(unread_badge::metricsOf(size_).height);
    const QRectF box((width() - d) / 2, (height() - d) / 2, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(c.mentionBadgeFill);
    p.drawEllipse(box);
    TextStyle style = RavlenThemeContext::textStyles(this).badge;
    style.weight = 700;
    style.height = 1.0;
    p.setFont(text_layout::fontOf(style));
    p.setPen(c.background);
    p.drawText(box, Qt::AlignCenter, u"@"_s);
}

namespace {

UiLanguage languageNear(const QWidget* view) {
    if (!LocalizationScope::nearest(view)) return UiLanguage::english;
    return l10n::of(view).isRussian() ? UiLanguage::russian : UiLanguage::english;
}

}  // namespace
