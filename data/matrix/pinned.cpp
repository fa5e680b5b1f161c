/*
 * Keeps a chat's pinned messages, stored as a list of event ids in the room's pin state event.
 * Each listener gets a PinWatch that waits for the room, pushes on every sync touching it and,
 * when the synced state holds no pin event, reads the pins from the server once. A push builds the
 * list through pinned(), which takes events from the open timeline or fetches them, caching them
 * in a Memory shared across that watch's pushes. Pin writes run one after another on pinWrites_; a
 * single pin change reads the server's list first and writes only when the list changes.
 */
#include "data/matrix/pinned.h"

#include "data/matrix/chat_details.h"
#include "data/matrix/classification.h"
#include "data/matrix/watch_stream.h"
#include "platform/async/detach.h"
#include "platform/json/json.h"
#include "platform/matrix/api/rooms.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/room_ops.h"
#include "platform/matrix/timeline.h"

#include <algorithm>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

Pinned::Pinned(std::shared_ptr<Core> core) : core_(std::move(core)), reader_(*core_) {}

// Reads the "pinned" array and skips entries that are not strings; a missing array gives an empty
// list.
QStringList Pinned::pinsIn(const bj::object& content) {
    QStringList ids;
    if (const auto* list = json::readArray(content, "pinned"))
        for (const auto& id : *list)
            if (id.is_string()) ids.append(json::toQString(id.get_string()));
    return ids;
}

// Every copy of the id is removed before a pin appends it, so pinning moves it to the end:
// ["a","b"] pinning "a" gives ["b","a"], while unpinning an absent id gives an equal list that
// writePin skips.
QStringList Pinned::changedPins(const QStringList& current, const QString& eventId, bool pinned) {
    QStringList next = current;
    next.removeAll(eventId);
    if (pinned) next.append(eventId);
    return next;
}

// ---- the stream --------------------------------------------------------------------------

namespace {

// One listener's stream: it waits for an unknown room, pushes on every sync that touches the
// room, and asks the server for the pins when the room's state holds none.
struct PinWatch : std::enable_shared_from_this<PinWatch> {
    std::shared_ptr<Pinned> pinned;
    std::shared_ptr<Core> core;
    QString chatId;
    std::shared_ptr<Pinned::Memory> memory = std::make_shared<Pinned::Memory>();
    std::function<void(const PinnedMessages&)> emit;
    bool closed = false;
    bool started = false;  // the room is known and the first push went

    // Weak, so pending fetches and quote callbacks never keep the watch alive after its listener
    // cancels.
    std::function<void()> pusher() {
        std::weak_ptr<PinWatch> weak = weak_from_this();
        return [weak] {
            if (const auto self = weak.lock()) self->push();
        };
    }

    void push() {
        // Nothing after cancel, which clears emit, and nothing while the room is unknown.
        if (closed || !emit) return;
        const auto room = core->client->room(chatId);
        if (!room) return;
        // The room's pin state event wins; the server's list is used only when the state holds
        // none, and with neither the ids are nullopt and the list is empty.
        std::optional<QStringList> ids = memory->serverPins;
        if (const auto state = room->stateEvent(Pinned::pinsType)) ids = Pinned::pinsIn(state->content());
        emit(pinned->pinned(*room, ids, memory, pusher()));
    }

    void start() {
        if (const auto room = core->client->room(chatId)) {
            begin(room);
            return;
        }
        // An unknown room gets an empty list at once, then the watch waits for it.
        if (emit) emit(PinnedMessages{});
        async::detach(waitForRoom());
    }

    QCoro::Task<void> waitForRoom() {
        auto keep = shared_from_this();
        std::weak_ptr<PinWatch> weak = keep;
        // Tells roomOnceKnown to give up once the watch is gone or cancelled.
        auto stop = [weak] {
            const auto self = weak.lock();
            return !self || self->closed;
        };
        auto known = core->roomOnceKnown(chatId, std::move(stop));
        const auto room = co_await std::move(known);
        // A null room from giving up, or a cancelled watch, starts nothing.
        if (room && !closed) begin(room);
    }

