/*
 * Turns a ChatSummary into a TileFace, the plain values one chat-list row shows, then lays that
 * face out and paints it. faceOf decides the title, time, coloured preview pieces, ticks and
 * trailing mark. TileLayout::set caches the face with the width and theme and does nothing when
 * all three are unchanged; otherwise it sizes the title from what the time, ticks and verified
 * badge leave, and builds an elided one-line preview. paint draws the background, avatar, network
 * badge, check and both text lines, or only the avatar, check and counter when the row is narrower
 * than chat_tile::narrowWidth. Because set relies on operator==, a TileFace field left out of it
 * never triggers a new layout.
 */
#include "features/chat_list/chat_tile.h"

#include "data/model/folder_tabs.h"
#include "data/strings/chat_text.h"
#include "data/strings/time_format.h"
#include "data/text/message_search.h"
#include "widgets/avatar_painters.h"
#include "widgets/avatar_rules.h"
#include "widgets/badges.h"
#include "widgets/badge_painters.h"
#include "widgets/check_painter.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"

#include <QFontMetricsF>

#include <cmath>

using namespace Qt::StringLiterals;
using ui_scale::px;

// Avatar decisions are compared member by member; the preview pieces and the time text are
// compared as whole values.
bool TileFace::operator==(const TileFace& o) const {
    return id == o.id && title == o.title && time == o.time && preview == o.preview && ticks == o.ticks &&
           trailing == o.trailing && unreadCount == o.unreadCount && markedUnread == o.markedUnread &&
           muted == o.muted && mention == o.mention && loudUnread == o.loudUnread && verified == o.verified &&
           pinned == o.pinned && selected == o.selected && active == o.active && hovered == o.hovered &&
           avatar.face == o.avatar.face && avatar.id == o.avatar.id && avatar.name == o.avatar.name &&
           avatar.picture == o.avatar.picture && avatar.networkBadge == o.avatar.networkBadge && network == o.network;
}

