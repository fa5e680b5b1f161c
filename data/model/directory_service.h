#pragma once

// People, identities and usernames, forwarded to the directory client.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/identity.h"
#include "data/model/models.h"
#include "data/model/service_topic.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

class DirectoryService : public ServiceTopic {
public:
    virtual Task<QList<Person>> everybody() = 0;                                          // (C)
    virtual Task<std::optional<UserIdentity>> resolveUser(QString text) = 0;              // (C)
    virtual Task<QMap<QString, UserIdentity>> getIdentities(QList<QString> userIds) = 0;  // (C)
    virtual Task<UserIdentity> getOwnIdentity() = 0;                                      // (C)
    virtual Task<UsernameAvailability> checkUsername(QString username) = 0;               // (C)
    // usernameInvalid, usernameTaken or usernameChangeLimit. (C)
    virtual Task<UserIdentity> setUsername(QString username) = 0;
    virtual Task<QList<UserIdentity>> searchUsernames(QString query) = 0;  // (C)
    virtual Task<QSet<QString>> verifiedPeople() = 0;                      // (C)
};
