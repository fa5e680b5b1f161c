#pragma once

// A chat's shown messages: paging, read marks, typing.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/chat_enums.h"
#include "data/model/models.h"
#include "data/model/service_topic.h"
#include "data/model/unread_start.h"

#include <QList>
#include <QString>

#include <optional>

class TimelineService : public ServiceTopic {
public:
    // Shown messages, newest first; an empty list first while the chat is unknown. (-)
    virtual Stream<QList<ChatMessage>> watchMessages(QString chatId) = 0;
    // `more` when no timeline is open; concurrent calls for one chat share a request. (Q)
    virtual Task<OlderMessages> loadOlder(QString chatId) = 0;
    virtual Task<void> markRead(QString chatId) = 0;                           // (Q)
    virtual Task<void> markReadUpTo(QString chatId, QString eventId) = 0;      // never backwards (Q)
    virtual Task<QList<Person>> readers(QString chatId, QString eventId) = 0;  // (G)
    virtual Task<void> setTyping(QString chatId, bool typing) = 0;             // times out after 30 s (Q)
    virtual Task<std::optional<UnreadStart>> unreadStart(QString chatId) = 0;  // (Q)
};
