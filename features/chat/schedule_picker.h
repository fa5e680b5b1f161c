#pragma once

// The time picker of scheduled messages: three wheels (day, hour, minute) and the confirm
// button naming the chosen time; its rules are plain functions.

#include "data/content/scheduled.h"
#include "data/strings/ui_language.h"

#include <QDateTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace schedule_picker {

struct Wheels {
    int day = 0;  // 0 = today, up to 365
    int hour = 0;
    int minute = 0;
    bool operator==(const Wheels&) const = default;
};

// Where the wheels start: the initial time when later than the first time offered, else that.
Wheels startOf(const QDateTime& now, const std::optional<QDateTime>& initial);
// The wheels' time; the first time offered when that lies before it.
QDateTime chosenTime(const QDateTime& now, Wheels wheels);
QString dayRowLabel(UiLanguage language, const QDateTime& now, int day);
QString scheduleButtonText(UiLanguage language, const QDateTime& chosen, const QDateTime& now, bool reminders);

// Closes with the chosen time, when-online, or nothing.
QCoro::Task<std::optional<ScheduleAt>> showSchedulePicker(QWidget* context, QDateTime now, bool reminders,
                                                          bool offersWhenOnline, std::optional<QDateTime> initial);

}  // namespace schedule_picker
