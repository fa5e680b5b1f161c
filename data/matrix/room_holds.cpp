// Open chats, room holding and release of Core (see core.h): the client keeps every room's
// members in memory; chats idle for a while are trimmed back to the few members the list names.

#include "data/matrix/core.h"

#include "data/providers/spans.h"
#include "platform/json/json.h"
#include "platform/matrix/timeline.h"

using namespace Qt::StringLiterals;

namespace {

// The release pass runs once a minute while any chat has a last-use time.
constexpr int releaseTickMs = 60000;
// Rooms with this many members or fewer are never trimmed.
constexpr int smallRoomMembers = 20;

// Runs the trim without passing a failure on to the caller.
QCoro::Task<void> trimQuietly(std::shared_ptr<matrix::Client> client, QString roomId, QStringList keep) {
    try {
        co_await client->trimMembers(roomId, keep);
    } catch (...) {
        // The room keeps its members until the next release pass.
    }
}

}  // namespace

// A closed timeline still in the map counts as none.
std::shared_ptr<matrix::Timeline> Core::openTimelineOf(const QString& chatId) const {
    auto timeline = openTimelines.value(chatId);
    return timeline && !timeline->isClosed() ? timeline : nullptr;
}

// Shares one timeline per chat and counts its watchers. onUpdate is installed only by the call
// that opens the timeline; later callers' callbacks are not used.
std::shared_ptr<matrix::Timeline> Core::watchTimeline(const QString& chatId, std::function<void()> onUpdate) {
    auto timeline = openTimelineOf(chatId);
    if (!timeline) {
        timeline = client->openTimeline(chatId);
        timeline->setOnUpdate(std::move(onUpdate));
        openTimelines.insert(chatId, timeline);
    }
    ++timelineWatchers[chatId];
    return timeline;
}

// Each call undoes one watch. The last one removes the timeline, clears its update callback and
// closes it.
void Core::unwatchTimeline(const QString& chatId) {
    const int watchers = timelineWatchers.value(chatId, 0) - 1;
    if (watchers > 0) {
        timelineWatchers[chatId] = watchers;
        return;
    }
    timelineWatchers.remove(chatId);
    if (const auto timeline = openTimelines.take(chatId)) {
        timeline->setOnUpdate({});
        timeline->close();
    }
}

int Core::holdRoom(const QString& chatId) {
    return ++roomHolds[chatId];
}

// An unheld chat counts as one holder, so letting it go still records its use.
void Core::letRoomGo(const QString& chatId) {
    const int holders = roomHolds.value(chatId, 1);
    if (holders <= 1) {
        roomHolds.remove(chatId);
        roomRead(chatId);
    } else {
        roomHolds[chatId] = holders - 1;
    }
}

// Records the use time and starts the shared release timer when none runs. The timer holds Core
// weakly, so it never keeps Core alive.
void Core::roomRead(const QString& chatId) {
    lastUse[chatId] = now();
    if (releaseTimer) return;
    releaseTimer = std::make_unique<QTimer>();
    releaseTimer->setInterval(releaseTickMs);
    std::weak_ptr<Core> weak = weak_from_this();
    QObject::connect(releaseTimer.get(), &QTimer::timeout, [weak] {
        if (const auto core = weak.lock()) core->releaseIdleRooms();
    });
    releaseTimer->start();
}

// Forgets and trims each chat that is idle for at least idle and is neither held nor open. Once no
// use times remain, the timer stops.
int Core::releaseIdleRooms(std::chrono::milliseconds idle) {
    const QDateTime at = now();
    int released = 0;
    for (auto it = lastUse.begin(); it != lastUse.end();) {
        const QString chatId = it.key();
        if (roomHolds.contains(chatId) || openTimelines.contains(chatId) ||
            it.value().msecsTo(at) < qint64(idle.count())) {
            ++it;
            continue;
        }
        it = lastUse.erase(it);
        if (const auto room = client->room(chatId); room && release(*room)) ++released;
    }
    if (lastUse.isEmpty()) releaseTimer.reset();
    return released;
}

bool Core::release(const matrix::RoomSnapshot& room) {
    // Only joined rooms above smallRoomMembers are trimmed. The kept members are the user, the
    // heroes, the direct or bridged partner, the last sender and anyone typing.
    if (room.membership != matrix::Membership::join || room.members.size() <= smallRoomMembers) return false;
    QStringList keep{client->userId()};
    keep += room.summary.heroes;
    if (auto partner = directOf(room)) keep.append(*partner);
    if (auto bridge = matrix_chat_service::bridgeRoom(room))
        if (auto partner = bridge->dmPartner()) keep.append(*partner);
    if (room.lastEvent) keep.append(room.lastEvent->sender);
    keep += room.typing;
    // A room trimmed before holds only members it keeps: nothing to release again.
    bool trims = false;
    for (auto it = room.members.constBegin(); it != room.members.constEnd() && !trims; ++it)
        trims = !keep.contains(it.key());
    if (!trims) return false;
    // The release counts as done once the trim is started; its outcome is not awaited here.
    trimQuietly(client, room.roomId, keep);
    spans::spans().count(u"rooms.released"_s);
    return true;
}
