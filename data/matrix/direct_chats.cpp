/*
 * Finds or makes the direct chat with a user and searches the homeserver's user directory; both
 * public calls run under the core's guard. startDirectChat runs directWith one at a time per
 * person on a write chain. directWith checks that the profile exists, reuses a joined room that
 * m.direct lists, joins one the user was invited to, and otherwise creates a trusted private chat
 * and notes it in m.direct. roomOnceIn is the wait both paths use until a sync shows the room.
 * search drops the signed-in user and chooses each person's name and avatar.
 */
#include "data/matrix/direct_chats.h"

#include "data/model/matrix_errors.h"
#include "platform/async/promise.h"
#include "platform/json/json.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/room_ops.h"
#include "platform/matrix/search.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// True when the id starts with "@" and its first ":" comes after at least one more character:
// "@a:b" passes, while "@:b" fails because indexOf gives 1.
bool validUserId(const QString& id) {
    return id.startsWith(u'@') && id.indexOf(u':') > 1;
}

}  // namespace

DirectChats::DirectChats(std::shared_ptr<Core> core, std::shared_ptr<matrix::Profiles> profiles)
    : core_(std::move(core)), profiles_(std::move(profiles)) {}

QCoro::Task<QString> DirectChats::startDirectChat(QString user) {
    auto self = shared_from_this();
    auto work = [self, user]() -> QCoro::Task<QString> {
        const QString userId = matrix_errors::toUserId(user);
        // One at a time per person: the second finds the chat the first made.
        auto finding = [self, userId] { return self->directWith(userId); };
        // The chain key is "direct " plus the user id, so requests for different people still run
        // side by side.
        co_return co_await self->core_->writesOf(u"direct "_s + userId).run(finding);
    };
    return core_->guard(std::move(work));
}

QCoro::Task<matrix::RoomPtr> DirectChats::roomOnceIn(QString roomId, std::chrono::milliseconds limit) {
    auto keep = shared_from_this();
    const auto client = core_->client;
    // A room counts as settled once the client knows it with any membership but invite, leave
    // included, which is why directWith checks for leave afterwards.
    const auto settled = [client, roomId] {
        const auto room = client->room(roomId);
        return room && room->membership != matrix::Membership::invite ? room : matrix::RoomPtr{};
    };
    if (auto room = settled()) co_return room;
    async::Promise<bool> done;
    // Every sync checks again; the single-shot timer resolves the same promise with false after
    // the limit, and either way the room is looked up once more, so the answer is null if it never
    // settled.
    auto subscription = client->syncs().listen([done, settled](const matrix::SyncUpdatePtr&) mutable {
        if (settled()) done.resolve(true);
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [done]() mutable { done.resolve(false); });
    timer.start(int(limit.count()));
    co_await done;
    co_return settled();
}

QCoro::Task<QString> DirectChats::directWith(QString userId) {
    auto keep = shared_from_this();
    try {
        co_await profiles_->profile(userId);
    } catch (const matrix::MatrixError& e) {
        throw ChatException(ChatError::userNotFound, e.message());
    }
    const auto client = core_->client;
    // Rooms the client does not know are skipped; after joining an invite the wait lasts up to 30
    // s, and a room that timed out or shows leave falls through to the next candidate.
    for (const auto& roomId : matrix::room_ops::directRooms(*client).value(userId)) {
        const auto room = client->room(roomId);
        if (!room) continue;
        if (room->membership == matrix::Membership::join) co_return roomId;
        if (room->membership != matrix::Membership::invite) continue;
        co_await matrix::room_ops::join(client, roomId);
        auto waiting = roomOnceIn(roomId, std::chrono::seconds(30));
        const auto joined = co_await std::move(waiting);
        if (joined && joined->membership != matrix::Membership::leave) co_return roomId;
    }
    matrix::api::CreateRoomRequest request;
    request.preset = u"trusted_private_chat"_s;
    request.invite = {userId};
    request.isDirect = true;
    const QString roomId = co_await matrix::room_ops::createRoom(client, std::move(request));
    // What the wait returns is ignored; the room is noted in m.direct either way, on the shared
    // "m.direct" chain so that notes for different users do not overwrite each other.
    auto waiting = roomOnceIn(roomId, std::chrono::seconds(30));
    co_await std::move(waiting);
    auto noting = [client, userId, roomId] { return matrix::room_ops::setDirect(client, userId, roomId, true); };
    co_await core_->writesOf(u"m.direct"_s).run(noting);
    co_return roomId;
}

QCoro::Task<QList<Person>> DirectChats::searchPeople(QString query) {
    auto self = shared_from_this();
    auto work = [self, query] { return self->search(query); };
    return core_->guard(std::move(work));
}

QCoro::Task<QList<Person>> DirectChats::search(QString query) {
    auto keep = shared_from_this();
    const QString term = query.trimmed();
    // A query that is empty after trimming answers an empty list without asking the server.
    if (term.isEmpty()) co_return QList<Person>{};
    const auto page = co_await matrix::search::userDirectory(core_->client, term);
    const QString me = core_->client->userId();
    QList<Person> people;
    for (const auto& user : page.users) {
        if (user.userId == me) continue;
        Person person;
        person.userId = user.userId;
        // Name order: the saved name, then the directory's display name, then the localpart, e.g.
        // "@user:server" gives "user"; with none of these the name stays empty.
        if (auto saved = core_->savedName(user.userId)) person.displayName = *saved;
        else if (!user.displayName.isEmpty()) person.displayName = user.displayName;
        else if (validUserId(user.userId)) person.displayName = user.userId.mid(1).section(u':', 0, 0);
        const QUrl avatar(user.avatarUrl);
        if (avatar.scheme() == u"mxc"_s && !avatar.host().isEmpty()) person.avatar = user.avatarUrl;
        people.append(std::move(person));
    }
    co_return people;
}
