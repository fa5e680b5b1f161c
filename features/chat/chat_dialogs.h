#pragma once

// The dialogs the chat screen asks through: how to delete messages, where to forward them,
// which day to jump to, a bridged message not delivered, the files to send, where to save a
// file, and the part of a message to quote.

#include "data/model/models.h"
#include "features/bubbles/chat_screen_host.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace chat_dialogs {

// None when cancelled; else whether to delete for everyone.
QCoro::Task<std::optional<bool>> askDelete(QWidget* context, int count, bool offerForEveryone,
                                           std::optional<QString> partner);
// True: retry; false: delete; none: dismissed.
QCoro::Task<std::optional<bool>> askRetry(QWidget* context, QString title);
QCoro::Task<std::optional<ForwardChoice>> pickForward(QWidget* context, QList<ChatSummary> targets,
                                                      UiLanguage language);
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate today);
QCoro::Task<QList<DesktopFile>> pickFiles(QWidget* context);
// The save dialog starting at `suggested`; the chosen path, empty when cancelled.
QCoro::Task<QString> pickSavePlace(QWidget* context, QString suggested);
// The text read-only and selectable with one "Quote" button; the selected part, or none.
QCoro::Task<std::optional<TelegramQuote>> pickQuote(QWidget* context, QString text);

}  // namespace chat_dialogs
