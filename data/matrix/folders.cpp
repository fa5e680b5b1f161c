/*
 * Keeps the account's chat folders document and the per-room archive and pin tags. watchFolders
 * emits the folders account data whenever a sync or a chat change replaces it. updateFolders hands
 * read-modify-write changes against the server copy to folderWrites_. Archive, pin and reorder
 * changes run under Core's guard: they write tags on the server with putTag and dropTag, which
 * also update a local TagMap, and then showTags applies that map as a local sync so the room
 * reflects it at once. foldersAfterSync checks archived rooms that got new messages from others
 * and unarchives them when the folder settings allow, with unarchiving keeping one attempt per
 * room in flight.
 */
#include "data/matrix/folders.h"

#include "data/model/folder_tabs.h"
#include "data/matrix/account_writes.h"
#include "data/matrix/classification.h"
#include "data/matrix/watch_stream.h"
#include "platform/json/json.h"
#include "platform/matrix/api/account_data.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/room_ops.h"

#include <algorithm>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

Folders::Folders(std::shared_ptr<Core> core) : core_(std::move(core)) {}

// ---- the folders document --------------------------------------------------------------

async::Stream<std::optional<ChatFolders>> Folders::watchFolders() {
    // The watcher holds a copy of the Core pointer, not this Folders, so it works on its own.
    auto core = core_;
    return matrix_chat_service::watchStream<std::optional<ChatFolders>>([core] {
        matrix_chat_service::Watcher<std::optional<ChatFolders>> watcher;
        struct Seen {
            bool emitted = false;
            matrix::AccountDataPtr event;
        };
        auto seen = std::make_shared<Seen>();
        // Returning none means nothing to emit. That happens until chats are known and whenever
        // the account data is the very object already emitted. A missing document emits an empty
        // optional, which tells subscribers "nothing stored" apart from "not known yet".
        watcher.look = [core, seen]() -> std::optional<std::optional<ChatFolders>> {
            if (!core->chatsKnown) return std::nullopt;
            const auto event = core->client->accountData(foldersType);
            // The very same object: nothing changed, even if a sync came.
            if (seen->emitted && seen->event == event) return std::nullopt;
            seen->emitted = true;
            seen->event = event;
            if (!event) return std::optional<ChatFolders>();
            return std::optional<ChatFolders>(ChatFolders::fromJson(event->content));
        };
        // Every sync and every chat change pokes look. The subscriptions are returned so the
        // stream can end them.
        watcher.reasons = [core](std::function<void()> poke) {
            std::vector<async::Subscription> subscriptions;
            subscriptions.push_back(core->client->syncs().listen([poke](const matrix::SyncUpdatePtr&) { poke(); }));
            subscriptions.push_back(
                core->chatsChanged().stream().listen([poke](const std::optional<QString>&) { poke(); }));
            return subscriptions;
        };
        return watcher;
    });
}

// The weak pointer makes a write do nothing if Folders is destroyed before the write runs. The
// write itself goes through Core's guard.
QCoro::Task<void> Folders::updateFolders(Change change) {
    std::weak_ptr<Folders> weak = weak_from_this();
    auto write = [weak, change]() -> QCoro::Task<void> {
        const auto self = weak.lock();
        if (!self) co_return;
        auto work = [self, change] { return self->writeFolders(change); };
        auto task = self->core_->guard(std::move(work));
        co_await std::move(task);
    };
    return folderWrites_.run(std::move(write));
}

QCoro::Task<void> Folders::writeFolders(Change change) {
    auto keep = shared_from_this();
    // me() is called only for whatever it throws, so a failing call stops the write before any
    // request.
    core_->me();
    // The server's copy, not the local one: another device may have changed it.
    const auto stored = co_await matrix_chat_service::serverAccountData(core_->client, foldersType);
    std::optional<ChatFolders> current;
    if (stored) current = ChatFolders::fromJson(*stored);
    // A stored document with a version above 1 is never rewritten, and the change gets none when
    // nothing is stored.
    if (current && current->version > 1) throw ChatException(ChatError::notAllowed);
    const ChatFolders next = change(current);
    co_await matrix_chat_service::writeAccountData(core_->client, foldersType, next.toJson());
}

// ---- tags ----------------------------------------------------------------------------------

