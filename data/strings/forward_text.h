#pragma once
// The texts of forwarding: the notice after messages were forwarded, the two lines
// of the forward strip above the message input, and the status line of each chat
// row in the forward picker. `desktop` is the wide layout, false the narrow one.

#include "data/model/chat_enums.h"
#include "data/model/models.h"
#include "data/strings/ui_language.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace forward_text {

QString forwardedNotice(UiLanguage language, const QList<ChatSummary>& targets, int messageCount, bool desktop);
QString forwardStripTitle(UiLanguage language, const QList<ChatMessage>& messages, bool desktop);
QString forwardStripText(UiLanguage language, const QList<ChatMessage>& messages, bool desktop);
// The status text and whether the partner is online.
std::pair<QString, bool> forwardRowStatus(UiLanguage language, const ChatSummary& chat, const QDateTime& now,
                                          const std::optional<UserPresence>& presence);
// Full names and first names of the distinct senders, in order of first appearance.
std::pair<QStringList, QStringList> senders(UiLanguage language, const QList<ChatMessage>& messages);
// On one line: line feeds and the blanks around them become one blank.
QString preview(UiLanguage language, const ChatMessage& message);
// None for mixed kinds or no messages.
std::optional<MessageKind> commonKind(const QList<ChatMessage>& messages);

}  // namespace forward_text
