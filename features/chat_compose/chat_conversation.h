#pragma once

// The conversation of the open chat in the desktop pane: the chat screen with the message
// composer in its bottom area, under the drop area that sends files dragged onto it.

#include "platform/providers/container.h"

#include <QString>
#include <QWidget>

#include <optional>

class ChatScreen;

namespace chat_conversation {

QWidget* make(prov::Container& container, const QString& chatId, const std::optional<QString>& title,
              QWidget* parent = nullptr);
// The screen inside a page `make` gave.
ChatScreen* screenOf(QWidget* page);

}  // namespace chat_conversation
