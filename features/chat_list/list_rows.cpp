/*
 * Builds the desktop archive row's names line and paints the chat list rows that are not chat
 * tiles: the archive row, the network section headers, the found-messages header, the empty text,
 * the pull hint and the band a swipe uncovers. desktopArchiveNames picks and orders the chats.
 * archiveNamesLine turns them into styled pieces set inside the localized "more" text.
 * paintArchive draws those pieces through drawPieces, which keeps each piece's colour and weight
 * after the whole line is elided. The painters work from a ListRow, the theme and the
 * logical-pixel helper px, and paintArchive and paintSectionHeader save and restore the painter
 * around their drawing.
 */
#include "features/chat_list/list_rows.h"

#include "data/strings/chat_text.h"
#include "widgets/avatar_painters.h"
#include "widgets/badge_painters.h"
#include "widgets/badges.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"
#include "widgets/text_layout.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using ui_scale::px;

namespace list_rows {

ArchiveNames desktopArchiveNames(const QList<ChatSummary>& chats) {
    struct Item {
        std::optional<QDateTime> date;
        int at;
    };
    std::vector<Item> items;
    // Items keep the chat's index so the picked chats can be copied out of the original list after
    // sorting.
    for (int i = 0; i < chats.size(); ++i) items.push_back({chats[i].sortDate(), i});
    // Newest first, and chats without a date go after all dated ones; the stable sort keeps the
    // input order among equal dates and among undated chats.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.date && !b.date) return true;
        if (!a.date || !b.date) return false;
        return *a.date > *b.date;
    });
    // For example 9 chats give take 8 with one left out, so take drops to 7 and leftOut becomes 2;
    // 10 chats give 8 named and 2 left out; a single chat is named with none left out, since the
    // drop needs take of at least 2.
    int take = std::min<int>(8, int(items.size()));
    // Never "and 1 more chat": that one is named instead of a name.
    if (take >= 2 && int(items.size()) - take == 1) --take;
    ArchiveNames out;
    out.leftOut = int(items.size()) - take;
    for (int i = 0; i < take; ++i) out.named << chats[items[i].at];
    return out;
}

// Unread chats get the highlight role, which drawPieces paints in the chat-name colour at weight
// 600; titles are joined by ", " preview pieces.
QList<TileFace::Piece> archiveNamesLine(const AppLocalizations& l10n, const QList<ChatSummary>& chats) {
    const UiLanguage language = l10n.isRussian() ? UiLanguage::russian : UiLanguage::english;
    const ArchiveNames names = desktopArchiveNames(chats);
    QList<TileFace::Piece> spans;
    for (int i = 0; i < names.named.size(); ++i) {
        const auto& c = names.named[i];
        if (i > 0) spans << TileFace::Piece{u", "_s, TileFace::Role::preview};
        QString title = chat_text::chatTitle(language, c);
        // Line breaks in a title would break the single-line layout that drawPieces sets up, so
        // they become spaces.
        title.replace(u'\n', u' ');
        spans << TileFace::Piece{title,
                                 chat_folders::isUnread(c) ? TileFace::Role::highlight : TileFace::Role::preview};
    }
    // With nobody left out, or nobody named, the bare titles are the whole line.
    if (names.leftOut == 0 || spans.isEmpty()) return spans;
    // The localized text gets U+FFFC in place of the names; splitting on it gives the text before
    // and after, and the title pieces go between them. A part that comes out empty adds no piece.
    const QString more = l10n.archiveDesktopMore(QString(QChar(0xFFFC)), names.leftOut);
    const QStringList parts = more.split(QChar(0xFFFC));
    QList<TileFace::Piece> out;
    if (!parts.value(0).isEmpty()) out << TileFace::Piece{parts[0], TileFace::Role::preview};
    out << spans;
    if (parts.size() > 1 && !parts[1].isEmpty()) out << TileFace::Piece{parts[1], TileFace::Role::preview};
    return out;
}

QString archiveName(bool russian, bool desktopLook) {
    if (desktopLook) return russian ? u"Архив"_s : u"Archived chats"_s;
    return russian ? u"Архив чатов"_s : u"Archived Chats"_s;
}

