/*
 * Implements the people topics over the Matrix client: the directory listing turned into Person
 * entries, and three account-data settings (contact names, the ignored-users list, who may add the
 * user to groups). Each setter queues its write on that topic's own SerialChain and runs the
 * private write through core_->guard. Each write reads the stored account data, returns without
 * writing when nothing would change, writes the new content and then signals, so the matching
 * watch stream looks again. Each watch stays silent until the chats are known, then emits only
 * when its value differs from the last one it emitted.
 */
#include "data/matrix/people.h"

#include "data/matrix/account_writes.h"
#include "data/matrix/watch_stream.h"
#include "data/web/directory_client.h"
#include "platform/json/json.h"
#include "platform/matrix/timeline.h"

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace {

// Drops the first character and keeps what comes before the first colon, so "@ann:server" gives
// "ann"; an id without a colon gives everything after its first character.
QString localPart(const QString& userId) {
    return userId.mid(1).section(u':', 0, 0);
}

// The reasons a people watch looks again: every sync, every chats change, and its own signal.
std::function<std::vector<async::Subscription>(std::function<void()>)>
peopleReasons(std::shared_ptr<Core> core, std::optional<async::Stream<bool>> signal) {
    // Each listener ignores its payload and only pokes, so the watch's look alone decides whether
    // anything changed.
    return [core, signal](std::function<void()> poke) {
        std::vector<async::Subscription> subscriptions;
        subscriptions.push_back(core->client->syncs().listen([poke](const matrix::SyncUpdatePtr&) { poke(); }));
        subscriptions.push_back(
            core->chatsChanged().stream().listen([poke](const std::optional<QString>&) { poke(); }));
        // Without a signal, only syncs and chats changes poke.
        if (signal) subscriptions.push_back(signal->listen([poke](bool) { poke(); }));
        return subscriptions;
    };
}

}  // namespace

People::People(std::shared_ptr<Core> core) : core_(std::move(core)) {}

// ---- Directory -----------------------------------------------------------------------

QCoro::Task<QList<Person>> People::everybody() {
    // Keeps this object alive while the coroutine is suspended on the directory.
    auto keep = shared_from_this();
    QList<DirectoryPerson> entries;
    try {
        entries = co_await core_->directory->people();
    } catch (const ChatException& e) {
        // A userNotFound answer from the directory is read as an empty listing; any other
        // ChatException propagates to the caller.
        if (e.error() == ChatError::userNotFound) co_return QList<Person>{};
        throw;
    }
    QList<Person> people;
    people.reserve(entries.size());
    for (const auto& entry : entries) {
        Person person;
        person.userId = entry.identity.userId;
        // The name falls back from display name to username to the id's local part, e.g. no
        // display name, no username and "@ann:server" gives "ann".
        person.displayName = entry.displayName         ? *entry.displayName
                             : entry.identity.username ? *entry.identity.username
                                                       : localPart(entry.identity.userId);
        person.avatar = entry.avatar;
        person.username = entry.identity.username;
        people.append(std::move(person));
    }
    co_return people;
}

QCoro::Task<UserIdentity> People::getOwnIdentity() {
    return core_->directory->me();
}

// ---- contact names ---------------------------------------------------------------------

QCoro::Task<void> People::setContactName(QString userId, std::optional<ContactName> name) {
    // The queued write holds only a weak pointer: if People is gone before the chain reaches it,
    // it does nothing. Because the chain runs writes in order, a second quick change reads the
    // data after the first has written.
    std::weak_ptr<People> weak = weak_from_this();
    auto write = [weak, userId, name]() -> QCoro::Task<void> {
        const auto self = weak.lock();
        if (!self) co_return;
        auto work = [self, userId, name] { return self->writeContactName(userId, name); };
        auto task = self->core_->guard(std::move(work));
        co_await std::move(task);
    };
    return contactWrites_.run(std::move(write));
}

QCoro::Task<void> People::writeContactName(QString userId, std::optional<ContactName> name) {
    auto keep = shared_from_this();
    core_->me();
    // No stored account data is read as an empty object.
    const auto stored = co_await matrix_chat_service::serverAccountData(core_->client, ContactNames::type);
    const ContactNames current = ContactNames::fromJson(stored ? *stored : bj::object{});
    // A list that is not writable is refused with notAllowed before anything is sent.
    if (!current.writable()) throw ChatException(ChatError::notAllowed);
    const auto it = current.names.constFind(userId);
    // now is nullopt when the user has no name, so clearing an absent name compares equal and
    // writes nothing.
    const auto now = it == current.names.constEnd() ? std::nullopt : std::optional<ContactName>(*it);
    if (now == name) co_return;  // written already, or absent on both sides
    const ContactNames next = current.withName(userId, name);
    co_await matrix_chat_service::writeAccountData(core_->client, ContactNames::type, next.toJson());
    // The chats stream is only poked while it is still open; namesChanged is the extra reason the
    // contact-name watch listens to.
    if (!core_->chatsChanged().isClosed()) core_->chatsChanged().add(std::nullopt);
    core_->namesChanged.add(true);
    // Open message lists show the sender names anew.
    for (const auto& timeline : core_->openTimelines.values()) timeline->update();
}

