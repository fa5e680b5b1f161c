/*
 * Draws a one-row person entry: the avatar at the left, the name with an optional verified badge,
 * and a status line under it, with the search query's match redrawn in the accent colour. statusOf
 * picks the status text by a fixed priority, and highlight finds the matched span. PersonTile
 * fills any missing identity, presence, clock or verified set from the nearest provider container,
 * and any failure there counts as absent. The avatar, the picked mark and the menu are child
 * widgets, which place positions on resize and on show.
 */
#include "widgets/person_tile.h"

#include "data/content/service_accounts.h"
#include "data/model/bridges.h"
#include "data/providers/providers.h"
#include "data/providers/verified_people.h"
#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/avatar_painters.h"
#include "widgets/avatars.h"
#include "widgets/badge_painters.h"
#include "widgets/badges.h"
#include "widgets/container_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace person_tile {

// Priority: explicit subtitle; fixed texts for the official bot, the agent and bridge ghosts; then
// the numeric ID when the trimmed query is all digits and occurs inside it (query "42" with id
// 1420 gives "ID 1420").
Status statusOf(UiLanguage language, const Person& person, const StatusInputs& in) {
    const bool ru = language == UiLanguage::russian;
    if (in.subtitle) return {*in.subtitle, in.subtitleAccent};
    if (person.userId == service_accounts::officialBotId())
        return {ru ? u"служебные уведомления"_s : u"service notifications"_s};
    if (person.userId == service_accounts::agentId()) return {ru ? u"ИИ-агент"_s : u"AI agent"_s};
    if (bridges::isBridgeGhost(person.userId)) return {ru ? u"был(а) недавно"_s : u"last seen recently"_s};
    const QString q = in.query.trimmed();
    static const QRegularExpression digits(u"^[0-9]+$"_s);
    if (in.identity && digits.match(q).hasMatch() && QString::number(in.identity->id).contains(q))
        return {u"ID "_s + QString::number(in.identity->id)};
    const std::optional<QString> handle = in.identity ? in.identity->handle() : std::nullopt;
    // With any non-empty query the handle wins over presence text, so the line shows what the
    // search can match.
    if (!q.isEmpty() && handle) return {*handle};
    if (in.presence.text) return {*in.presence.text, in.presence.online};
    // Without a query, presence text comes first and is accented when online; otherwise the
    // handle, or an empty line.
    return {handle.value_or(QString())};
}

// Gives the start and length of the first case-insensitive occurrence of the trimmed query, as
// indices into the original text.
std::optional<std::pair<int, int>> highlight(const QString& text, const QString& query) {
    const QString q = query.trimmed();
    if (q.isEmpty()) return std::nullopt;
    const QString lower = text.toLower(), lowerQ = q.toLower();
    // If lower-casing changes a length, indices in the lowered text would not map back onto the
    // original, so nothing is highlighted.
    if (lower.size() != text.size() || lowerQ.size() != q.size()) return std::nullopt;
    const qsizetype at = lower.indexOf(lowerQ);
    if (at < 0) return std::nullopt;
    return std::pair{int(at), int(q.size())};
}

bool showsOnlineDot(const QString& userId) {
    return !service_accounts::isVerifiedAccount(userId) && !bridges::isBridgeGhost(userId);
}

}  // namespace person_tile

namespace {

// Draws the whole text once, then redraws only the matched slice over it, shifted right by the
// width of the text before the match.
void drawHighlighted(QPainter& p, QPointF topLeft, double width, const QString& text, const QFont& font,
                     const QColor& color, const QColor& accent, const QString& query) {
    TextBlock block({text, font, width, 1, true, Qt::AlignLeft, -1});
    block.draw(p, topLeft, color);
    const auto match = person_tile::highlight(text, query);
    // When the block reports a cut, offsets measured on the full text may not match what was
    // drawn, so no overlay is made.
    if (!match || block.cut()) return;
    // The match drawn again over itself in the accent colour.
    const double before = text_layout::lineWidth(text.left(match->first), font);
    TextBlock part({text.mid(match->first, match->second), font, -1, 1, false, Qt::AlignLeft, -1});
    part.draw(p, topLeft + QPointF(before, 0), accent);
}

// The picked mark lies over the avatar, so it is a view of its own above it.
class PickedMark final : public QWidget {
public:
    explicit PickedMark(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(ui_scale::pxi(24), ui_scale::pxi(24));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const RavlenColors& c = RavlenThemeContext::colors(this);
        QPainter p(this);
        avatar_paint::dot(p, QRectF(rect()), c.checkFill, c.background);
        const double icon = ui_scale::px(16);
        glyph_icons::paintMaterialIcon(p, u"check"_s, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon),
                                       c.onAccent);
    }
};

}  // namespace

// The avatar shows an online dot only for accounts that showsOnlineDot allows. A presence given in
// the options sets the dot at once, and the pointer cursor appears only when the tile can be
// tapped.
PersonTile::PersonTile(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(ui_scale::pxi(58));
    const Person& person = options_.person;
    avatar_ = new Avatar({person.userId, person.displayName, 46, person.avatar,
                          person_tile::showsOnlineDot(person.userId) ? std::optional(person.userId) : std::nullopt},
                         this);
    if (options_.presence) avatar_->presence().setOnline(options_.presence->online);
    if (options_.menu) options_.menu->setParent(this);
    if (options_.onTap) setCursor(Qt::PointingHandCursor);
    if (options_.picked) {
        picked_ = new PickedMark(this);
        picked_->setObjectName(u"picked-"_s + person.userId);
        // The mark is created after the avatar, and raising it keeps it drawn above the avatar.
        picked_->raise();
    }
}

