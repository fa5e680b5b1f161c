#pragma once

// A chat muted until a given time. The end lives on the server as the room account
// data "com.ravlen.mute": {"until": ms since the epoch}; an empty object ends it.
// A message that mentions the user always gets through a timed mute.

#include <QDateTime>
#include <QList>
#include <QString>

#include <boost/json/fwd.hpp>

#include <array>
#include <chrono>
#include <optional>

enum class MuteUnit { minutes, hours, days, weeks, months, years };

// A whole count of one unit, as the mute views show it.
struct MuteLabel {
    qint64 count = 0;
    MuteUnit unit = MuteUnit::minutes;

    bool operator==(const MuteLabel&) const = default;
};

namespace timed_mute {

using Duration = std::chrono::milliseconds;

inline constexpr const char* contentType = "com.ravlen.mute";

boost::json::object timedMuteContent(const QDateTime& end);
// None unless "until" is a whole number above 0.
std::optional<QDateTime> timedMuteEnd(const std::optional<boost::json::object>& content);
// The end while it is strictly later than now.
std::optional<QDateTime> mutedUntilOf(const std::optional<boost::json::object>& content, const QDateTime& now);

// "m.mentions" naming the room or the user.
bool mentionsUser(const boost::json::object& messageContent, const QString& userId);
bool timedMuteSilences(const boost::json::object& messageContent, const QDateTime& now,
                       const std::optional<QDateTime>& muteEnd, const QString& userId);

// The picker counts months of 31 days, the bulletin months of 30 days from 31 days on.
MuteLabel mutePickerLabel(Duration duration);
// None from 365 days on: the views show such a mute as lasting for good.
std::optional<MuteLabel> muteLeftLabel(Duration duration);
QList<MuteLabel> muteBulletinLabel(Duration duration);
// Days, hours of the day, minutes of the hour.
std::array<qint64, 3> muteButtonParts(Duration duration);

// The chosen period first, then the newest of the old ones: at most two, equal ones kept.
QList<Duration> rememberedMutePeriods(const QList<Duration>& old, Duration chosen);

}  // namespace timed_mute