namespace {

// Joins the pieces into one string with a format range per piece, so the line can be elided as a
// whole while each piece keeps its own colour and weight.
void drawPieces(QPainter& p, const QRectF& box, const QList<TileFace::Piece>& pieces, const QFont& font,
                const QColor& plain, const QColor& marked) {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const auto& piece : pieces) {
        QTextLayout::FormatRange r;
        r.start = int(text.size());
        r.length = int(piece.text.size());
        r.format.setForeground(piece.role == TileFace::Role::highlight ? marked : plain);
        if (piece.role == TileFace::Role::highlight) r.format.setFontWeight(600);
        formats << r;
        text += piece.text;
    }
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    // Ranges are cut to the elided text: with 10 characters shown, a range starting at 8 of length
    // 5 keeps 2, and one starting at 12 keeps clamp(-2, 0, 5) = 0.
    for (auto& f : formats) f.length = std::clamp<int>(int(shown.size()) - f.start, 0, f.length);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // NoWrap and a line as wide as the box keep everything on one line; the pen colour is the
    // default for text outside any range.
    if (line.isValid()) line.setLineWidth(box.width());
    layout.endLayout();
    p.setPen(plain);
    layout.draw(&p, box.topLeft());
}

void paintFolderBadge(QPainter& p, const QRectF& box, int count, bool muted, const ThemeData& theme) {
    chat_tile::paintCounter(p, box, QString::number(count), muted, false, theme);
}

}  // namespace

void paintArchive(QPainter& p, const QRectF& box, const ListRow& row, const ThemeData& theme) {
    const auto& c = theme.colors;
    const auto& t = theme.textStyles;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (row.hovered) p.fillRect(box, c.rowHoverFill);
    avatar_paint::archiveAvatar(p, QRectF(box.left() + px(10), box.top() + px(8), px(46), px(46)), c);
    const double x = box.left() + px(68);
    const double right = box.right() - px(10);
    TextBlock title({.text = row.title, .font = text_layout::fontOf(t.chatName), .width = right - x});
    title.draw(p, QPointF(x, box.top() + px(10)), c.chatNameText);
    double namesRight = right;
    const QString count = QString::number(row.unreadChats);
    const double mh = px(unread_badge::metricsOf(BadgeSize::desktop).height);
    const QFont preview = text_layout::fontOf(t.chatPreview);
    const double lineH = QFontMetricsF(preview).height();
    if (row.unreadChats > 0) {
        const double w = chat_tile::counterWidth(count, false, theme);
        // The counter is centred on the names line by (lineH - mh) / 2 and always painted muted;
        // the names then end 6 px before it.
        paintFolderBadge(p, QRectF(right - w, box.top() + px(34) + (lineH - mh) / 2, w, mh), row.unreadChats, true,
                         theme);
        namesRight -= w + px(6);
    }
    // The width is kept at least 0 for rows narrower than the counter and the text inset.
    drawPieces(p, QRectF(x, box.top() + px(34), std::max(0.0, namesRight - x), lineH), row.names, preview,
               c.secondaryText, c.chatNameText);
    p.restore();
}

