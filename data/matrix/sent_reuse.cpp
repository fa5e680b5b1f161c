// Reuse of earlier uploads (see media.h): a file this account sent before is sent again by
// its upload address, while the homeserver still has that upload.

#include "data/matrix/media.h"

#include "data/matrix/classification.h"
#include "data/model/chat_extras.h"
#include "data/stores/sent_files.h"
#include "platform/json/json.h"
#include "platform/matrix/media.h"
#include "platform/matrix/send_queue.h"

#include <QUrl>

using namespace Qt::StringLiterals;

// Any exception from the store becomes nullopt, so a failing lookup is handled like a file that
// was never sent.
QCoro::Task<std::optional<QString>> Media::sentKey(QString path, QString kind) {
    try {
        co_return co_await sent_files::sentFileKey(path, kind);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Asks the homeserver whether the upload still exists. It gives true on HTTP 200 and false on 404.
// It gives nullopt for anything else, such as a malformed address, a missing access token or
// homeserver, another status, a timeout or a thrown error.
QCoro::Task<std::optional<bool>> Media::mediaThere(QString address) {
    auto self = shared_from_this();
    const QUrl url(address, QUrl::StrictMode);
    const QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
    if (!url.isValid() || url.scheme() != u"mxc"_s || url.host().isEmpty() || segments.size() != 1)
        co_return std::nullopt;
    const auto client = core_->client;
    if (client->accessToken().isEmpty() || client->transport().homeserver().isEmpty()) co_return std::nullopt;
    // Shared with the head callback. It stays 0 until a status is seen, and 0 ends as nullopt.
    auto status = std::make_shared<int>(0);
    try {
        auto request = client->media().downloadRequest(address);
        request.limits.connect = mediaThereLimit;
        request.limits.head = mediaThereLimit;
        request.limits.total = mediaThereLimit;
        http::CancelToken cancel;
        request.cancel = cancel;
        // Only the status counts; the body is never read.
        request.onHead = [status, cancel](int code, const http::Headers&) {
            *status = code;
            // Cancelling after the headers stops the download. The status is already recorded, so
            // a throw from the cancelled send is absorbed by the catch below.
            cancel.cancel();
        };
        const auto answer = co_await client->transport().http().send(std::move(request));
        // The head callback may not have run, so the final answer's status is used then.
        if (*status == 0) *status = answer.status;
    } catch (...) {}
    if (*status == 200) co_return true;
    if (*status == 404) co_return false;
    co_return std::nullopt;
}

// Returns false whenever reuse is not possible, so the caller can upload instead. Returns true
// once the guarded send has run, even if that send produced no event.
QCoro::Task<bool> Media::sendSent(QString chatId, OutgoingFile file, QString key, std::optional<QString> replyTo,
                                  QString txid) {
    auto self = shared_from_this();
    const auto sentFiles = core_->sentFiles();
    auto looking = sentFiles->lookup(key);
    const auto media = co_await std::move(looking);
    if (!media) co_return false;
    const auto room = core_->client->room(chatId);
    // A plain upload address never goes into an encrypted chat.
    if (!room || room->isEncrypted()) co_return false;
    auto asking = mediaThere(media->url);
    const auto there = co_await std::move(asking);
    if (!there) co_return false;
    // A 404 means the upload is gone. Its address is forgotten so later lookups stop offering it.
    if (!*there) {
        auto forgetting = sentFiles->forgetUrl(media->url);
        co_await std::move(forgetting);
        co_return false;
    }
    // Captures shared pointers and copies, so the work can run under the guard without this frame.
    auto work = [self, room, file, media, replyTo, txid, key, sentFiles]() -> QCoro::Task<void> {
        Core& core = *self->core_;
        std::optional<QString> replyEvent;
        if (replyTo) {
            auto finding = core.findEvent(room, *replyTo);
            if (const auto reply = co_await std::move(finding)) replyEvent = reply->eventId;
        }
        // The txid is mapped to the local path before sending.
        core.localOriginals.insert(txid, file.path);
        boost::json::object content = media->content(file.name);
        if (const auto caption = captionContent(file))
            for (const auto& [k, v] : *caption) content[k] = v;
        for (const auto& [k, v] : core.extraFor(*room)) content[k] = v;
        const auto bridge = matrix_chat_service::bridgeRoom(*room);
        // The Telegram reshaping sees the merged caption and extra keys. The reply relation is
        // added after it and is left untouched.
        if (bridge && bridge->network == ChatNetwork::telegram) content = upload_limits::asTelegramTakes(content);
        if (replyEvent)
            content["m.relates_to"] =
                boost::json::object{{"m.in_reply_to", {{"event_id", json::toValue(*replyEvent)}}}};
        const auto queue = core.client->sendQueue(room->roomId);
        Core::SendOperation operation = [queue, content, txid] {
            return queue->send(u"m.room.message"_s, content, txid);
        };
        auto sending = core.send(room, txid, std::move(operation));
        const auto eventId = co_await std::move(sending);
        // Without an event id nothing is delivered and the stored record keeps its old time.
        if (!eventId) co_return;
        self->delivered(txid, *eventId, file.name);
        // A copy of the record, stamped with the current time, is stored again under the same key.
        SentMedia again = *media;
        again.at = QDateTime::currentMSecsSinceEpoch();
        auto remembering = sentFiles->remember(key, again);
        co_await std::move(remembering);
    };
    auto guarded = core_->guard(std::move(work), chat_guard::Options{chatId, false});
    co_await std::move(guarded);
    co_return true;
}