    void begin(const matrix::RoomPtr& room) {
        // started gates the sync listener, so syncs before the room is known push nothing.
        started = true;
        push();
        // The server is asked only when the synced state lacks the pin event.
        if (!room->stateEvent(Pinned::pinsType)) async::detach(readServerPins(room));
    }

    QCoro::Task<void> readServerPins(matrix::RoomPtr room) {
        auto keep = shared_from_this();
        try {
            auto read = pinned->serverPins(room);
            auto ids = co_await std::move(read);
            if (closed) co_return;
            memory->serverPins = std::move(ids);
            push();
        } catch (...) {
            // The stream keeps its last value.
        }
    }
};

bool isNotFound(const matrix::MatrixError& e) {
    return e.errcode() == u"M_NOT_FOUND"_s;
}

bj::object pinsContent(const QStringList& ids) {
    bj::array list;
    for (const auto& id : ids) list.push_back(json::toValue(id));
    return bj::object{{"pinned", std::move(list)}};
}

bool touches(const matrix::SyncUpdate& sync, const QString& roomId) {
    // Only the sync's joined rooms are checked.
    return std::any_of(sync.join.cbegin(), sync.join.cend(), [&](const auto& room) { return room.roomId == roomId; });
}

}  // namespace

async::Stream<PinnedMessages> Pinned::watchPinnedMessages(QString chatId) {
    auto self = shared_from_this();
    return matrix_chat_service::watchStream<PinnedMessages>([self, chatId] {
        auto watch = std::make_shared<PinWatch>();
        watch->pinned = self;
        watch->core = self->core_;
        watch->chatId = chatId;
        matrix_chat_service::Watcher<PinnedMessages> watcher;
        // Stores the emitter, so the watch emits by itself rather than through look.
        watcher.attach = [watch](std::function<void(const PinnedMessages&)> emit) { watch->emit = std::move(emit); };
        watcher.reasons = [watch](std::function<void()>) {
            std::vector<async::Subscription> subscriptions;
            std::weak_ptr<PinWatch> weak = watch;
            subscriptions.push_back(watch->core->client->syncs().listen([weak](const matrix::SyncUpdatePtr& sync) {
                const auto w = weak.lock();
                if (w && w->started && touches(*sync, w->chatId)) w->push();
            }));
            return subscriptions;
        };
        // The first look starts the stream; it emits by itself from then on.
        auto first = std::make_shared<bool>(true);
        watcher.look = [watch, first]() -> std::optional<PinnedMessages> {
            // std::exchange is true only on the first look, so start runs once per watch.
            if (std::exchange(*first, false)) watch->start();
            return std::nullopt;
        };
        // Pending tasks still hold the watch; closed and a null emit make their pushes do nothing.
        watcher.onCancel = [watch] {
            watch->closed = true;
            watch->emit = nullptr;
        };
        return watcher;
    });
}

PinnedMessages Pinned::pinned(const matrix::RoomSnapshot& room, const std::optional<QStringList>& ids,
                              std::shared_ptr<Memory> memory, std::function<void()> push) {
    const auto timeline = core_->openTimelineOf(room.roomId);
    const auto bridge = matrix_chat_service::bridgeRoom(room);
    const Veil veil = core_->veilOf(room);
    QList<matrix::EventPtr> kept;
    QSet<QString> seen;
    const auto roomPtr = core_->client->room(room.roomId);
    // Duplicate ids are skipped; each id is taken from the open timeline when its loaded event has
    // that exact id, else from memory->fetched.
    for (const auto& id : ids.value_or(QStringList{})) {
        if (seen.contains(id)) continue;
        seen.insert(id);
        matrix::EventPtr event;
        if (timeline)
            if (auto loaded = timeline->loadedEvent(id); loaded && loaded->eventId == id) event = loaded;
        if (!event) {
            if (!memory->fetched.contains(id)) {
                // A null entry is stored before fetching, so later pushes do not fetch the same id
                // again; the fetch's push rebuilds the list when the event arrives.
                memory->fetched.insert(id, nullptr);
                if (roomPtr) async::detach(fetchPinned(roomPtr, id, memory, push));
            }
            event = memory->fetched.value(id);
        }
        // Events not fetched yet, not messages, or hidden by the veil are left out.
        if (event && matrix_chat_service::isMessage(*event) && !veil.hides(*event)) kept.append(event);
    }
    // Newest first by server timestamp; the stable sort keeps pin order for equal timestamps.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a->originServerTs > b->originServerTs; });
    PinnedMessages answer;
    EventReader::Inputs in;
    in.timeline = timeline;
    in.quoted = memory->quoted;
    // A quoted message arriving later triggers another push.
    in.onQuoted = push;
    in.read = true;
    in.bridge = bridge;
    for (const auto& event : kept) answer.messages.append(reader_.message(event, room, in));
    // Pinning is offered only in rooms without a bridge or with a Telegram bridge, with a
    // signed-in user allowed to send the pin state.
    const bool ownKind = !bridge || bridge->network == ChatNetwork::telegram;
    const QString me = core_->client->userId();
    answer.canPin = ownKind && !me.isEmpty() && matrix_chat_service::maySendState(room, me, pinsType);
    return answer;
}

