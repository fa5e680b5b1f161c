#pragma once

// Administration, forwarded to the administration client.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/models.h"
#include "data/model/service_records.h"
#include "data/model/service_topic.h"

#include <QList>
#include <QString>

#include <optional>

class AdminService : public ServiceTopic {
public:
    virtual Task<bool> isAdmin() = 0;               // (C)
    virtual Task<AdminSummary> adminSummary() = 0;  // (C)
    virtual Task<AdminPeoplePage> adminPeople(std::optional<QString> query, std::optional<QString> cursor,
                                              AdminSort sort) = 0;  // (C)
    virtual Task<AdminPerson> adminPerson(qint64 personId) = 0;     // (C)
    // The person after the action. (C)
    virtual Task<AdminPerson> adminAct(qint64 personId, AdminAction action) = 0;
    virtual Task<AdminJournal> adminJournal(qint64 personId) = 0;            // (C)
    virtual Task<AdminLogPage> adminLog(std::optional<QString> cursor) = 0;  // (C)
    virtual Task<QList<AdminServiceAccount>> adminServiceAccounts() = 0;     // (C)
    // Uploads the picture to the homeserver first; none removes the avatar. (G)
    virtual Task<AdminServiceAccount> adminSetServiceAvatar(QString accountKey,
                                                            std::optional<OutgoingFile> picture) = 0;
    virtual Task<AdminServiceAccount> adminSetServiceHidden(QString accountKey, bool hidden) = 0;  // (C)
};
