#pragma once

// The dialogs the chat screen asks through: how to delete messages, where to forward them,
// which day to jump to, a bridged message not delivered, and the files to send.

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

}  // namespace chat_dialogs