QSize PersonTile::sizeHint() const {
    return {ui_scale::pxi(320), ui_scale::pxi(58)};
}

UiLanguage PersonTile::language() const {
    // Russian only when a localization scope exists and reports Russian; otherwise English.
    return LocalizationScope::nearest(this) && l10n::of(this).isRussian() ? UiLanguage::russian : UiLanguage::english;
}

QString PersonTile::name() const {
    return chat_text::personName(language(), options_.person.userId, options_.person.displayName);
}

// Identity and presence passed in the options take precedence; the providers are read only for
// what is missing.
person_tile::Status PersonTile::status() const {
    std::optional<UserIdentity> identity = options_.identity;
    std::optional<UserPresence> presence = options_.presence;
    if (prov::Container* container = ContainerScope::of(this)) {
        try {
            if (!identity) {
                const auto state = container->read(providers::identityProvider(options_.person.userId));
                // Only a current, non-null value is taken; a loading or empty state leaves the
                // identity absent.
                if (state.current() && *state.current()) identity = **state.current();
            }
            if (!presence) {
                const auto state = container->read(providers::presenceProvider(options_.person.userId));
                if (state.current() && *state.current()) presence = **state.current();
            }
        } catch (...) {
            // What cannot be had counts as absent.
        }
    }
    QDateTime now = QDateTime::currentDateTime();
    if (prov::Container* container = ContainerScope::of(this)) {
        try {
            // The clock provider yields a callable whose result replaces the system time used for
            // the presence text.
            now = container->read(providers::clockProvider)();
        } catch (...) {}
    }
    return person_tile::statusOf(language(), options_.person,
                                 {options_.subtitle, options_.subtitleAccent, options_.query.value_or(QString()),
                                  identity, chat_text::presenceText(language(), presence, now)});
}

bool PersonTile::wearsBadge() const {
    // An explicit verified flag of true always shows the badge; false still shows it when the
    // account qualifies with an empty verified set.
    if (options_.verified) return *options_.verified || verified_badge::wearsVerifiedBadge(options_.person.userId, {});
    QSet<QString> verified;
    if (prov::Container* container = ContainerScope::of(this)) {
        try {
            verified = container->notifier(verified_people::verifiedPeopleProvider)->state();
        } catch (...) {}
    }
    return verified_badge::wearsVerifiedBadge(options_.person.userId, verified);
}

void PersonTile::place() {
    avatar_->move(ui_scale::pxi(15), (height() - ui_scale::pxi(46)) / 2);
    // The mark overhangs the avatar's end and bottom by one pixel.
    if (picked_) picked_->move(avatar_->x() + ui_scale::pxi(46 + 1 - 24), avatar_->y() + ui_scale::pxi(46 + 1 - 24));
    if (options_.menu) {
        const QSize s = options_.menu->sizeHint();
        // The menu keeps its own size hint, right-aligned 12 px from the edge and centred
        // vertically.
        options_.menu->setGeometry(width() - ui_scale::pxi(12) - s.width(), (height() - s.height()) / 2, s.width(),
                                   s.height());
    }
}

void PersonTile::resizeEvent(QResizeEvent*) {
    place();
}

void PersonTile::showEvent(QShowEvent* e) {
    // Placing on show as well as on resize positions the children even when no resize arrives
    // after creation.
    place();
    QWidget::showEvent(e);
}

void PersonTile::mouseReleaseEvent(QMouseEvent* e) {
    if (options_.onTap && e->button() == Qt::LeftButton) options_.onTap();
    QWidget::mouseReleaseEvent(e);
}

void PersonTile::paintEvent(QPaintEvent*) {
    const RavlenColors& c = RavlenThemeContext::colors(this);
    const RavlenText& t = RavlenThemeContext::textStyles(this);
    QPainter p(this);
    // The text column starts after a 15 px margin, the 46 px avatar and an 11 px gap, which is 72
    // px at scale 1.
    const double left = ui_scale::px(15 + 46 + 11);
    const double right =
        width() - ui_scale::px(12) - (options_.menu ? options_.menu->sizeHint().width() + ui_scale::px(8) : 0);
    const QFont nameFont = text_layout::fontOf(t.contactName), statusFont = text_layout::fontOf(t.contactStatus);
    const double nameH = text_layout::lineHeightOf(t.contactName), statusH = text_layout::lineHeightOf(t.contactStatus);
    // The name line, a 2 px gap and the status line are centred together in the tile's height.
    const double top = (height() - nameH - ui_scale::px(2) - statusH) / 2;
    const QString query = options_.query.value_or(QString());
    const bool badge = wearsBadge();
    const double badgeRoom = badge ? ui_scale::px(4 + 16) : 0;
    // The name takes its natural width, capped by the room left after the badge's 4 px gap and 16
    // px icon and never negative. The badge is drawn right after it, so it sits beside short
    // names.
    const double nameWidth =
        std::min(text_layout::lineWidth(name(), nameFont), std::max(0.0, right - left - badgeRoom));
    drawHighlighted(p, {left, top}, nameWidth, name(), nameFont, t.contactName.color.value_or(c.text), c.accentText,
                    query);
    if (badge) {
        const double s = ui_scale::px(16);
        badge_paint::verifiedBadge(p, QRectF(left + nameWidth + ui_scale::px(4), top + (nameH - s) / 2, s, s), c.accent,
                                   c.onAccent);
    }
    const person_tile::Status status = this->status();
    // The status line uses the whole column width; an accented status, online or subtitleAccent,
    // takes the online colour.
    drawHighlighted(p, {left, top + nameH + ui_scale::px(2)}, std::max(0.0, right - left), status.text, statusFont,
                    status.accented ? c.onlineText : c.secondaryText, c.accentText, query);
}