namespace chat_tile {

TileFace faceOf(const ChatSummary& chat, const TileOptions& options, UiLanguage language, const QDateTime& now,
                const QSet<QString>& verified) {
    using Role = TileFace::Role;
    TileFace f;
    f.id = chat.id;
    f.title = chat_text::chatTitle(language, chat);
    f.title.replace(u'\n', u' ');
    // An explicit options.pinned overrides the chat's own flag; this matters because a row's pin
    // depends on the list it is in.
    f.pinned = options.pinned.value_or(chat.isPinned);
    f.selected = options.selected;
    f.active = options.active;
    f.hovered = options.hovered;
    f.muted = chat.isMuted;
    f.unreadCount = chat.unreadCount;
    f.markedUnread = chat.markedUnread;
    f.mention = chat.mentionCount >= 1;
    const bool unread = chat_folders::isUnread(chat);
    // A muted unread chat gets the quieter time style and colour.
    f.loudUnread = unread && !chat.isMuted;
    f.verified = verified_badge::chatWearsVerifiedBadge(chat, verified);
    f.avatar = chat_avatar::decide(chat, true);
    f.network = chat.network;

    // On the desktop an unread or open chat shows what came, not the draft.
    std::optional<ChatDraft> draft = options.showDraft ? chat.shownDraft() : std::nullopt;
    // Example: with showDraft set, a chat with 2 unread messages or the open chat shows its last
    // message and time instead of the draft.
    if (draft && (options.active || chat.unreadCount >= 1)) draft.reset();
    // The time comes from the draft when one is shown, otherwise from the last activity; with
    // neither, the time stays empty.
    const std::optional<QDateTime> rowTime = draft ? std::optional<QDateTime>(draft->time) : chat.lastActivity;
    if (rowTime) f.time = time_format::chatListTime(*rowTime, now, language);

    const auto& last = chat.lastMessage;
    const bool failed =
        last && last->isMine && (last->status == MessageStatus::failed || last->status == MessageStatus::error);

    // Typing comes first, then a draft, then the last message.
    if (const auto typing = chat_text::typingText(language, chat)) {
        f.preview << TileFace::Piece{*typing, Role::typing};
    } else if (draft) {
        const QString label = ui_language::choose(language, u"Draft"_s, u"Черновик"_s);
        const QString text = drafts::draftPreview(*draft);
        // A draft with empty text shows just the label, with no colon.
        f.preview << TileFace::Piece{text.isEmpty() ? label : label + u": "_s, Role::draftLabel};
        if (!text.isEmpty()) f.preview << TileFace::Piece{text, Role::preview};
    } else {
        const auto line = chat_text::lastMessageLine(language, chat);
        if (!line.prefix.isEmpty()) f.preview << TileFace::Piece{line.prefix, Role::prefix};
        const Role textRole = line.isMedia ? Role::description : Role::preview;
        const auto mark =
            options.highlight ? message_search::searchHighlightIn(line.line, *options.highlight) : std::nullopt;
        // Example: line "hello world" with mark (6, 11) gives "hello " in the text role and
        // "world" highlighted, with nothing after it.
        if (mark && mark->second > mark->first) {
            if (mark->first > 0) f.preview << TileFace::Piece{line.line.left(mark->first), textRole};
            f.preview << TileFace::Piece{line.line.mid(mark->first, mark->second - mark->first), Role::highlight};
            if (mark->second < line.line.size()) f.preview << TileFace::Piece{line.line.mid(mark->second), textRole};
        } else if (!line.line.isEmpty()) {
            f.preview << TileFace::Piece{line.line, textRole};
        }
    }

    // Ticks appear only for an own message that has not failed and is not hidden behind a draft.
    // Saved chats still show the sending clock but never sent or read ticks.
    if (last && last->isMine && !failed && !draft) {
        const bool saved = chat.isSaved || chat.isTelegramSaved;
        switch (last->status) {
        case MessageStatus::sending: f.ticks = TileFace::Ticks::sending; break;
        case MessageStatus::sent: f.ticks = saved ? TileFace::Ticks::none : TileFace::Ticks::sent; break;
        case MessageStatus::read: f.ticks = saved ? TileFace::Ticks::none : TileFace::Ticks::read; break;
        default: break;
        }
    }

    // Order of precedence: the reorder handle, then the failed mark, then counters, then the pin.
    if (options.reordering) f.trailing = TileFace::Trailing::reorder;
    else if (failed) f.trailing = TileFace::Trailing::failed;
    else if (unread) f.trailing = TileFace::Trailing::counters;
    else if (f.pinned) f.trailing = TileFace::Trailing::pin;
    return f;
}

double counterWidth(const QString& text, bool marked, const ThemeData& theme) {
    const auto m = unread_badge::metricsOf(BadgeSize::desktop);
    // No counter at all when there is neither a count text nor an unread mark.
    if (text.isEmpty() && !marked) return 0;
    const double w = text.isEmpty() ? 0 : text_layout::lineWidth(text, text_layout::fontOf(theme.textStyles.badge));
    // Never narrower than the badge height; wider texts get the inset on both sides.
    return std::max(px(m.height), w + 2 * px(m.inset));
}

void paintCounter(QPainter& p, const QRectF& box, const QString& text, bool muted, bool active,
                  const ThemeData& theme) {
    const auto& c = theme.colors;
    // The corner radius is capped at half the box height.
    const double r = std::min(px(unread_badge::metricsOf(BadgeSize::desktop).radius), box.height() / 2);
    p.setPen(Qt::NoPen);
    // The active row's fill wins, then the muted fill, then the normal one.
    p.setBrush(active ? c.chatSelectedBadgeFill : muted ? c.mutedBadgeFill : c.mentionBadgeFill);
    p.drawRoundedRect(box, r, r);
    if (text.isEmpty()) return;
    p.setFont(text_layout::fontOf(theme.textStyles.badge));
    p.setPen(active ? c.chatSelectedBadgeText : c.badgeText);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void paintAvatar(QPainter& p, const QRectF& circle, const chat_avatar::Decision& avatar, const QImage& picture,
                 const ThemeData& theme) {
    // The saved face ignores any picture; otherwise a loaded picture is drawn, and failing that,
    // initials on a colour picked from the avatar id.
    if (avatar.face == chat_avatar::Face::saved) {
        avatar_paint::savedAvatar(p, circle, theme.colors);
    } else if (!picture.isNull()) {
        avatar_paint::picture(p, circle, picture);
    } else {
        avatar_paint::placeholder(p, circle, theme.colors, theme.textStyles.avatarInitials,
                                  avatar::avatarColorIndex(avatar.id), avatar::initialsOf(avatar.name));
    }
}

}  // namespace chat_tile

void TileLayout::set(const TileFace& face, double width, const ThemeData& theme) {
    // The theme is compared by address, so a different ThemeData object relays out even if its
    // values are equal.
    if (face == face_ && width == width_ && &theme == theme_) return;
    face_ = face;
    width_ = width;
    theme_ = &theme;
    const auto& t = theme.textStyles;
    // Unread but muted chats still get a weight-500 time; only loud unread chats get the unread
    // style.
    const TextStyle timeStyle = face.loudUnread                             ? t.chatTimeUnread
                                : face.unreadCount > 0 || face.markedUnread ? t.chatTime.withWeight(500)
                                                                            : t.chatTime;
    time_.set({.text = face.time, .font = text_layout::fontOf(timeStyle)});
    badgeText_ = unread_badge::textOf(face.unreadCount);

    // The top line: the title takes what the badge, the ticks and the time leave.
    double right = width - px(10) - time_.size().width();
    if (face.ticks != TileFace::Ticks::none) right -= px(14 + 4);
    right -= px(5);
    if (face.verified) right -= px(3 + 16);
    title_.set({.text = face.title,
                .font = text_layout::fontOf(t.chatName),
                .width = std::max(0.0, right - px(chat_tile::textStart))});
    layOutPreview(theme, width);
}

void TileLayout::layOutPreview(const ThemeData& theme, double width) {
    const auto& c = theme.colors;
    const auto& t = theme.textStyles;
    double trailing = 0;
    switch (face_.trailing) {
    case TileFace::Trailing::reorder: trailing = px(20); break;
    case TileFace::Trailing::failed: trailing = px(unread_badge::metricsOf(BadgeSize::desktop).height); break;
    case TileFace::Trailing::counters:
        trailing = chat_tile::counterWidth(badgeText_, face_.markedUnread, theme);
        if (face_.mention) trailing += px(unread_badge::metricsOf(BadgeSize::desktop).height + 4);
        break;
    case TileFace::Trailing::pin: trailing = px(16); break;
    case TileFace::Trailing::none: break;
    }
    // Any trailing mark also takes a 6-pixel gap before the preview.
    previewWidth_ = std::max(0.0, width - px(chat_tile::textStart) - px(10) - (trailing > 0 ? trailing + px(6) : 0));

    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const auto& piece : face_.preview) {
        QColor colour;
        switch (piece.role) {
        case TileFace::Role::preview: colour = c.chatPreviewText; break;
        case TileFace::Role::prefix: colour = c.chatPreviewSender; break;
        case TileFace::Role::description: colour = c.chatPreviewAccent; break;
        case TileFace::Role::typing: colour = c.chatTypingText; break;
        case TileFace::Role::draftLabel: colour = theme.desktopLook ? c.chatDraftLabelDesktop : c.chatDraftLabel; break;
        case TileFace::Role::highlight: colour = c.accent; break;
        }
        // On the active row every piece uses the selected text colour, regardless of its role.
        if (face_.active) colour = c.chatSelectedText;
        QTextLayout::FormatRange range;
        range.start = int(text.size());
        range.length = int(piece.text.size());
        range.format.setForeground(colour);
        formats << range;
        text += piece.text;
    }
    const QFont font = text_layout::fontOf(t.chatPreview);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, previewWidth_);
    // The ellipsis takes the colour of the piece it cuts.
    for (auto& f : formats) {
        // Ranges are cut to the elided text; a range starting at or past its end gets length zero.
        if (f.start >= shown.size()) f.length = 0;
        else f.length = std::min<int>(f.length, int(shown.size()) - f.start);
    }
    // When the text was cut, the last range that is still visible runs to the end of the shown
    // text, ellipsis included.
    if (shown.size() < text.size() && !formats.isEmpty()) {
        for (auto it = formats.rbegin(); it != formats.rend(); ++it)
            if (it->length > 0) {
                it->length = int(shown.size()) - it->start;
                break;
            }
    }
    previewFormats_ = formats;
    preview_.clearLayout();
    preview_.setText(shown);
    preview_.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    preview_.setTextOption(option);
    preview_.setFormats(formats);
    preview_.beginLayout();
    QTextLine line = preview_.createLine();
    // A single unwrapped line is created at the preview width; draw and lineAt(0) in paint rely on
    // it.
    if (line.isValid()) line.setLineWidth(previewWidth_);
    preview_.endLayout();
}

