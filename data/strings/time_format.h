#pragma once

// Days, clock times and "last seen" lines. Times are local date-times; a day is a
// calendar day in local time. Nothing here reads the clock: callers pass `now`.

#include "data/strings/ui_language.h"

#include <QDateTime>
#include <QString>

namespace time_format {

// Local midnight of the time's calendar day.
QDateTime dayOf(const QDateTime& time);

// Whole days from the day of `time` to the day of `now` (negative for later days).
// A day of 23 or 25 hours (clock change) still counts as one.
int daysAgo(const QDateTime& time, const QDateTime& now);

// Date separator: "Today", "Yesterday", or "d MMMM" ("d MMMM y" in another year).
QString dayLabel(const QDateTime& time, const QDateTime& now, UiLanguage language);

// "HH:mm".
QString messageTime(const QDateTime& time);

QString lastSeenText(const QDateTime& time, const QDateTime& now, UiLanguage language);

// "HH:mm" for today, the short weekday within six days, else "dd.MM.yy".
QString chatListTime(const QDateTime& time, const QDateTime& now, UiLanguage language);

// The local wall-clock time of `time` written with a CLDR date pattern, month and
// weekday names in the language.
QString formatted(const QDateTime& time, const QString& pattern, UiLanguage language);

}  // namespace time_format