async::Stream<QMap<QString, ContactName>> People::watchContactNames() {
    auto core = core_;
    return matrix_chat_service::watchStream<QMap<QString, ContactName>>([core] {
        matrix_chat_service::Watcher<QMap<QString, ContactName>> watcher;
        auto last = std::make_shared<std::optional<QMap<QString, ContactName>>>();
        watcher.look = [core, last]() -> std::optional<QMap<QString, ContactName>> {
            // Nothing is emitted before the chats are known; last is per watch, made in the
            // factory, so each listener compares against its own previous value.
            if (!core->chatsKnown) return std::nullopt;
            const auto names = core->contactNames();
            if (*last && **last == names) return std::nullopt;
            *last = names;
            return names;
        };
        watcher.reasons = peopleReasons(core, core->namesChanged.stream());
        return watcher;
    });
}

// ---- blocking ----------------------------------------------------------------------------

QSet<QString> People::ignoredIn(const bj::object* content) {
    // Only the keys of "ignored_users" count; null content or no such object gives an empty set.
    QSet<QString> ids;
    if (!content) return ids;
    if (const auto* users = json::readObject(*content, "ignored_users"))
        for (const auto& entry : *users) ids.insert(QString::fromUtf8(entry.key().data(), int(entry.key().size())));
    return ids;
}

QCoro::Task<void> People::setBlocked(QString userId, bool blocked) {
    std::weak_ptr<People> weak = weak_from_this();
    auto write = [weak, userId, blocked]() -> QCoro::Task<void> {
        const auto self = weak.lock();
        if (!self) co_return;
        auto work = [self, userId, blocked] { return self->writeBlocked(userId, blocked); };
        auto task = self->core_->guard(std::move(work));
        co_await std::move(task);
    };
    return blockingWrites_.run(std::move(write));
}

QCoro::Task<void> People::writeBlocked(QString userId, bool blocked) {
    auto keep = shared_from_this();
    // Blocking one's own account is refused with notAllowed before anything is read.
    if (core_->me() == userId) throw ChatException(ChatError::notAllowed, u"own account"_s);
    // Absent account data becomes an empty object; the rest of the content is kept and only
    // "ignored_users" is replaced.
    auto content = (co_await matrix_chat_service::serverAccountData(core_->client, ignoredType)).value_or(bj::object{});
    bj::object users;
    if (const auto* stored = json::readObject(content, "ignored_users")) users = *stored;
    const auto key = json::fromQString(userId);
    // No write when the user is already in the wanted state, e.g. unblocking someone not in the
    // list.
    if (blocked == users.contains(key)) co_return;
    // The entry's value is an empty object; only the key marks the user as blocked.
    if (blocked) users[key] = bj::object{};
    else users.erase(key);
    content["ignored_users"] = std::move(users);
    co_await matrix_chat_service::writeAccountData(core_->client, ignoredType, std::move(content));
    blockedChanged_.add(true);
}

async::Stream<QSet<QString>> People::watchBlockedUsers() {
    auto core = core_;
    auto signal = blockedChanged_.stream();
    return matrix_chat_service::watchStream<QSet<QString>>([core, signal] {
        matrix_chat_service::Watcher<QSet<QString>> watcher;
        // By the account-data object: a new object is a new list.
        struct Seen {
            bool emitted = false;
            matrix::AccountDataPtr event;
        };
        auto seen = std::make_shared<Seen>();
        watcher.look = [core, seen]() -> std::optional<QSet<QString>> {
            if (!core->chatsKnown) return std::nullopt;
            const auto event = core->client->accountData(ignoredType);
            // E.g. with no list stored, the first look emits an empty set; later looks while the
            // event is still null emit nothing.
            if (seen->emitted && seen->event == event) return std::nullopt;
            seen->emitted = true;
            seen->event = event;
            return ignoredIn(event ? &event->content : nullptr);
        };
        watcher.reasons = peopleReasons(core, signal);
        return watcher;
    });
}

// ---- privacy -------------------------------------------------------------------------------

QCoro::Task<void> People::setGroupInvites(GroupInvites who) {
    std::weak_ptr<People> weak = weak_from_this();
    auto write = [weak, who]() -> QCoro::Task<void> {
        const auto self = weak.lock();
        if (!self) co_return;
        auto work = [self, who] { return self->writeGroupInvites(who); };
        auto task = self->core_->guard(std::move(work));
        co_await std::move(task);
    };
    return privacyWrites_.run(std::move(write));
}

QCoro::Task<void> People::writeGroupInvites(GroupInvites who) {
    auto keep = shared_from_this();
    core_->me();
    const auto stored = co_await matrix_chat_service::serverAccountData(core_->client, privacyType);
    // contentToWrite gives nullopt when nothing would change, and then neither a write nor a
    // signal happens.
    auto content = group_invites::contentToWrite(stored ? &*stored : nullptr, who);
    if (!content) co_return;
    co_await matrix_chat_service::writeAccountData(core_->client, privacyType, std::move(*content));
    groupInvitesChanged_.add(true);
}

async::Stream<GroupInvites> People::watchGroupInvites() {
    auto core = core_;
    auto signal = groupInvitesChanged_.stream();
    return matrix_chat_service::watchStream<GroupInvites>([core, signal] {
        matrix_chat_service::Watcher<GroupInvites> watcher;
        auto last = std::make_shared<std::optional<GroupInvites>>();
        watcher.look = [core, last]() -> std::optional<GroupInvites> {
            if (!core->chatsKnown) return std::nullopt;
            const auto event = core->client->accountData(privacyType);
            const GroupInvites who = group_invites::groupInvitesOf(event ? &event->content : nullptr);
            // last starts empty, so the first value seen after the chats are known is always
            // emitted.
            if (*last == who) return std::nullopt;
            *last = who;
            return who;
        };
        watcher.reasons = peopleReasons(core, signal);
        return watcher;
    });
}
