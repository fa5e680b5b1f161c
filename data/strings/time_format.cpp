/*
 * Formats times for chat display in local time: day separators, clock times, last-seen lines and
 * chat list stamps. daysAgo compares the local midnights from dayOf, and each label uses that
 * count to choose between a relative word, a clock time and a date. Month and weekday names go
 * through ICU in formatted, while numeric dates use Qt's own formatting.
 */
#include "data/strings/time_format.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace time_format {

QDateTime dayOf(const QDateTime& time) {
    return QDateTime(time.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
}

int daysAgo(const QDateTime& time, const QDateTime& now) {
    const qint64 ms = dayOf(now).toMSecsSinceEpoch() - dayOf(time).toMSecsSinceEpoch();
    const qint64 hours = ms / 3'600'000;  // truncated toward zero
    // Rounding whole hours over 24 gives 23 h → 0.96 → 1 and 25 h → 1.04 → 1, and 47 h → 1.96 → 2.
    return static_cast<int>(std::round(static_cast<double>(hours) / 24.0));
}

QString formatted(const QDateTime& time, const QString& pattern, UiLanguage language) {
    // The wall-clock fields are formatted as if they were UTC, so ICU's own idea of
    // the time zone never differs from Qt's.
    const QDateTime local = time.toLocalTime();
    const QDateTime asUtc(local.date(), local.time(), Qt::UTC);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(ui_language::choose(language, "en", "ru"));
    icu::SimpleDateFormat format(icu::UnicodeString(reinterpret_cast<const char16_t*>(pattern.utf16()), pattern.size()),
                                 locale, status);
    // A pattern ICU rejects falls back to Qt's formatting of the local time with the same pattern.
    if (U_FAILURE(status)) return local.toString(pattern);
    // GMT matches the UTC date-time built above, so the written fields are the local wall-clock
    // ones.
    format.setTimeZone(*icu::TimeZone::getGMT());
    icu::UnicodeString out;
    format.format(static_cast<UDate>(asUtc.toMSecsSinceEpoch()), out);
    // Copies ICU's UTF-16 buffer by its length, so no terminator is needed.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

QString dayLabel(const QDateTime& time, const QDateTime& now, UiLanguage language) {
    const int days = daysAgo(time, now);
    // Later days, with negative counts, also read "Today".
    if (days < 1) return ui_language::choose(language, u"Today"_s, u"Сегодня"_s);
    if (days == 1) return ui_language::choose(language, u"Yesterday"_s, u"Вчера"_s);
    // Both years are taken in local time; the year is written only when they differ.
    const bool sameYear = time.toLocalTime().date().year() == now.toLocalTime().date().year();
    return formatted(time, sameYear ? u"d MMMM"_s : u"d MMMM y"_s, language);
}

QString messageTime(const QDateTime& time) {
    return time.toLocalTime().toString(u"HH:mm"_s);
}

QString lastSeenText(const QDateTime& time, const QDateTime& now, UiLanguage language) {
    const int days = daysAgo(time, now);
    const QString clock = messageTime(time);
    // Today and later days give the clock time only.
    if (days < 1) return ui_language::choose(language, u"last seen at "_s, u"был(а) в "_s) + clock;
    if (days == 1) return ui_language::choose(language, u"last seen yesterday at "_s, u"был(а) вчера в "_s) + clock;
    const QDateTime local = time.toLocalTime();
    const bool sameYear = local.date().year() == now.toLocalTime().date().year();
    // From two days back only the date is shown, with a two-digit year when the year differs.
    const QString date = local.toString(sameYear ? u"dd.MM"_s : u"dd.MM.yy"_s);
    return ui_language::choose(language, u"last seen "_s, u"был(а) "_s) + date;
}

QString chatListTime(const QDateTime& time, const QDateTime& now, UiLanguage language) {
    const int days = daysAgo(time, now);
    // Today and any later day show the clock time.
    if (days <= 0) return messageTime(time);
    // Two to six days back show the short weekday name from the ICU pattern "E".
    if (days <= 6) return formatted(time, u"E"_s, language);
    return time.toLocalTime().toString(u"dd.MM.yy"_s);
}

}  // namespace time_format
