// Names, mute ends and hidden history of Core (see core.h).

#include "data/matrix/core.h"

#include "data/content/timed_mute.h"
#include "platform/json/json.h"
#include "platform/matrix/room_ops.h"
#include "platform/matrix/timeline.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Returns the content of the room's timed_mute account data, or nullopt when the room has none.
std::optional<boost::json::object> muteContent(const matrix::RoomSnapshot& room) {
    const auto data = room.accountData.value(QString::fromLatin1(timed_mute::contentType));
    if (!data) return std::nullopt;
    return data->content;
}

// The mute write of the local sync that clears a room's expired mute at once.
boost::json::object clearedMuteSync(const QString& roomId) {
    // The content is an empty object, which matches the empty object that watchMuteEnds writes to
    // the server for the same room.
    boost::json::object event{{"type", timed_mute::contentType}, {"content", boost::json::object{}}};
    boost::json::object room{{"account_data", boost::json::object{{"events", boost::json::array{event}}}}};
    boost::json::object join;
    join[json::fromQString(roomId)] = std::move(room);
    return boost::json::object{{"rooms", boost::json::object{{"join", std::move(join)}}}};
}

// Swallows any exception of the awaited task. It is used for the best-effort mute clearing in
// watchMuteEnds.
QCoro::Task<void> quietly(QCoro::Task<void> work) {
    try {
        co_await std::move(work);
    } catch (...) {}
}

}  // namespace

const QMap<QString, ContactName>& Core::contactNames() {
    // The parsed names are cached. They are parsed again only when the account data event differs
    // from the one remembered through a weak pointer. A missing event clears the cache.
    const auto event = client->accountData(ContactNames::type);
    if (!event) {
        contactNames_.clear();
        contactsEvent_.reset();
        contactsRead_ = false;
        return contactNames_;
    }
    if (!contactsRead_ || contactsEvent_.lock() != event) {
        contactNames_ = ContactNames::fromJson(event->content).names;
        contactsEvent_ = event;
        contactsRead_ = true;
    }
    return contactNames_;
}

const TelegramContactBook& Core::telegramBook() {
    const QString user = client->userId();
    // The book is cached per signed-in user and read again after a user switch. Without
    // telegramContacts it is empty.
    if (telegramBookOwner_ != user) {
        telegramBook_ = telegramContacts ? telegramContacts->initial(user) : TelegramContactBook{};
        telegramBookOwner_ = user;
    }
    return telegramBook_;
}

void Core::forgetTelegramBook() {
    telegramBook_ = {};
    telegramBookOwner_.reset();
}

QCoro::Task<void> Core::useTelegramBook(TelegramContactBook book) {
    auto keep = shared_from_this();
    const QString user = client->userId();
    // An unchanged book returns early. Otherwise listeners and open timelines are told before the
    // save, so names change on screen without waiting for it.
    if (user.isEmpty() || book == telegramBook()) co_return;
    telegramBook_ = book;
    telegramBookOwner_ = user;
    chatsChanged().add(std::nullopt);
    namesChanged.add(true);
    for (const auto& timeline : openTimelines.values()) timeline->update();
    if (telegramContacts) co_await telegramContacts->save(std::move(book), user);
}

std::optional<QString> Core::savedName(const QString& userId, const matrix::RoomSnapshot* room) {
    // Contact names win. After them, only a bridge ghost id is looked up in the Telegram book,
    // with the room's bridge receiver as the login when there is one.
    if (const auto it = contactNames().constFind(userId); it != contactNames().constEnd()) return it->full();
    const auto& book = telegramBook();
    if (book.isEmpty()) return std::nullopt;
    const auto telegramUser = telegram_contacts::telegramUserOfGhost(userId);
    if (!telegramUser) return std::nullopt;
    std::optional<QString> login;
    if (room)
        if (const auto bridge = matrix_chat_service::bridgeRoom(*room)) login = bridge->receiver;
    return telegram_contacts::nameIn(book, *telegramUser, login);
}

