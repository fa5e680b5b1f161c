#pragma once

// The questions the actions on chosen chats ask, shared by the chat list and the archive:
// the notice of a limit and the choice of a mute period.

#include "features/chat_list/chat_actions.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace action_dialogs {

// The notice dialog ("limit-dialog"); completes when it is closed.
QCoro::Task<void> sayLimit(QWidget* context, QString text);
// The mute periods ("mute-sheet"); none when closed without a choice.
QCoro::Task<std::optional<MuteChoice>> askMute(QWidget* context, bool russian);

}  // namespace action_dialogs