void TileLayout::paint(QPainter& p, QPointF o, const ThemeData& theme, const QImage& picture) const {
    const auto& c = theme.colors;
    const double w = width_;
    const QRectF row(o, QSizeF(w, px(chat_tile::rowHeight)));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The active fill takes precedence over the hover fill.
    if (face_.active) p.fillRect(row, c.chatSelectedFill);
    else if (face_.hovered) p.fillRect(row, c.rowHoverFill);

    const QRectF circle(o.x() + px(10), o.y() + px(8), px(chat_tile::avatarSize), px(chat_tile::avatarSize));
    chat_tile::paintAvatar(p, circle, face_.avatar, picture, theme);
    if (face_.avatar.networkBadge) {
        // The bridged network's badge at the lower trailing edge of the circle.
        const double off = px(telegram_badge::offsetFor(chat_tile::avatarSize));
        const double d = px(telegram_badge::diameterFor(chat_tile::avatarSize));
        const QRectF box(circle.left() + off, circle.top() + off, d, d);
        // The ring takes the row's current background, so the badge looks cut out of it.
        const QColor ring = face_.active ? c.chatSelectedFill : face_.hovered ? c.rowHoverFill : c.background;
        switch (face_.network) {
        case ChatNetwork::whatsapp:
            badge_paint::whatsAppBadge(p, box, c.whatsAppBadgeFill, c.whatsAppBadgeGlyph, ring);
            break;
        case ChatNetwork::instagram:
            badge_paint::instagramBadge(p, box, c.instagramBadgeFill, c.instagramBadgeGlyph, ring);
            break;
        // Any network other than WhatsApp or Instagram gets the Telegram badge.
        default: badge_paint::telegramBadge(p, box, c.telegramBadgeFill, c.telegramBadgeGlyph, ring); break;
        }
    }
    if (face_.selected) {
        // The check sits over the avatar's lower-right edge, ringed in the row's background
        // colour.
        const QRectF check(o.x() + px(34), o.y() + px(32), px(24), px(24));
        p.setPen(QPen(face_.active ? c.chatSelectedFill : c.background, px(2)));
        p.setBrush(c.checkFill);
        p.drawEllipse(check.adjusted(px(1), px(1), -px(1), -px(1)));
        glyph_icons::paintMaterialIcon(p, u"check"_s, check.adjusted(px(4), px(4), -px(4), -px(4)), c.onAccent);
    }

    // A narrow row shows the avatar, check and counter only. restore() must run before returning
    // to balance the save() above.
    if (w < px(chat_tile::narrowWidth)) {
        if (face_.trailing == TileFace::Trailing::counters) {
            const double cw = chat_tile::counterWidth(badgeText_, face_.markedUnread, theme);
            chat_tile::paintCounter(p, QRectF(o.x() + px(56) - cw, o.y() + px(35), cw, px(19)), badgeText_, face_.muted,
                                    face_.active, theme);
        }
        p.restore();
        return;
    }

    // An invalid colour is used only where face_.active is false and another colour is chosen
    // instead.
    const QColor fg = face_.active ? c.chatSelectedText : QColor();
    // Top line: title, badge, ticks, time.
    const double top = o.y() + px(10);
    const double lineH = std::max(title_.size().height(), time_.size().height());
    const double x0 = o.x() + px(chat_tile::textStart);
    title_.draw(p, QPointF(x0, top), face_.active ? fg : c.chatNameText);
    // The verified badge sits just after the drawn title's actual width, not at the end of its
    // slot.
    double x = x0 + title_.size().width();
    if (face_.verified) {
        const QRectF badge(x + px(3), top + (lineH - px(16)) / 2, px(16), px(16));
        badge_paint::verifiedBadge(p, badge, face_.active ? fg : c.accent,
                                   face_.active ? c.chatSelectedFill : c.onAccent);
    }
    // The line is built right to left: the time at the right edge, then the ticks to its left.
    double right = o.x() + w - px(10);
    const QColor timeColor = face_.active ? fg : face_.loudUnread ? c.chatTimeUnreadText : c.chatTimeText;
    time_.draw(p, QPointF(right - time_.size().width(), top + (lineH - time_.size().height()) / 2), timeColor);
    right -= time_.size().width();
    if (face_.ticks != TileFace::Ticks::none) {
        right -= px(4);
        const QRectF tick(right - px(14), top + (lineH - px(14)) / 2, px(14), px(14));
        const QColor tickColor = face_.active ? fg : c.chatTick;
        // A sending message shows a clock; sent and read both use the check mark, with the read
        // flag passed on.
        if (face_.ticks == TileFace::Ticks::sending) {
            glyph_icons::paintMaterialIcon(p, u"schedule"_s, tick.adjusted(px(1), px(1), -px(1), -px(1)),
                                           face_.active ? fg : c.chatSendingIcon);
        } else {
            p.save();
            p.translate(tick.topLeft());
            check_mark::paint(p, tick.size(), px(14), face_.ticks == TileFace::Ticks::read, tickColor);
            p.restore();
        }
    }

    // Second line: preview and trailing mark.
    const double second = o.y() + px(34);
    p.setPen(c.chatPreviewText);
    preview_.draw(&p, QPointF(x0, second));
    // Falls back to 18 pixels when the preview has no line, so the marks still centre.
    const double previewH = preview_.lineCount() ? preview_.lineAt(0).height() : px(18);
    double mark = o.x() + w - px(10);
    const double mh = px(unread_badge::metricsOf(BadgeSize::desktop).height);
    const double markTop = second + (previewH - mh) / 2;
    switch (face_.trailing) {
    case TileFace::Trailing::reorder:
        glyph_icons::paintMaterialIcon(p, u"drag_handle"_s,
                                       QRectF(mark - px(20), second + (previewH - px(20)) / 2, px(20), px(20)),
                                       face_.active ? fg : c.chatIcon);
        break;
    case TileFace::Trailing::failed: {
        const QRectF dot(mark - mh, markTop, mh, mh);
        p.setPen(Qt::NoPen);
        p.setBrush(c.failureMark);
        p.drawEllipse(dot);
        const double g = px(13);
        glyph_icons::paintMaterialIcon(p, u"priority_high"_s,
                                       QRectF(dot.center() - QPointF(g / 2, g / 2), QSizeF(g, g)), Qt::white);
        break;
    }
    case TileFace::Trailing::counters: {
        const double cw = chat_tile::counterWidth(badgeText_, face_.markedUnread, theme);
        chat_tile::paintCounter(p, QRectF(mark - cw, markTop, cw, mh), badgeText_, face_.muted, face_.active, theme);
        // The mention badge goes to the left of the counter with a 4-pixel gap.
        mark -= cw + px(4);
        if (face_.mention) {
            const QRectF at(mark - mh, markTop, mh, mh);
            p.setPen(Qt::NoPen);
            p.setBrush(face_.active ? c.chatSelectedBadgeFill : c.mentionBadgeFill);
            p.drawEllipse(at);
            QFont bold = text_layout::fontOf(theme.textStyles.badge);
            bold.setWeight(QFont::Bold);
            p.setFont(bold);
            p.setPen(face_.active ? c.chatSelectedBadgeText : c.badgeText);
            p.drawText(at, Qt::AlignCenter, u"@"_s);
        }
        break;
    }
    case TileFace::Trailing::pin: {
        const double g = px(16);
        const QPointF centre(mark - g / 2, second + previewH / 2);
        p.save();
        p.translate(centre);
        // The pin glyph is turned 45 degrees about its own centre.
        p.rotate(45);
        glyph_icons::paintMaterialIcon(p, u"push_pin"_s, QRectF(-g / 2, -g / 2, g, g), face_.active ? fg : c.chatIcon);
        p.restore();
        break;
    }
    case TileFace::Trailing::none: break;
    }
    p.restore();
}