Folders::TagMap Folders::tagsOf(const matrix::RoomSnapshot& room) {
    TagMap tags;
    const auto data = room.accountData.value(tagType);
    if (!data) return tags;
    const auto* stored = json::readObject(data->content, "tags");
    if (!stored) return tags;
    for (const auto& entry : *stored)
        tags.insert(json::toQString(entry.key()),
                    entry.value().is_object() ? entry.value().get_object() : bj::object{});
    return tags;
}

// The local map changes only after the server accepted the tag. A failing request throws out of
// the caller before showTags runs.
QCoro::Task<void> Folders::putTag(QString roomId, std::shared_ptr<TagMap> tags, QString tag, bj::object content) {
    auto keep = shared_from_this();
    core_->me();
    co_await matrix::room_ops::setTag(core_->client, roomId, tag, content);
    tags->insert(tag, std::move(content));
}

QCoro::Task<void> Folders::dropTag(QString roomId, std::shared_ptr<TagMap> tags, QString tag) {
    auto keep = shared_from_this();
    core_->me();
    co_await matrix::room_ops::removeTag(core_->client, roomId, tag);
    tags->remove(tag);
}

// The complete tag map is pushed as a local sync of the room's tag account data, so room->tags
// shows the writes before the server's own sync echoes them.
QCoro::Task<void> Folders::showTags(QString roomId, TagMap tags) {
    auto keep = shared_from_this();
    bj::object map;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) map[json::fromQString(it.key())] = it.value();
    bj::object content;
    content["tags"] = std::move(map);
    auto sync = matrix_chat_service::roomAccountDataSync(roomId, tagType, std::move(content));
    co_await core_->client->applyLocalSync(std::move(sync));
}

// The last event's time is used only when that event reached the server (status none, sent or
// synced). Otherwise the current time is used.
qint64 Folders::newestTime(const matrix::RoomSnapshot& room) const {
    const auto& last = room.lastEvent;
    const bool reached =
        last && (last->sendStatus == matrix::SendStatus::none || last->sendStatus == matrix::SendStatus::sent ||
                 last->sendStatus == matrix::SendStatus::synced);
    return reached ? last->originServerTs : core_->now().toMSecsSinceEpoch();
}

// Messages, encrypted events and stickers count, but redacted events and edits do not bring a chat
// back.
bool Folders::isNewMessage(const matrix::Event& event) {
    if (event.type != u"m.room.message"_s && event.type != u"m.room.encrypted"_s && event.type != u"m.sticker"_s)
        return false;
    if (event.redacted) return false;
    return !(event.relation && event.relation->relType == u"m.replace"_s);
}

// The fallback order is the archived_at stored in the archive tag, then the room's creation time,
// then 0. With 0, any message with a positive time counts as newer.
qint64 Folders::archivedAt(const matrix::RoomSnapshot& room) {
    const auto tags = tagsOf(room);
    if (const auto it = tags.constFind(archiveTag); it != tags.cend()) {
        const auto at = json::readInt(*it, "com.ravlen.archived_at");
        if (at.value) return *at.value;
    }
    if (const auto create = room.stateEvent(u"m.room.create"_s)) return create->originServerTs;
    return 0;
}

// Example: archived at 5000 with a message at 6000, not muted and no folders, gives true; a
// message at 4000 gives false. keepArchivedUnmuted keeps every chat archived, and
// keepArchivedInFolders keeps only chats that some folder includes.
bool Folders::leavesArchive(qint64 archivedAtMs, qint64 newestMs, bool muted, bool inFolder,
                            const std::optional<ChatFolders>& folders) {
    if (newestMs <= 0 || archivedAtMs >= newestMs || muted) return false;
    const bool keepUnmuted = folders && folders->keepArchivedUnmuted;
    const bool keepInFolders = folders && folders->keepArchivedInFolders;
    if (keepUnmuted) return false;
    return !(inFolder && keepInFolders);
}

// ---- archive and pins ------------------------------------------------------------------------

QCoro::Task<void> Folders::setArchived(QString chatId, bool archived) {
    auto self = shared_from_this();
    auto work = [self, chatId, archived] { return self->archive(chatId, archived); };
    return core_->guard(std::move(work), chat_guard::Options{chatId});
}

