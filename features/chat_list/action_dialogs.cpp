/*
 * Two coroutine helpers for the chat list's questions. Each one shows a widget, waits on an
 * async::Promise that the widget's signals resolve, and then schedules the widget for deletion if
 * it still exists. sayLimit waits for a notice dialog to close. askMute turns a popup menu's pick
 * into a MuteChoice, or none when the menu is dismissed.
 */
#include "features/chat_list/action_dialogs.h"

#include "platform/async/promise.h"
#include "widgets/dialogs.h"
#include "widgets/popup_menu.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace action_dialogs {

// Completes when the dialog finishes (any button or Escape) or when it is destroyed, for example
// together with its parent context.
QCoro::Task<void> sayLimit(QWidget* context, QString text) {
    // A QPointer lets the code check, after the await, whether the dialog still exists before
    // deleting it.
    QPointer<QDialog> dialog = new QDialog(context);
    dialog->setObjectName(u"limit-dialog"_s);
    dialogs::styleDialog(dialog);
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(text, dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addWidget(
        dialogs::dialogButton(dialog, u"OK"_s, [d = dialog.data()] { d->accept(); }, {.key = u"limit-ok"_s}), 0,
        Qt::AlignRight);
    async::Promise<int> closed;
    // Both connections capture copies of the same promise, so either path ends the wait.
    QObject::connect(dialog, &QDialog::finished, dialog, [closed](int code) mutable { closed.resolve(code); });
    QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.resolve(0); });
    dialog->open();
    co_await closed;
    if (dialog) dialog->deleteLater();
}

// Each item resolves with its index; a dismissed menu or a destroyed menu resolves with -1.
QCoro::Task<std::optional<MuteChoice>> askMute(QWidget* context, bool russian) {
    QPointer<PopupMenu> menu = new PopupMenu(context);
    menu->setObjectName(u"mute-sheet"_s);
    async::Promise<int> chosen;
    const QList<std::pair<QString, QString>> items{
        {russian ? u"Выключить на 1 час"_s : u"Mute for 1 hour"_s, u"mute-sheet-0"_s},
        {russian ? u"Выключить на 8 часов"_s : u"Mute for 8 hours"_s, u"mute-sheet-1"_s},
        {russian ? u"Выключить на 2 дня"_s : u"Mute for 2 days"_s, u"mute-sheet-2"_s},
        {russian ? u"Выключить"_s : u"Disable"_s, u"mute-sheet-forever"_s},
    };
    for (int i = 0; i < items.size(); ++i) {
        QAction* a = menu->addAction(items[i].first);
        a->setObjectName(items[i].second);
        QObject::connect(a, &QAction::triggered, menu, [chosen, i]() mutable { chosen.resolve(i); });
    }
    // The -1 is deferred one turn so that an item's own resolve, signalled in the same turn as the
    // hide, is handled first.
    QObject::connect(menu, &PopupMenu::aboutToHide, menu,
                     [chosen]() mutable { QTimer::singleShot(0, [chosen]() mutable { chosen.resolve(-1); }); });
    QObject::connect(menu, &QObject::destroyed, [chosen]() mutable { chosen.resolve(-1); });
    // Pops up at the centre of the context widget.
    menu->popup(context->mapToGlobal(context->rect().center()));
    const int choice = co_await chosen;
    if (menu) menu->deleteLater();
    using namespace std::chrono;
    // Index 2 is "2 days", so 48 hours. Index 3 has no period. -1 and any other value give
    // nullopt.
    switch (choice) {
    case 0: co_return MuteChoice{MuteChoice::Kind::period, hours(1)};
    case 1: co_return MuteChoice{MuteChoice::Kind::period, hours(8)};
    case 2: co_return MuteChoice{MuteChoice::Kind::period, hours(48)};
    case 3: co_return MuteChoice{MuteChoice::Kind::forever, {}};
    default: co_return std::nullopt;
    }
}

}  // namespace action_dialogs
