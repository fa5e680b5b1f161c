#pragma once

// The people topics of the Matrix chat service: the maker's people directory, the user's own
// names for contacts, blocked users and who may add the user to groups. The three settings
// are account data; each topic's writes run one after another in a chain of their own, each
// reading the server's copy first, so that two quick changes never lose one.

#include "data/content/contact_names.h"
#include "data/model/chat_extras.h"
#include "data/model/identity.h"
#include "data/model/models.h"
#include "data/matrix/core.h"
#include "platform/async/serial_chain.h"
#include "platform/async/stream.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class People : public std::enable_shared_from_this<People> {
public:
    explicit People(std::shared_ptr<Core> core);

    // ---- Directory ----------------------------------------------------------------
    // Not guarded: the directory client's failures are ChatException already.
    QCoro::Task<QList<Person>> everybody();
    QCoro::Task<UserIdentity> getOwnIdentity();

    // ---- Contacts, Blocking, Privacy ----------------------------------------------
    QCoro::Task<void> setContactName(QString userId, std::optional<ContactName> name);
    async::Stream<QMap<QString, ContactName>> watchContactNames();
    QCoro::Task<void> setBlocked(QString userId, bool blocked);
    async::Stream<QSet<QString>> watchBlockedUsers();
    QCoro::Task<void> setGroupInvites(GroupInvites who);
    async::Stream<GroupInvites> watchGroupInvites();

    static inline const QString ignoredType = QStringLiteral("m.ignored_user_list");
    static inline const QString privacyType = QStringLiteral("com.ravlen.privacy");
    static QSet<QString> ignoredIn(const boost::json::object* content);

private:
    QCoro::Task<void> writeContactName(QString userId, std::optional<ContactName> name);
    QCoro::Task<void> writeBlocked(QString userId, bool blocked);
    QCoro::Task<void> writeGroupInvites(GroupInvites who);

    std::shared_ptr<Core> core_;
    async::SerialChain contactWrites_;
    async::SerialChain blockingWrites_;
    async::SerialChain privacyWrites_;
    async::StreamController<bool> blockedChanged_;
    async::StreamController<bool> groupInvitesChanged_;
};
