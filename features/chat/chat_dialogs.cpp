/*
 * Builds each chat dialog as a QDialog or QFileDialog parented to the context widget, opens it
 * window-modally through one awaitable helper, and turns its finish code into a typed answer. Each
 * public coroutine holds its dialog in a QPointer, so after the await it reads child widgets only
 * while the dialog still exists, then schedules deletion with deleteLater. Buttons end the dialog
 * with fixed codes: 0 for cancel, 1 for the action, and 2 for the retry dialog's Delete. A dialog
 * destroyed while open resolves as 0, which every caller maps to its cancelled result.
 */
#include "features/chat/chat_dialogs.h"

#include "data/strings/chat_text.h"
#include "l10n/localization_scope.h"
#include "platform/async/promise.h"
#include "widgets/dialogs.h"
#include "widgets/scroll_bars.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace chat_dialogs {

namespace {

// Resolves with whichever comes first: the finished signal's code, or 0 when the dialog is
// destroyed. The finished connection uses the dialog as its context, so Qt drops it together with
// the dialog.
QCoro::Task<int> shown(QDialog* dialog) {
    async::Promise<int> finished;
    QObject::connect(dialog, &QDialog::finished, dialog, [finished](int code) mutable { finished.resolve(code); });
    // Without this, a dialog deleted while open would leave the coroutine suspended forever.
    QObject::connect(dialog, &QObject::destroyed, [finished]() mutable { finished.resolve(0); });
    // open() returns at once, so the coroutine suspends at the await until one of the two
    // connections fires.
    dialog->open();
    const int code = co_await finished;
    co_return code;
}

// Cancel on the left, the action on the right, as the shared dialogs place them.
QHBoxLayout* buttonRow(QDialog* dialog, QList<std::pair<QString, int>> buttons, bool lastDestructive) {
    // The leading stretch pushes all buttons to the right edge.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const int code = buttons[i].second;
        // Each button ends the dialog with its paired code. Only the last one can be destructive;
        // askDelete passes Cancel 0 and Delete 1 with true, so only Delete gets that style.
        row->addWidget(dialogs::dialogButton(dialog, buttons[i].first, [dialog, code] { dialog->done(code); },
                                             {.destructive = lastDestructive && i == buttons.size() - 1}));
    }
    return row;
}

}  // namespace

// Singular texts apply only when count is exactly 1. When a partner is given, the checkbox names
// them; otherwise it reads as delete for everyone.
QCoro::Task<std::optional<bool>> askDelete(QWidget* context, int count, bool offerForEveryone,
                                           std::optional<QString> partner) {
    QPointer<QDialog> dialog = new QDialog(context);
    dialog->setObjectName(u"delete-messages"_s);
    dialogs::styleDialog(dialog);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(
        dialogs::dialogTitle(dialog, count == 1 ? l10n::choose(context, u"Delete message"_s, u"Удалить сообщение"_s)
                                                : l10n::choose(context, u"Delete messages"_s, u"Удалить сообщения"_s)));
    column->addWidget(new QLabel(count == 1
                                     ? l10n::choose(context, u"Are you sure you want to delete this message?"_s,
                                                    u"Вы точно хотите удалить это сообщение?"_s)
                                     : l10n::choose(context, u"Are you sure you want to delete these messages?"_s,
                                                    u"Вы точно хотите удалить эти сообщения?"_s),
                                 dialog));
    // Stays null when the option is not offered, and then a confirmed delete answers false.
    QCheckBox* everyone = nullptr;
    if (offerForEveryone) {
        everyone =
            new QCheckBox(partner ? l10n::choose(context, u"Also delete for "_s, u"Также удалить для "_s) + *partner
                                  : l10n::choose(context, u"Delete for everyone"_s, u"Удалить для всех"_s),
                          dialog);
        everyone->setObjectName(u"delete-for-everyone"_s);
        column->addWidget(everyone);
    }
    column->addLayout(buttonRow(
        dialog,
        {{l10n::choose(context, u"Cancel"_s, u"Отмена"_s), 0}, {l10n::choose(context, u"Delete"_s, u"Удалить"_s), 1}},
        true));
    const int code = co_await shown(dialog);
    std::optional<bool> answer;
    // The order of checks matters: a null checkbox gives false without touching the dialog, and a
    // destroyed dialog gives false without reading its child checkbox, which was destroyed with
    // it.
    if (code == 1) answer = everyone && dialog && everyone->isChecked();
    if (dialog) dialog->deleteLater();
    co_return answer;
}

// Delete ends with 2 and Retry with 1; any other finish, including Escape or destruction, maps to
// none.
QCoro::Task<std::optional<bool>> askRetry(QWidget* context, QString title) {
    QPointer<QDialog> dialog = new QDialog(context);
    dialogs::styleDialog(dialog);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(dialogs::dialogTitle(dialog, title));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(dialogs::dialogButton(dialog, l10n::choose(context, u"Delete"_s, u"Удалить"_s),
                                         [d = dialog.data()] { d->done(2); },
                                         {.destructive = true, .key = u"failed-delete"_s}));
    row->addWidget(dialogs::dialogButton(dialog, l10n::choose(context, u"Retry"_s, u"Повторить"_s),
                                         [d = dialog.data()] { d->done(1); }, {.key = u"failed-retry"_s}));
    column->addLayout(row);
    const int code = co_await shown(dialog);
    if (dialog) dialog->deleteLater();
    if (code == 1) co_return true;
    if (code == 2) co_return false;
    co_return std::nullopt;
}