void paintOwnSign(QPainter& p, const QRectF& box, const QColor& background, const QColor& glyph) {
    const QPointF centre = box.center();
    // Everything scales with the shorter side of the box: the disc's radius is 0.84 of half of it.
    const double l = std::min(box.width(), box.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawEllipse(centre, l / 2 * 0.84, l / 2 * 0.84);
    // Glyph coordinates are in a 760-unit square centred on the box, and s sizes that square to
    // 52% of the shorter side.
    const double s = l * 0.52 / 760;
    const QPointF o = centre - QPointF(380 * s, 380 * s);
    const QPointF a = o + QPointF(180 * s, 177 * s), b = o + QPointF(610 * s, 177 * s),
                  d = o + QPointF(383 * s, 636 * s);
    // The stroke is kept at least 1 px wide however small the box.
    QPen pen(glyph, std::max(40 * s, 1.0));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(a, b);
    p.drawLine(a, d);
    p.setPen(Qt::NoPen);
    p.setBrush(glyph);
    // Dots at the three ends of the two strokes, each smaller than the last.
    p.drawEllipse(a, 116 * s, 116 * s);
    p.drawEllipse(b, 86 * s, 86 * s);
    p.drawEllipse(d, 63 * s, 63 * s);
    p.restore();
}

// Lays out a hairline, the title, the network sign, a second hairline, then the counters and the
// chevron at the trailing end.
void paintSectionHeader(QPainter& p, const QRectF& box, const ListRow& row, const ThemeData& theme) {
    const auto& c = theme.colors;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double left = box.left() + px(12), right = box.right() - px(8);
    QFont font = text_layout::fontOf(theme.textStyles.rowSubtitle.withSize(12));
    const double sign = px(14), chevron = px(16);
    // The title never takes more than half the row; a longer one is elided to that width.
    const double titleW = std::min(QFontMetricsF(font).horizontalAdvance(row.section.title), box.width() / 2);
    const double group = px(10) + titleW + px(6) + sign + px(10);
    // The trailing part's items: the counters of a folded section, then the chevron.
    double items = px(4) + chevron;
    const bool counters = row.folded && row.section.unread() > 0;
    const QString count = QString::number(row.section.unread());
    const double badgeW = counters ? chat_tile::counterWidth(count, false, theme) : 0;
    const double mh = px(unread_badge::metricsOf(BadgeSize::desktop).height);
    if (counters) items += px(8) + badgeW + (row.section.hasMention() ? mh + px(4) : 0);
    // The title and sign group is centred between left and right: with 300 px between them and a
    // 100 px group, the first hairline and the gap after the group are each 100 px, and the second
    // hairline stops before the trailing items.
    const double part = std::max(0.0, (right - left - group) / 2);
    const double midY = box.center().y();
    const double hair = px(0.5);
    p.fillRect(QRectF(left, midY - hair / 2, part, hair), c.divider);
    double x = left + part + px(10);
    p.setFont(font);
    p.setPen(c.secondaryText);
    p.drawText(QRectF(x, box.top(), titleW, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(font).elidedText(row.section.title, Qt::ElideRight, titleW));
    x += titleW + px(6);
    const QRectF signBox(x, midY - sign / 2, sign, sign);
    // ChatNetwork::ravlen gets the own sign drawn here; the three other networks use their badge
    // painters with their own fill and glyph colours.
    switch (row.section.network) {
    case ChatNetwork::ravlen: paintOwnSign(p, signBox, c.accent, c.onAccent); break;
    case ChatNetwork::whatsapp:
        badge_paint::whatsAppBadge(p, signBox, c.whatsAppBadgeFill, c.whatsAppBadgeGlyph, c.background);
        break;
    case ChatNetwork::instagram:
        badge_paint::instagramBadge(p, signBox, c.instagramBadgeFill, c.instagramBadgeGlyph, c.background);
        break;
    case ChatNetwork::telegram:
        badge_paint::telegramBadge(p, signBox, c.telegramBadgeFill, c.telegramBadgeGlyph, c.background);
        break;
    }
    x += sign + px(10);
    const double hairEnd = right - items;
    // On a narrow row the second hairline is skipped, and the trailing items start at right -
    // items regardless.
    if (hairEnd > x) p.fillRect(QRectF(x, midY - hair / 2, hairEnd - x, hair), c.divider);
    x = hairEnd;
    if (counters) {
        x += px(8);
        // A mention adds an "@" disc as wide as the counter is high, 4 px before the counter.
        if (row.section.hasMention()) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.mentionBadgeFill);
            p.drawEllipse(QRectF(x, midY - mh / 2, mh, mh));
            p.setPen(c.badgeText);
            p.setFont(text_layout::fontOf(theme.textStyles.badge.withWeight(700)));
            p.drawText(QRectF(x, midY - mh / 2, mh, mh), Qt::AlignCenter, u"@"_s);
            x += mh + px(4);
        }
        chat_tile::paintCounter(p, QRectF(x, midY - mh / 2, badgeW, mh), count, row.section.unreadOnlyMuted(), false,
                                theme);
        x += badgeW;
    }
    x += px(4);
    p.save();
    p.translate(x + chevron / 2, midY);
    // expand_more points down when open; a turn of 1, or a folded section that is not rolling,
    // rotates it a quarter turn counter-clockwise.
    p.rotate(-90 * row.turn.value_or(row.folded ? 1 : 0));
    glyph_icons::paintMaterialIcon(p, u"expand_more"_s, QRectF(-chevron / 2, -chevron / 2, chevron, chevron),
                                   c.secondaryText);
    p.restore();
    p.restore();
}

