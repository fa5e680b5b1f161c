#pragma once

// The rules behind the message menu's actions that need no window: what a copy takes,
// which message Up edits, whether a double tap reacts, the notice after saving a file, and
// the text size of service lines.

#include "features/bubbles/chat_items.h"

#include <QString>

#include <optional>

namespace message_menu {

// The text copied for a message of an album: the one caption when exactly one member has
// text, else the chosen message's own text.
QString copyText(const MessagePtr& chosen, const QList<MessagePtr>& album);

// The newest own text message that was delivered (latest time; on equal times the first in
// the newest-first list).
MessagePtr lastEditable(const QList<MessagePtr>& newestFirst);

// A double tap reacts only on delivered messages, and only where reactions are allowed.
bool doubleTapReacts(const ChatMessage& message, bool reactionsAllowed);

enum class SavedNotice { video, photo, file, failed };
SavedNotice savedNotice(const QString& mimeType, bool saved);
// On the desktop every file, a video or photo too, is kept in the Downloads folder: the
// notice names that folder instead of a gallery.
QString savedNoticeText(SavedNotice notice, bool russian, bool desktop);

// max(size, 16) − 2.
double telegramServiceSize(double messageTextSize);

}  // namespace message_menu