QString Core::nameOf(const matrix::RoomSnapshot& room, const QString& userId) {
    // An empty user id is replaced by a placeholder id, so lookups and member names still get a
    // key.
    const QString id = userId.isEmpty() ? u"@unknown:unknown"_s : userId;
    if (auto saved = savedName(id, &room)) return *saved;
    return matrix_chat_service::memberDisplayName(room, id);
}

QString Core::titleOf(const matrix::RoomSnapshot& room, const std::optional<QString>& partner) {
    // The partner comes from the argument, then the direct-chat mapping, then the bridge's DM
    // partner. Its saved name wins over the room's display name.
    std::optional<QString> who = partner ? partner : directOf(room);
    if (!who) {
        const auto bridge = matrix_chat_service::bridgeRoom(room);
        if (bridge && bridge->isDm) who = bridge->dmPartner();
    }
    if (who)
        if (auto saved = savedName(*who, &room)) return *saved;
    return matrix_chat_service::displayNameOf(room, client->userId(), client->accountData(u"m.direct"_s));
}

std::optional<QDateTime> Core::mutedUntil(const matrix::RoomSnapshot& room, const matrix::RoomSnapshot* forum) const {
    const QDateTime at = now();
    const auto own = timed_mute::mutedUntilOf(muteContent(room), at);
    const auto forumEnd = forum ? timed_mute::mutedUntilOf(muteContent(*forum), at) : std::nullopt;
    // When both the room and its forum have a mute, the later end applies.
    if (own && forumEnd) return std::max(*own, *forumEnd);
    return own ? own : forumEnd;
}

bool Core::isMuted(const matrix::RoomSnapshot& room, const matrix::RoomSnapshot* forum) const {
    return matrix_chat_service::ruleMuted(room.roomId, client->accountData(u"m.push_rules"_s)) ||
           mutedUntil(room, forum).has_value();
}

void Core::cancelMuteTimer() {
    if (!muteTimer) return;
    muteTimer->stop();
    // Later: this may run inside the timer's own timeout.
    muteTimer.release()->deleteLater();
}

void Core::watchMuteEnds() {
    cancelMuteTimer();
    if (client->userId().isEmpty()) return;
    const QDateTime at = now();
    std::optional<QDateTime> earliest;
    for (const auto& room : client->roomList()) {
        const auto end = timed_mute::timedMuteEnd(muteContent(*room));
        if (!end) continue;
        // An expired mute is cleared locally and on the server. Both writes run through quietly,
        // so a failure is not raised here.
        if (*end <= at) {
            // Shown unmuted at once; the server write may fail and is tried again another time.
            quietly(client->applyLocalSync(clearedMuteSync(room->roomId)));
            quietly(matrix::room_ops::setRoomAccountData(client, room->roomId,
                                                         QString::fromLatin1(timed_mute::contentType), {}));
        } else if (!earliest || *end < *earliest) {
            earliest = end;
        }
    }
    if (!earliest) return;
    // The wait is capped at one day, so an end three days away waits 86,400,000 ms and the rerun
    // computes the wait again.
    const qint64 wait = std::min<qint64>(at.msecsTo(*earliest), 86400LL * 1000);
    muteTimer = std::make_unique<QTimer>();
    muteTimer->setSingleShot(true);
    std::weak_ptr<Core> weak = weak_from_this();
    QObject::connect(muteTimer.get(), &QTimer::timeout, [weak] {
        const auto self = weak.lock();
        if (!self) return;
        self->watchMuteEnds();
        if (!self->chatsChanged().isClosed()) self->chatsChanged().add(std::nullopt);
    });
    // The wait is clamped to zero in case the clock moved past the earliest end meanwhile.
    muteTimer->start(int(std::max<qint64>(wait, 0)));
}

Veil Core::veilOf(const matrix::RoomSnapshot& room) const {
    return matrix_chat_service::veilOf(room, deletedHere);
}
