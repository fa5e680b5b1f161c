#pragma once

// The facts at a message's end: the "edited" mark, the time and, for own messages, the
// status mark; in a bubble, over a picture, or in the pill of a bubbleless row.

#include "data/model/models.h"
#include "data/strings/ui_language.h"

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QPainter>
#include <QSizeF>

enum class MetaPlace { bubble, picture, service };

namespace message_meta {

inline constexpr double kStatusBox = 16.714285714285715;  // the double tick at size 12
inline constexpr double kStatusGap = 3.7857142857142847;

struct MetaLook {
    QFont font;
    QColor color;
    QColor pending;  // the clock while sending
    QColor error;    // failed marks
    QColor onError;
};

// "edited 12:34" (or the time alone); the status box follows for own messages.
QString metaText(const ChatMessage& message, UiLanguage language);
QSizeF metaSize(const ChatMessage& message, UiLanguage language, const QFont& font);
void paintMeta(QPainter& p, QPointF topLeft, const ChatMessage& message, UiLanguage language, const MetaLook& look);
void paintStatusMark(QPainter& p, const QRectF& box, MessageStatus status, const MetaLook& look);

// The desktop tooltip: the full date, the edit date, the author; English for "en", else Russian.
QString dateTooltipText(const ChatMessage& message, const QLocale& locale, const std::optional<QString>& author);

// The pill over a bubbleless picture: radius 12, 6 across and 2 down around the meta.
QSizeF metaPillSize(const ChatMessage& message, UiLanguage language, const QFont& font);
void paintMetaPill(QPainter& p, QPointF topLeft, const ChatMessage& message, UiLanguage language, const MetaLook& look,
                   const QColor& fill);

}  // namespace message_meta
