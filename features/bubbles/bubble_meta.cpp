/*
 * Measures and paints a message's meta: an optional edited word, the local HH:mm time and, for own
 * messages, a status mark in a fixed box after a gap. metaSize and paintMeta walk the same pieces
 * with the same widths and gap, so the painted meta fits the size the layout reserved. The pill
 * functions pad that size and paint the meta inset inside it. dateTooltipText builds the longer
 * hover text on its own.
 */
#include "features/bubbles/bubble_meta.h"

#include "widgets/check_painter.h"
#include "widgets/text_layout.h"

#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace message_meta {

namespace {

QString editedWord(UiLanguage language) {
    return language == UiLanguage::russian ? u"изменено"_s : u"edited"_s;
}

}  // namespace

QString metaText(const ChatMessage& message, UiLanguage language) {
    const QString time = message.time.toLocalTime().toString(u"HH:mm"_s);
    return message.edited ? editedWord(language) + u" "_s + time : time;
}

QSizeF metaSize(const ChatMessage& message, UiLanguage language, const QFont& font) {
    const QFontMetricsF fm(font);
    // "edited", a gap of 4, then the time: the gap stands in for the space of metaText.
    double w = text_layout::lineWidth(message.time.toLocalTime().toString(u"HH:mm"_s), font);
    if (message.edited) w += text_layout::lineWidth(editedWord(language), font) + 4;
    if (message.isMine) w += kStatusGap + kStatusBox;
    // Width is rounded up to whole pixels, and height is at least 12 even for a small font.
    return QSizeF(std::ceil(w), std::max(12.0, std::ceil(fm.height())));
}

void paintStatusMark(QPainter& p, const QRectF& box, MessageStatus status, const MetaLook& look) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (status) {
    case MessageStatus::sending: {
        // A 12x12 clock, right-aligned in the box and vertically centred, with one hand 3.2 up and
        // one 2.4 right.
        const QRectF clock(box.right() - 12, box.center().y() - 6, 12, 12);
        p.setPen(QPen(look.pending, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(clock.adjusted(1, 1, -1, -1));
        p.drawLine(clock.center(), clock.center() + QPointF(0, -3.2));
        p.drawLine(clock.center(), clock.center() + QPointF(2.4, 0));
        break;
    }
    case MessageStatus::sent:
    case MessageStatus::read: {
        const bool doubled = status == MessageStatus::read;
        // The tick area's size comes from check_mark; translating puts its right edge at the box's
        // right and centres it vertically.
        const QSizeF area = check_mark::boxOf(12, doubled);
        p.translate(box.right() - area.width(), box.center().y() - area.height() / 2);
        check_mark::paint(p, area, 12, doubled, look.color);
        break;
    }
    // An error is an outlined circle with an exclamation mark; a failure below is a filled circle
    // with the mark in onError.
    case MessageStatus::error: {
        const QRectF mark(box.right() - 14, box.center().y() - 7, 14, 14);
        p.setPen(QPen(look.error, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(mark.adjusted(1.5, 1.5, -1.5, -1.5));
        p.drawLine(QPointF(mark.center().x(), mark.top() + 4), QPointF(mark.center().x(), mark.center().y() + 1));
        p.drawPoint(QPointF(mark.center().x(), mark.bottom() - 4));
        break;
    }
    case MessageStatus::failed: {
        const QRectF mark(box.right() - 14, box.center().y() - 7, 14, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(look.error);
        p.drawEllipse(mark);
        p.setPen(QPen(look.onError, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(mark.center().x(), mark.top() + 3.5), QPointF(mark.center().x(), mark.center().y() + 1));
        p.drawPoint(QPointF(mark.center().x(), mark.bottom() - 3.5));
        break;
    }
    }
    // save and restore keep antialiasing, pens, brushes and the sent/read translation from leaking
    // into later painting.
    p.restore();
}

void paintMeta(QPainter& p, QPointF topLeft, const ChatMessage& message, UiLanguage language, const MetaLook& look) {
    const QSizeF size = metaSize(message, language, look.font);
    p.setFont(look.font);
    p.setPen(look.color);
    const QFontMetricsF fm(look.font);
    // The text is centred vertically in the meta height, which can exceed the font height when the
    // minimum of 12 applies.
    const double baseline = topLeft.y() + (size.height() - fm.height()) / 2 + fm.ascent();
    double x = topLeft.x();
    if (message.edited) {
        p.drawText(QPointF(x, baseline), editedWord(language));
        // The same gap of 4 that metaSize counts, so the time lands where the size expects it.
        x += text_layout::lineWidth(editedWord(language), look.font) + 4;
    }
    const QString time = message.time.toLocalTime().toString(u"HH:mm"_s);
    p.drawText(QPointF(x, baseline), time);
    x += text_layout::lineWidth(time, look.font);
    if (message.isMine)
        paintStatusMark(p, QRectF(x + kStatusGap, topLeft.y(), kStatusBox, size.height()), message.status, look);
}

QString dateTooltipText(const ChatMessage& message, const QLocale& locale, const std::optional<QString>& author) {
    // Any locale whose name starts with "en" gets English; every other locale gets Russian.
    const bool english = locale.name().startsWith(u"en"_s);
    const QLocale in = english ? QLocale(QLocale::English) : QLocale(QLocale::Russian);
    const QString pattern = english ? u"dddd, MMMM d, yyyy h:mm:ss AP"_s : u"dddd, d MMMM yyyy 'г.', HH:mm:ss"_s;
    QStringList lines{in.toString(message.time.toLocalTime(), pattern)};
    // The edit line needs both the edited flag and an edit time.
    if (message.edited && message.editedAt)
        lines << (english ? u"Edited: "_s : u"Изменено: "_s) + in.toString(message.editedAt->toLocalTime(), pattern);
    if (author) lines << *author;
    return lines.join(u'\n');
}

QSizeF metaPillSize(const ChatMessage& message, UiLanguage language, const QFont& font) {
    // Padding of 12 across and 4 down gives 6 at each side and 2 above and below, matching the
    // offset in paintMetaPill.
    return metaSize(message, language, font) + QSizeF(12, 4);
}

void paintMetaPill(QPainter& p, QPointF topLeft, const ChatMessage& message, UiLanguage language, const MetaLook& look,
                   const QColor& fill) {
    const QSizeF size = metaPillSize(message, language, look.font);
    QPainterPath pill;
    // The radius is capped at half the height, so a short pill gets fully rounded ends.
    pill.addRoundedRect(QRectF(topLeft, size), std::min(12.0, size.height() / 2), std::min(12.0, size.height() / 2));
    p.fillPath(pill, fill);
    paintMeta(p, topLeft + QPointF(6, 2), message, language, look);
}

}  // namespace message_meta
