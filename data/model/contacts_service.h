#pragma once

// The user's own names for people, blocking and who may invite to groups.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/chat_extras.h"
#include "data/model/identity.h"
#include "data/model/service_topic.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

class ContactsService : public ServiceTopic {
public:
    // An absent name removes the user's own name for the person. (S)
    virtual Task<void> setContactName(QString userId, std::optional<ContactName> name) = 0;
    virtual Stream<QMap<QString, ContactName>> watchContactNames() = 0;  // (-)
    virtual Task<void> setBlocked(QString userId, bool blocked) = 0;     // (S)
    virtual Stream<QSet<QString>> watchBlockedUsers() = 0;               // (-)
    virtual Task<void> setGroupInvites(GroupInvites who) = 0;            // (S)
    // everybody when nothing is stored. (-)
    virtual Stream<GroupInvites> watchGroupInvites() = 0;
};
