/*
 * Holds the rules of the scheduling dialog and the dialog itself. startOf turns a start time into
 * wheel positions, and chosenTime turns wheel positions back into a time that is never earlier
 * than scheduled::firstScheduleTime. dayRowLabel and scheduleButtonText build the labels.
 * showSchedulePicker builds the three list wheels, relabels the confirm button whenever a wheel
 * moves, and awaits the dialog's end as a coroutine. It returns a time, a when-online choice, or
 * nothing.
 */
#include "features/chat/schedule_picker.h"

#include "data/strings/time_format.h"
#include "l10n/localization_scope.h"
#include "platform/async/promise.h"
#include "widgets/dialogs.h"
#include "widgets/scroll_bars.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace schedule_picker {

namespace {

// The time of day is dropped so that day differences count calendar days, not 24-hour spans.
QDateTime midnightOf(const QDateTime& t) {
    return QDateTime(t.toLocalTime().date(), QTime(0, 0));
}

}  // namespace

Wheels startOf(const QDateTime& now, const std::optional<QDateTime>& initial) {
    const QDateTime first = scheduled::firstScheduleTime(now);
    const QDateTime at = (initial && *initial > first ? *initial : first).toLocalTime();
    // Rounding the hour difference absorbs days of 23 or 25 hours at clock changes. For example,
    // from 10 Mar 22:00 to 12 Mar 09:15 the midnights are 48 hours apart, which gives day 2, hour
    // 9, minute 15.
    const double hours = midnightOf(now).secsTo(midnightOf(at)) / 3600.0;
    // The day is clamped to the 366 rows of the day wheel.
    const int day = std::clamp(int(std::lround(hours / 24)), 0, 365);
    return {day, at.time().hour(), at.time().minute()};
}

QDateTime chosenTime(const QDateTime& now, Wheels w) {
    const QDate day = now.toLocalTime().date().addDays(w.day);
    const QDateTime at(day, QTime(w.hour, w.minute));
    const QDateTime first = scheduled::firstScheduleTime(now);
    // Wheel times before the first allowed time snap to it, so "today 00:00" yields the first
    // allowed time.
    return at < first ? first : at;
}

QString dayRowLabel(UiLanguage language, const QDateTime& now, int day) {
    if (day == 0) return ui_language::choose(language, u"Today"_s, u"Сегодня"_s);
    const QDateTime at(now.toLocalTime().date().addDays(day), QTime(12, 0));
    const bool thisYear = at.date().year() == now.toLocalTime().date().year();
    // The year is shown only for dates outside the current year.
    return time_format::formatted(at, thisYear ? u"EEE, d MMM"_s : u"d MMM y"_s, language);
}

QString scheduleButtonText(UiLanguage language, const QDateTime& chosen, const QDateTime& now, bool reminders) {
    const QDateTime c = chosen.toLocalTime(), n = now.toLocalTime();
    const QString t = c.toString(u"HH:mm"_s);
    // For the same local day the label reads "Send today at 14:30"; other days name the date, with
    // the year only when it differs from now.
    if (c.date() == n.date())
        return reminders ? ui_language::choose(language, u"Remind today at "_s, u"Напомнить сегодня в "_s) + t
                         : ui_language::choose(language, u"Send today at "_s, u"Отправить сегодня в "_s) + t;
    const QString d =
        time_format::formatted(c, c.date().year() == n.date().year() ? u"d MMM"_s : u"d MMM y"_s, language);
    if (reminders)
        return ui_language::choose(language, u"Remind on "_s + d + u" at "_s + t, u"Напомнить "_s + d + u" в "_s + t);
    return ui_language::choose(language, u"Send on "_s + d + u" at "_s + t, u"Отправить "_s + d + u" в "_s + t);
}