void paintFoundHeader(QPainter& p, const QRectF& box, const ListRow& row, const ThemeData& theme) {
    p.fillRect(box, theme.colors.groupedBackground);
    const QFont font = text_layout::fontOf(theme.textStyles.sectionHeader);
    p.setFont(font);
    p.setPen(theme.colors.sectionHeaderText);
    // The header text has 16 px insets on both sides and is elided to fit.
    const QRectF text = box.adjusted(px(16), 0, -px(16), 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(font).elidedText(row.text, Qt::ElideRight, text.width()));
}

void paintEmpty(QPainter& p, const QRectF& box, const ListRow& row, const ThemeData& theme) {
    p.setFont(text_layout::fontOf(theme.textStyles.body));
    p.setPen(theme.colors.secondaryText);
    // Unlike the headers the empty text word-wraps, centred within 24 px insets.
    p.drawText(box.adjusted(px(24), 0, -px(24), 0), Qt::AlignCenter | Qt::TextWordWrap, row.text);
}

void paintPullHint(QPainter& p, const QRectF& box, const ListRow& row, const ThemeData& theme) {
    // Letting go reveals: the colour of hiding the row, else the colour of pinning it.
    p.fillRect(box, row.reveals ? theme.colors.swipeAction : theme.colors.swipeActionIdle);
    p.save();
    // The clip keeps the text inside the band while the band is still shorter than the text.
    p.setClipRect(box);
    p.setFont(text_layout::fontOf(theme.textStyles.rowSubtitle));
    p.setPen(theme.colors.onAccent);
    p.drawText(box, Qt::AlignCenter, row.text);
    p.restore();
}

SwipeLook swipeLook(chat_selection::RowSwipe swipe, bool russian) {
    using chat_selection::RowSwipe;
    // The label text is written out in both languages here rather than taken from the
    // localization.
    const auto pick = [russian](const char* en, const char* ru) {
        return russian ? QString::fromUtf8(ru) : QString::fromUtf8(en);
    };
    switch (swipe) {
    case RowSwipe::archive: return {u"archive"_s, pick("Archive", "В архив")};
    case RowSwipe::unarchive: return {u"unarchive"_s, pick("Unarchive", "Вернуть")};
    case RowSwipe::pin: return {u"push_pin"_s, pick("Pin", "Закрепить")};
    case RowSwipe::unpin: return {u"push_pin_outlined"_s, pick("Unpin", "Открепить")};
    case RowSwipe::read: return {u"mark_chat_read"_s, pick("Read", "Прочитано")};
    case RowSwipe::unread: return {u"mark_chat_unread"_s, pick("Unread", "Не прочитано")};
    case RowSwipe::mute: return {u"volume_off"_s, pick("Mute", "Выкл. звук")};
    case RowSwipe::unmute: return {u"volume_up"_s, pick("Unmute", "Вкл. звук")};
    case RowSwipe::del: return {u"delete"_s, pick("Delete", "Удалить")};
    // RowSwipe::none falls through to a swipe_left icon with an empty label.
    case RowSwipe::none: break;
    }
    return {u"swipe_left"_s, QString()};
}

QColor swipeFill(chat_selection::RowSwipe swipe, bool inArchive, const ThemeData& theme) {
    if (swipe == chat_selection::RowSwipe::del) return theme.colors.danger;
    return inArchive ? theme.colors.swipeActionIdle : theme.colors.swipeAction;
}

void paintSwipeBand(QPainter& p, const QRectF& box, const QColor& fill, const QString& icon, const QString& label,
                    const ThemeData& theme) {
    p.fillRect(box, fill);
    // An 86 px column at the trailing edge holds a 28 px icon, a 4 px gap and one text line, the
    // three centred together vertically; the label is elided to the column's width.
    const double column = px(86);
    const QRectF col(box.right() - column, box.top(), column, box.height());
    const double icon28 = px(28);
    const QFont font = text_layout::fontOf(theme.textStyles.badge);
    const double textH = QFontMetricsF(font).height();
    const double top = col.center().y() - (icon28 + px(4) + textH) / 2;
    glyph_icons::paintMaterialIcon(p, icon, QRectF(col.center().x() - icon28 / 2, top, icon28, icon28), Qt::white);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(col.left(), top + icon28 + px(4), column, textH), Qt::AlignCenter,
               QFontMetricsF(font).elidedText(label, Qt::ElideRight, column));
}

}  // namespace list_rows
