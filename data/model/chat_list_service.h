#pragma once

// The list of chats and the ways to a new one.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/models.h"
#include "data/model/service_topic.h"

#include <QList>
#include <QString>

class ChatListService : public ServiceTopic {
public:
    // The whole list once the first sync is done, then after every change. (-)
    virtual Stream<QList<ChatSummary>> watchChats() = 0;
    // Waits for the first sync (30 s at most), finds or creates the saved-messages chat. (G)
    virtual Task<QString> openSavedMessages() = 0;
    // `user` is a user id or a bare name; userNotFound without a profile; reuses a direct chat. (G)
    virtual Task<QString> startDirectChat(QString user) = 0;
    // Empty for a query of blanks; the user directory without the user. (G)
    virtual Task<QList<Person>> searchPeople(QString query) = 0;
};