QCoro::Task<std::optional<ScheduleAt>> showSchedulePicker(QWidget* context, QDateTime now, bool reminders,
                                                          bool offersWhenOnline, std::optional<QDateTime> initial) {
    const UiLanguage language = l10n::of(context).isRussian() ? UiLanguage::russian : UiLanguage::english;
    // QPointer notices if the dialog is deleted while the coroutine waits.
    QPointer<QDialog> dialog = new QDialog(context);
    dialog->setObjectName(u"schedule-picker"_s);
    dialogs::styleDialog(dialog);
    auto* column = new QVBoxLayout(dialog);
    auto* head = new QHBoxLayout;
    head->addWidget(
        dialogs::dialogTitle(
            dialog, reminders ? ui_language::choose(language, u"Set a Reminder"_s, u"Установить напоминание"_s)
                              : ui_language::choose(language, u"Schedule Message"_s, u"Запланировать сообщение"_s)),
        1);
    // result lives in the coroutine frame, which waits for the dialog to finish, so the button
    // lambdas can write to it by reference.
    std::optional<ScheduleAt> result;
    if (offersWhenOnline) {
        auto* online = new QPushButton(
            ui_language::choose(language, u"Send When Online"_s, u"Отправить, когда будет в сети"_s), dialog);
        online->setObjectName(u"schedule-when-online"_s);
        QObject::connect(online, &QPushButton::clicked, dialog, [&result, d = dialog.data()] {
            result = ScheduleAt{true, std::nullopt};
            // Code 1 marks a choice. Any other close, such as Escape, returns nothing.
            d->done(1);
        });
        head->addWidget(online);
    }
    column->addLayout(head);
    const Wheels start = startOf(now, initial);
    auto wheel = [&](const QString& key, int rows, int at, const std::function<QString(int)>& label, int stretch,
                     QHBoxLayout* row) {
        auto* list = new QListWidget(dialog);
        scroll_bars::style(list);
        list->setObjectName(key);
        for (int i = 0; i < rows; ++i) list->addItem(label(i));
        list->setCurrentRow(at);
        // Each wheel is five rows of 42 pixels tall.
        list->setFixedHeight(5 * 42);
        row->addWidget(list, stretch);
        return list;
    };
    auto* wheels = new QHBoxLayout;
    // The row counts match the ranges: 366 days (0–365), 24 hours and 60 minutes.
    auto* days = wheel(
        u"schedule-day"_s, 366, start.day, [&](int d) { return dayRowLabel(language, now, d); }, 5, wheels);
    auto* hours = wheel(
        u"schedule-hour"_s, 24, start.hour, [](int h) { return QStringLiteral("%1").arg(h, 2, 10, QChar(u'0')); }, 2,
        wheels);
    auto* minutes = wheel(
        u"schedule-minute"_s, 60, start.minute, [](int m) { return QStringLiteral("%1").arg(m, 2, 10, QChar(u'0')); },
        2, wheels);
    column->addLayout(wheels);
    auto* confirm = new QPushButton(dialog);
    confirm->setObjectName(u"schedule-confirm"_s);
    confirm->setMinimumHeight(48);
    auto chosen = [=] {
        // currentRow() is -1 when no row is current, so each wheel is floored at 0.
        return chosenTime(now, {std::max(0, days->currentRow()), std::max(0, hours->currentRow()),
                                std::max(0, minutes->currentRow())});
    };
    auto relabel = [=] { confirm->setText(scheduleButtonText(language, chosen(), now, reminders)); };
    relabel();
    // Any wheel change rewrites the button with the clamped time it would confirm.
    for (auto* list : {days, hours, minutes}) QObject::connect(list, &QListWidget::currentRowChanged, dialog, relabel);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [&result, chosen, d = dialog.data()] {
        result = ScheduleAt{false, chosen()};
        d->done(1);
    });
    column->addWidget(confirm);
    async::Promise<int> finished;
    QObject::connect(dialog, &QDialog::finished, dialog, [finished](int code) mutable { finished.resolve(code); });
    // If the dialog is destroyed without finishing, for example with its parent, the wait still
    // ends with code 0.
    QObject::connect(dialog, &QObject::destroyed, [finished]() mutable { finished.resolve(0); });
    dialog->open();
    const int code = co_await finished;
    // The dialog is deleted only if it still exists.
    if (dialog) dialog->deleteLater();
    if (code != 1) co_return std::nullopt;
    co_return result;
}

}  // namespace schedule_picker
