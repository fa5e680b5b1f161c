#include "data/matrix/history_marks.h"

#include "data/matrix/account_writes.h"
#include "data/matrix/classification.h"
#include "platform/async/detach.h"
#include "platform/json/json.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/room_ops.h"
#include "platform/matrix/search.h"

#include <QUrl>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace {

bj::object notMarked() {
    return bj::object{{"unread", false}};
}

}  // namespace

HistoryMarks::HistoryMarks(std::shared_ptr<Core> core) : core_(std::move(core)) {}

std::optional<HistoryMarks::TelegramChat> HistoryMarks::telegramOf(const matrix::RoomSnapshot& room) {
    const auto bridge = matrix_chat_service::bridgeRoom(room);
    if (!bridge || bridge->network != ChatNetwork::telegram) return std::nullopt;
    return TelegramChat{bridge->receiver};
}

QCoro::Task<void> HistoryMarks::unmarkOnRead(matrix::RoomPtr room) {
    auto self = shared_from_this();
    const QString roomId = room->roomId;
    // In the chat's chain of unread marks, judged on the room as the mark before it left it.
    auto unmark = [self, roomId]() -> QCoro::Task<void> {
        const auto now = self->core_->client->room(roomId);
        if (!now) co_return;
        const auto marked = now->accountData.value(u"m.marked_unread"_s);
        if (!marked || json::readBool(marked->content, "unread").value != true) co_return;
        try {
            const bj::object content = notMarked();
            co_await matrix::room_ops::setRoomAccountData(self->core_->client, roomId, u"m.marked_unread"_s, content);
            co_await self->core_->client->applyLocalSync(
                matrix_chat_service::roomAccountDataSync(roomId, u"m.marked_unread"_s, content));
            if (!self->core_->chatsChanged().isClosed()) self->core_->chatsChanged().add(std::nullopt);
            self->tellTelegramUnread(*now, false);
        } catch (...) {
            // The mark stays; the next read clears it.
        }
    };
    co_await core_->writesOf(Core::roomKey(roomId, u"m.marked_unread"_s)).run(unmark);
}

void HistoryMarks::tellTelegramUnread(const matrix::RoomSnapshot& room, bool unread) {
    const auto telegram = telegramOf(room);
    if (!telegram || telegramUnreadOff || !telegramUnreadRoute) return;
    auto tell = [](std::weak_ptr<HistoryMarks> weak, QCoro::Task<bool> route) -> QCoro::Task<void> {
        try {
            const bool taken = co_await std::move(route);
            if (!taken)
                if (const auto self = weak.lock()) self->telegramUnreadOff = true;
        } catch (...) {}
    };
    async::detach(tell(weak_from_this(), telegramUnreadRoute(room.roomId, telegram->receiver, unread)));
}

QCoro::Task<void> HistoryMarks::telegramSponsoredSeen(QString chatId, QString sponsoredId) {
    auto self = shared_from_this();
    const auto room = core_->client->room(chatId);
    if (!room || !telegramOf(*room) || sponsoredSeen.contains(sponsoredId)) co_return;
    sponsoredSeen.insert(sponsoredId);
    try {
        co_await matrix::room_ops::sendReceipt(core_->client, chatId, sponsoredId);
    } catch (...) {
        sponsoredSeen.remove(sponsoredId);  // a later call reports it again
    }
}

// ---- link previews ----------------------------------------------------------------------

QCoro::Task<std::optional<LinkPreview>> HistoryMarks::linkPreview(QString url) {
    auto self = shared_from_this();
    if (const auto kept = previews.constFind(url); kept != previews.constEnd()) co_return *kept;
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (previewsOff || !parsed.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || parsed.host().isEmpty())
        co_return std::nullopt;
    auto& flight = previewRequests_[url];
    if (!flight) flight = std::make_shared<async::SingleFlight<std::optional<LinkPreview>>>();
    const auto running = flight;
    auto start = [self, url] { return self->askPreview(url); };
    auto answer = running->run(std::move(start));
    co_return co_await std::move(answer);
}

QCoro::Task<std::optional<LinkPreview>> HistoryMarks::askPreview(QString url) {
    auto self = shared_from_this();
    std::optional<LinkPreview> preview;
    try {
        const bj::object answer = co_await matrix::search::urlPreview(core_->client, url);
        preview = link_preview::linkPreviewOf(url, answer);
        keepPreview(url, preview);
    } catch (const matrix::MatrixError& e) {
        if (e.errcode() == u"M_UNRECOGNIZED"_s) previewsOff = true;
        else keepPreview(url, std::nullopt);
        preview.reset();
    } catch (...) {
        preview.reset();  // a network failure: asked again next time
    }
    previewRequests_.remove(url);
    co_return preview;
}

void HistoryMarks::keepPreview(const QString& url, std::optional<LinkPreview> preview) {
    if (!previews.contains(url)) {
        if (previews.size() >= keptPreviews) previews.remove(previewOrder.takeFirst());
        previewOrder.append(url);
    }
    previews.insert(url, std::move(preview));
}
