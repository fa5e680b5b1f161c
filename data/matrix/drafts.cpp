/*
 * Keeps each chat's draft in room account data of type draftType. drafts reads them from the
 * joined rooms, and watchDrafts streams that map. setDraft writes one under the guard, then
 * applies a local sync so the room shows it before the server echoes it back.
 */
#include "data/matrix/drafts.h"

#include "data/matrix/account_writes.h"
#include "data/matrix/watch_stream.h"
#include "data/providers/spans.h"
#include "platform/matrix/room_ops.h"

using namespace Qt::StringLiterals;

Drafts::Drafts(std::shared_ptr<Core> core) : core_(std::move(core)) {}

QMap<QString, ChatDraft> Drafts::drafts() const {
    // Only joined rooms count; a room without the data, or whose content draftOf rejects, is left
    // out of the map.
    QMap<QString, ChatDraft> all;
    for (const auto& room : core_->client->roomList()) {
        if (room->membership != matrix::Membership::join) continue;
        const auto data = room->accountData.value(draftType);
        if (!data) continue;
        if (auto draft = drafts::draftOf(&data->content)) all.insert(room->roomId, std::move(*draft));
    }
    return all;
}

// Only the joined rooms of a sync are checked, so a draft in an invited or left room never makes
// the watcher emit again.
bool Drafts::touchesDraft(const matrix::SyncUpdate& sync) {
    for (const auto& room : sync.join)
        for (const auto& data : room.accountData)
            if (data->type == draftType) return true;
    return false;
}

async::Stream<QMap<QString, ChatDraft>> Drafts::watchDrafts() {
    auto self = shared_from_this();
    return matrix_chat_service::watchStream<QMap<QString, ChatDraft>>([self] {
        struct Seen {
            bool emitted = false;
            bool due = false;  // a reason to emit again came
        };
        auto seen = std::make_shared<Seen>();
        matrix_chat_service::Watcher<QMap<QString, ChatDraft>> watcher;
        watcher.look = [self, seen]() -> std::optional<QMap<QString, ChatDraft>> {
            // Each look clears due, so one reason gives at most one emission; nothing is emitted
            // before chatsKnown, and after the first map only when a draft-bearing sync came.
            const bool due = std::exchange(seen->due, false);
            if (!self->core_->chatsKnown || (seen->emitted && !due)) return std::nullopt;
            seen->emitted = true;
            return spans::spans().run(u"drafts"_s, [&] { return self->drafts(); });
        };
        watcher.reasons = [self, seen](std::function<void()> poke) {
            std::vector<async::Subscription> subscriptions;
            subscriptions.push_back(
                self->core_->client->syncs().listen([seen, poke](const matrix::SyncUpdatePtr& sync) {
                    // Every sync pokes the watcher, but only one carrying draft account data sets
                    // due.
                    if (touchesDraft(*sync)) seen->due = true;
                    poke();
                }));
            // A chats change only matters while nothing was emitted yet (the chats became known).
            subscriptions.push_back(
                self->core_->chatsChanged().stream().listen([poke](const std::optional<QString>&) { poke(); }));
            return subscriptions;
        };
        return watcher;
    });
}

QCoro::Task<void> Drafts::setDraft(QString chatId, ChatDraft draft) {
    auto self = shared_from_this();
    auto work = [self, chatId, draft] { return self->write(chatId, draft); };
    return core_->guard(std::move(work));
}

QCoro::Task<void> Drafts::write(QString chatId, ChatDraft draft) {
    auto keep = shared_from_this();
    const auto room = core_->client->room(chatId);
    // An unknown room or no signed-in user gives ChatException unknown before anything is written.
    if (!room || core_->client->userId().isEmpty()) throw ChatException(ChatError::unknown);
    auto content = drafts::draftContent(draft);
    co_await matrix::room_ops::setRoomAccountData(core_->client, chatId, draftType, content);
    // The room holds the new draft before the server's sync brings it back.
    co_await core_->client->applyLocalSync(
        matrix_chat_service::roomAccountDataSync(chatId, draftType, std::move(content)));
}