QCoro::Task<void> Pinned::fetchPinned(matrix::RoomPtr room, QString eventId, std::shared_ptr<Memory> memory,
                                      std::function<void()> push) {
    auto keep = shared_from_this();
    try {
        auto find = core_->findEvent(room, eventId);
        const auto event = co_await std::move(find);
        if (!event) co_return;  // the empty entry stays: not asked again while the stream lives
        memory->fetched.insert(eventId, event);
        if (push) push();
    } catch (...) {
        // Left out of the list.
    }
}

// A missing pin event (M_NOT_FOUND) gives an empty list; any other Matrix error is thrown.
QCoro::Task<QStringList> Pinned::serverPins(matrix::RoomPtr room) {
    auto keep = shared_from_this();
    try {
        const matrix::api::Transport transport = core_->client->transport();
        const auto content = co_await matrix::api::getState(transport, room->roomId, pinsType, QString());
        co_return pinsIn(content);
    } catch (const matrix::MatrixError& e) {
        if (!isNotFound(e)) throw;
    }
    co_return QStringList();
}

// ---- pinning ---------------------------------------------------------------------------------

QCoro::Task<void> Pinned::setMessagePinned(QString chatId, QString eventId, bool pinned) {
    // The weak pointer makes a write queued after Pinned is gone do nothing; the guard gets the
    // chat id.
    std::weak_ptr<Pinned> weak = weak_from_this();
    auto write = [weak, chatId, eventId, pinned]() -> QCoro::Task<void> {
        const auto self = weak.lock();
        if (!self) co_return;
        auto work = [self, chatId, eventId, pinned] { return self->writePin(chatId, eventId, pinned); };
        auto task = self->core_->guard(std::move(work), chat_guard::Options{chatId});
        co_await std::move(task);
    };
    return pinWrites_.run(std::move(write));
}

QCoro::Task<void> Pinned::unpinAllMessages(QString chatId) {
    std::weak_ptr<Pinned> weak = weak_from_this();
    auto write = [weak, chatId]() -> QCoro::Task<void> {
        const auto self = weak.lock();
        if (!self) co_return;
        auto core = self->core_;
        auto work = [core, chatId]() -> QCoro::Task<void> {
            // An unknown room gets no write; otherwise an empty "pinned" array replaces the list
            // without reading the server first.
            if (!core->client->room(chatId)) co_return;
            boost::json::object none;
            none["pinned"] = boost::json::array();
            co_await matrix::room_ops::putState(core->client, chatId, pinsType, QString(), std::move(none));
        };
        auto task = core->guard(std::move(work), chat_guard::Options{chatId});
        co_await std::move(task);
    };
    return pinWrites_.run(std::move(write));
}

QCoro::Task<void> Pinned::writePin(QString chatId, QString eventId, bool pinned) {
    auto keep = shared_from_this();
    const auto room = core_->client->room(chatId);
    // An unknown room is left alone.
    if (!room) co_return;
    // Always the server's list: the synced state may be behind another device's change.
    auto read = serverPins(room);
    const QStringList current = co_await std::move(read);
    const QStringList next = changedPins(current, eventId, pinned);
    // An unchanged list, e.g. unpinning an id not pinned, sends nothing.
    if (next == current) co_return;
    co_await matrix::room_ops::putState(core_->client, chatId, pinsType, QString(), pinsContent(next));
}