// Rows are added in the order of targets, so a list row index is also an index into targets.
QCoro::Task<std::optional<ForwardChoice>> pickForward(QWidget* context, QList<ChatSummary> targets,
                                                      UiLanguage language) {
    QPointer<QDialog> dialog = new QDialog(context);
    dialog->setObjectName(u"forward-picker"_s);
    dialogs::styleDialog(dialog);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(dialogs::dialogTitle(dialog, l10n::choose(context, u"Forward to…"_s, u"Переслать в…"_s)));
    auto* list = new QListWidget(dialog);
    scroll_bars::style(list);
    list->setObjectName(u"forward-targets"_s);
    for (const auto& t : targets) list->addItem(chat_text::chatTitle(language, t));
    column->addWidget(list);
    // Activating a row ends the dialog with 1, the same as pressing Send.
    QObject::connect(list, &QListWidget::itemActivated, dialog, [d = dialog.data()] { d->done(1); });
    column->addLayout(buttonRow(
        dialog,
        {{l10n::choose(context, u"Cancel"_s, u"Отмена"_s), 0}, {l10n::choose(context, u"Send"_s, u"Отправить"_s), 1}},
        false));
    const int code = co_await shown(dialog);
    std::optional<ForwardChoice> choice;
    // A Send press with no current row, or a row outside targets, gives none rather than a choice.
    if (code == 1 && dialog && list->currentRow() >= 0 && list->currentRow() < targets.size())
        choice = ForwardChoice{{targets[list->currentRow()]}, {}, true};
    if (dialog) dialog->deleteLater();
    co_return choice;
}

// The maximum date keeps future days from being picked, and the calendar opens on today.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate today) {
    QPointer<QDialog> dialog = new QDialog(context);
    dialogs::styleDialog(dialog);
    auto* column = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setMaximumDate(today);
    calendar->setSelectedDate(today);
    column->addWidget(calendar);
    column->addLayout(buttonRow(dialog,
                                {{l10n::choose(context, u"Cancel"_s, u"Отмена"_s), 0},
                                 {l10n::choose(context, u"Jump to date"_s, u"Перейти к дате"_s), 1}},
                                false));
    const int code = co_await shown(dialog);
    std::optional<QDate> day;
    if (code == 1 && dialog) day = calendar->selectedDate();
    if (dialog) dialog->deleteLater();
    co_return day;
}

// Cancel or a destroyed dialog gives an empty list. Non-local URLs are skipped, and the size is
// none when the file does not exist.
QCoro::Task<QList<DesktopFile>> pickFiles(QWidget* context) {
    QPointer<QFileDialog> dialog = new QFileDialog(context);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    const int code = co_await shown(dialog);
    QList<DesktopFile> files;
    if (code == QDialog::Accepted && dialog)
        for (const auto& url : dialog->selectedUrls()) {
            if (!url.isLocalFile()) continue;
            const QFileInfo info(url.toLocalFile());
            files.append({info.filePath(), info.fileName(), info.exists() ? std::optional(info.size()) : std::nullopt});
        }
    if (dialog) dialog->deleteLater();
    co_return files;
}

// selectFile preselects the suggested name. The first selected file is the answer; cancel or an
// empty selection gives an empty string.
QCoro::Task<QString> pickSavePlace(QWidget* context, QString suggested) {
    QPointer<QFileDialog> dialog = new QFileDialog(context);
    dialog->setObjectName(u"save-as"_s);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggested);
    const int code = co_await shown(dialog);
    QString place;
    if (code == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty())
        place = dialog->selectedFiles().first();
    if (dialog) dialog->deleteLater();
    co_return place;
}

// The Quote button is enabled only while the selection contains non-blank text. The selection is
// checked again after acceptance, because a whitespace-only pick gives none.
QCoro::Task<std::optional<TelegramQuote>> pickQuote(QWidget* context, QString text) {
    QPointer<QDialog> dialog = new QDialog(context);
    dialog->setObjectName(u"quote-picker"_s);
    dialogs::styleDialog(dialog);
    auto* column = new QVBoxLayout(dialog);
    auto* view = new QPlainTextEdit(text, dialog);
    view->setObjectName(u"quote-text"_s);
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(view);
    auto* pick = dialogs::dialogButton(dialog, l10n::choose(context, u"Quote"_s, u"Цитировать"_s),
                                       [dialog] { dialog->accept(); }, {.key = u"quote-pick"_s});
    pick->setEnabled(false);
    QObject::connect(view, &QPlainTextEdit::selectionChanged, pick,
                     [view, pick] { pick->setEnabled(!view->textCursor().selectedText().trimmed().isEmpty()); });
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(pick);
    column->addLayout(row);
    std::optional<TelegramQuote> quote;
    const int code = co_await shown(dialog);
    if (code == QDialog::Accepted && dialog) {
        const QTextCursor cursor = view->textCursor();
        // The editor marks paragraph ends with U+2029; the quote keeps the text's own breaks.
        const QString picked = cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
        // Each U+2029 is replaced by exactly one character, so the picked text's length still
        // matches the selection span measured from selectionStart.
        if (!picked.trimmed().isEmpty()) quote = TelegramQuote{picked, cursor.selectionStart()};
    }
    if (dialog) dialog->deleteLater();
    co_return quote;
}

}  // namespace chat_dialogs