// Nothing is written when the room is unknown or already in the wanted state. The archive tag
// records newestTime, so only later messages can bring the chat back.
QCoro::Task<void> Folders::archive(QString chatId, bool archived) {
    auto keep = shared_from_this();
    const auto room = core_->client->room(chatId);
    if (!room) co_return;
    if (room->tags.contains(archiveTag) == archived) co_return;
    auto tags = std::make_shared<TagMap>(tagsOf(*room));
    if (archived) {
        bj::object content;
        content["com.ravlen.archived_at"] = newestTime(*room);
        co_await putTag(chatId, tags, archiveTag, std::move(content));
    } else {
        co_await dropTag(chatId, tags, archiveTag);
    }
    // Archiving or bringing back ends a pin.
    if (tags->contains(pinTag) || room->tags.contains(pinTag)) co_await dropTag(chatId, tags, pinTag);
    co_await showTags(chatId, *tags);
}

namespace {

// An unpinned room gives none. A pin without a numeric order reads as 1.0, below every order that
// pin and reorder hand out, since lower orders sort first.
std::optional<double> orderOf(const matrix::RoomSnapshot& room) {
    const auto it = room.tags.constFind(Folders::pinTag);
    if (it == room.tags.cend()) return std::nullopt;
    const auto* order = it->if_contains("order");
    if (order && order->is_number()) return order->to_number<double>();
    return 1.0;
}

// Orders below this leave no room for a pin above them.
constexpr double leastOrder = 1e-6;

}  // namespace

QCoro::Task<void> Folders::setPinned(QString chatId, bool pinned) {
    auto self = shared_from_this();
    auto work = [self, chatId, pinned] { return self->pin(chatId, pinned); };
    return core_->guard(std::move(work), chat_guard::Options{chatId});
}

// Unpinning writes only when the room has a pin tag. A new pin gets half the top order, which puts
// it above all others; for example a top of 0.25 gives 0.125, and with no other pins it gets 0.5.
// Only other joined rooms count as other pins.
QCoro::Task<void> Folders::pin(QString chatId, bool pinned) {
    auto keep = shared_from_this();
    const auto room = core_->client->room(chatId);
    if (!room) co_return;
    auto tags = std::make_shared<TagMap>(tagsOf(*room));
    if (!pinned) {
        if (!room->tags.contains(pinTag)) co_return;
        co_await dropTag(chatId, tags, pinTag);
        co_await showTags(chatId, *tags);
        co_return;
    }
    // The other pins, top first.
    QList<std::pair<double, matrix::RoomPtr>> others;
    for (const auto& other : core_->client->roomList()) {
        if (other->roomId == chatId || other->membership != matrix::Membership::join) continue;
        if (const auto order = orderOf(*other)) others.append({*order, other});
    }
    std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const double top = others.isEmpty() ? 1.0 : others.first().first;
    double mine = top / 2;
    // When halving falls below leastOrder, the n others are respaced to (i+1)/(n+1) in their
    // current order, and the new pin takes half the first slot. For n = 3 the others get 0.25, 0.5
    // and 0.75, and the new pin gets 0.125.
    if (!others.isEmpty() && mine < leastOrder) {
        // No room above the top pin: the others move down, evenly spread below 1.
        const int n = int(others.size());
        for (int i = 0; i < n; ++i) {
            const auto& other = others[i].second;
            auto otherTags = std::make_shared<TagMap>(tagsOf(*other));
            bj::object content = otherTags->value(pinTag);
            content["order"] = double(i + 1) / double(n + 1);
            co_await putTag(other->roomId, otherTags, pinTag, std::move(content));
            co_await showTags(other->roomId, *otherTags);
        }
        mine = 0.5 / double(n + 1);
    }
    bj::object content;
    content["order"] = mine;
    co_await putTag(chatId, tags, pinTag, std::move(content));
    co_await showTags(chatId, *tags);
}

QCoro::Task<void> Folders::reorderPinned(QList<QString> chatIds) {
    auto self = shared_from_this();
    auto work = [self, chatIds] { return self->reorder(chatIds); };
    return core_->guard(std::move(work));
}

