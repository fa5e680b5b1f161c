/*
 * Stores a chat's mute end as an epoch-milliseconds "until" field and reads it back as a time. It
 * also decides whether a message breaks through the mute, and turns mute lengths into the counts
 * each view shows. mutedUntilOf and timedMuteSilences compare against a now given by the caller
 * rather than reading a clock. Each label function works on whole seconds but truncates or rounds
 * up in its own way, so one duration can read differently in the picker, the bulletin, the
 * time-left text and the button.
 */
#include "data/content/timed_mute.h"

#include <boost/json/value.hpp>

#include <cmath>

namespace timed_mute {

namespace bj = boost::json;

bj::object timedMuteContent(const QDateTime& end) {
    bj::object content;
    content["until"] = end.toMSecsSinceEpoch();
    return content;
}

namespace {

// A JSON integer, or a real number without a fraction that fits.
std::optional<qint64> wholeNumber(const bj::value& v) {
    // Doubles are accepted only when whole and within 9e15, which is below 2^53, so they convert
    // exactly; 1.5 or a NaN gives none.
    if (v.is_int64()) return v.as_int64();
    if (v.is_uint64()) {
        if (v.as_uint64() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
        return static_cast<qint64>(v.as_uint64());
    }
    if (v.is_double()) {
        const double d = v.as_double();
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.0e15) return std::nullopt;
        return static_cast<qint64>(d);
    }
    return std::nullopt;
}

}  // namespace

std::optional<QDateTime> timedMuteEnd(const std::optional<bj::object>& content) {
    if (!content) return std::nullopt;
    const auto* until = content->if_contains("until");
    if (!until) return std::nullopt;
    const auto ms = wholeNumber(*until);
    // A value of 0 or below means no mute, the same as a missing field.
    if (!ms || *ms <= 0) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms);
}

std::optional<QDateTime> mutedUntilOf(const std::optional<bj::object>& content, const QDateTime& now) {
    auto end = timedMuteEnd(content);
    // An end equal to now already counts as over.
    if (end && *end > now) return end;
    return std::nullopt;
}

bool mentionsUser(const bj::object& messageContent, const QString& userId) {
    const auto* mentions = messageContent.if_contains("m.mentions");
    if (!mentions || !mentions->is_object()) return false;
    const auto& m = mentions->get_object();
    // A room-wide mention breaks through whatever user_ids holds.
    if (const auto* room = m.if_contains("room"); room && room->is_bool() && room->get_bool()) return true;
    const auto* ids = m.if_contains("user_ids");
    if (!ids || !ids->is_array()) return false;
    // Ids are compared as UTF-8 bytes, with no case folding or normalisation.
    const QByteArray wanted = userId.toUtf8();
    for (const auto& id : ids->get_array()) {
        if (id.is_string() && std::string_view(id.get_string()) == std::string_view(wanted.constData(), wanted.size()))
            return true;
    }
    return false;
}

bool timedMuteSilences(const bj::object& messageContent, const QDateTime& now, const std::optional<QDateTime>& muteEnd,
                       const QString& userId) {
    // A missing or past end never silences; a live one silences only messages that do not mention
    // the user.
    return muteEnd && *muteEnd > now && !mentionsUser(messageContent, userId);
}

namespace {
constexpr qint64 minute = 60, hour = 3600, day = 86400;

qint64 secondsOf(Duration d) {
    return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}
// Rounded up; only for durations that are not negative.
qint64 ceilDiv(qint64 a, qint64 b) {
    // Rounds up for positive a: ceilDiv(5400, 3600) is 2. For a of 0 or below it is plain
    // division.
    return a <= 0 ? a / b : (a + b - 1) / b;
}
}  // namespace

// The thresholds in minutes are an hour, a day (1440), a week (10080), 31 days (44640) and 365
// days (525600). For example, 10 days is 14400 minutes, which gives 1 week. 40 days is 57600
// minutes, which gives 40/31 = 1 month.
MuteLabel mutePickerLabel(Duration duration) {
    const qint64 s = secondsOf(duration);
    const qint64 m = s / minute;
    const qint64 days = s / day;
    if (m < 60) return {m, MuteUnit::minutes};
    if (m < 1440) return {s / hour, MuteUnit::hours};
    if (m < 10080) return {days, MuteUnit::days};
    if (m < 44640) return {days / 7, MuteUnit::weeks};
    if (m >= 525600) return {days / 365, MuteUnit::years};
    return {days / 31, MuteUnit::months};
}

QList<MuteLabel> muteBulletinLabel(Duration duration) {
    const qint64 s = secondsOf(duration);
    const qint64 days = s / day;
    // Durations from 7 to 30 days split into weeks plus leftover days: 10 days gives 1 week and 3
    // days. From 31 days on, 45 days gives 45/30 = 1 month.
    if (s < hour) return {{s / minute, MuteUnit::minutes}};
    if (s < day) return {{s / hour, MuteUnit::hours}};
    if (s < 7 * day) return {{days, MuteUnit::days}};
    if (s >= 31 * day) return {{days / 30, MuteUnit::months}};
    QList<MuteLabel> labels{{days / 7, MuteUnit::weeks}};
    if (days % 7 != 0) labels.append({days % 7, MuteUnit::days});
    return labels;
}

std::optional<MuteLabel> muteLeftLabel(Duration duration) {
    const qint64 s = secondsOf(duration);
    // Minutes are truncated, so 59 seconds shows 0 minutes. Hours and days are rounded up: 90
    // minutes shows 2 hours, and 25 hours shows 2 days.
    if (s < hour) return MuteLabel{s / minute, MuteUnit::minutes};
    if (s < day) return MuteLabel{ceilDiv(s, hour), MuteUnit::hours};
    if (s >= 365 * day) return std::nullopt;
    return MuteLabel{ceilDiv(s, day), MuteUnit::days};
}

std::array<qint64, 3> muteButtonParts(Duration duration) {
    const qint64 s = secondsOf(duration);
    // 90061 seconds gives {1, 1, 1}: one day, one hour of the day, one minute of the hour.
    return {s / day, (s / hour) % 24, (s / minute) % 60};
}

QList<Duration> rememberedMutePeriods(const QList<Duration>& old, Duration chosen) {
    // Old {1h, 8h} with chosen 8h gives {8h, 1h}. Old {1h} with chosen 1h gives {1h, 1h}, since
    // duplicates are not removed.
    QList<Duration> next{chosen};
    if (!old.isEmpty()) next.append(old.front());
    return next;
}

}  // namespace timed_mute