QCoro::Task<void> Folders::reorder(QList<QString> chatIds) {
    auto keep = shared_from_this();
    const int n = int(chatIds.size());
    for (int i = 0; i < n; ++i) {
        const auto room = core_->client->room(chatIds[i]);
        if (!room) continue;
        const double order = double(i + 1) / double(n + 1);
        if (orderOf(*room) == order) continue;
        auto tags = std::make_shared<TagMap>(tagsOf(*room));
        bj::object content = tags->value(pinTag);
        content["order"] = order;
        co_await putTag(room->roomId, tags, pinTag, std::move(content));
        co_await showTags(room->roomId, *tags);
    }
}

// ---- leaving the archive after a sync ----------------------------------------------------

ChatSummary Folders::leastSummary(const matrix::RoomPtr& room) const {
    ChatSummary summary;
    summary.id = room->roomId;
    const auto bridge = matrix_chat_service::bridgeRoom(*room);
    const auto partner = core_->directOf(*room);
    summary.isDirect = partner.has_value() || (bridge && bridge->isDm);
    summary.partnerId = partner;
    if (bridge) {
        summary.network = bridge->network;
        summary.bridgeReceiver = bridge->receiver;
    }
    summary.isLowPriority = room->tags.contains(archiveTag);
    summary.isPinned = room->tags.contains(pinTag);
    summary.isMuted = core_->isMuted(*room);
    summary.unreadCount = int(room->counts.notifications);
    summary.mentionCount = int(room->counts.highlights);
    return summary;
}

// Syncs without a next batch or without joined rooms are ignored. Only archived rooms with
// timeline events and no unarchive in flight are checked. Messages from the user, the bridge's own
// ghost and the bridge's functional members never count as new.
void Folders::foldersAfterSync(const matrix::SyncUpdatePtr& sync) {
    if (sync->nextBatch.isEmpty() || sync->join.isEmpty()) return;
    const QString me = core_->client->userId();
    if (me.isEmpty()) return;
    bool foldersRead = false;
    std::optional<ChatFolders> folders;
    for (const auto& update : sync->join) {
        if (update.timeline.isEmpty() || unarchiving.contains(update.roomId)) continue;
        const auto room = core_->client->room(update.roomId);
        if (!room || !room->tags.contains(archiveTag)) continue;
        QSet<QString> own{me};
        if (const auto bridge = matrix_chat_service::bridgeRoom(*room)) {
            if (const auto ghost = bridge->ownGhost()) own.insert(*ghost);
            own.unite(matrix_chat_service::functionalMembers(*room, bridge));
        }
        qint64 newest = 0;
        for (const auto& event : update.timeline)
            if (isNewMessage(*event) && !own.contains(event->sender)) newest = std::max(newest, event->originServerTs);
        if (newest == 0) continue;
        // The folders document is read at most once per sync, and only when some room has a new
        // message.
        if (!std::exchange(foldersRead, true)) {
            if (const auto data = core_->client->accountData(foldersType))
                folders = ChatFolders::fromJson(data->content);
        }
        // A chat muted by a push rule or by a timed mute stays archived.
        const bool muted =
            matrix_chat_service::ruleMuted(room->roomId, core_->client->accountData(u"m.push_rules"_s)) ||
            core_->mutedUntil(*room).has_value();
        bool inFolder = false;
        if (folders) {
            const auto summary = summaryOf ? summaryOf(room) : std::optional<ChatSummary>(leastSummary(room));
            if (summary)
                inFolder =
                    std::any_of(folders->folders.cbegin(), folders->folders.cend(), [&](const ChatFolder& folder) {
                        return chat_folders::folderIncludes(folder, *summary);
                    });
        }
        if (!leavesArchive(archivedAt(*room), newest, muted, inFolder, folders)) continue;
        const QString roomId = room->roomId;
        // The room id stays in unarchiving until the unawaited unarchive finishes, so later syncs
        // do not start a second attempt for the same room.
        unarchiving.insert(roomId);
        [](std::shared_ptr<Folders> self, QString roomId) -> QCoro::Task<void> {
            try {
                co_await self->setArchived(roomId, false);
            } catch (...) {
                // The chat keeps its tag; a later message tries again.
            }
            self->unarchiving.remove(roomId);
        }(shared_from_this(), roomId);
    }
}
