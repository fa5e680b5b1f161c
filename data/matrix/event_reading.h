#pragma once

// One event of a room's timeline read as the ChatMessage the screens show, and the content
// readers other topics reuse (kind, shown text, attachment, service lines, ...). Everything
// here is a pure function of the event, its room as the client holds it and a few memories of
// the service; only the fetch of a quoted event and the request of an unknown reaction sender
// leave it, neither awaited.
//
// Other users write event content: every value is read with its type checked, so a "body"
// that is a number or an object reads as no text, never as a crash.

#include "data/content/telegram_facts.h"
#include "data/model/bridges.h"
#include "data/model/models.h"
#include "data/text/link_preview.h"
#include "platform/matrix/event.h"
#include "platform/matrix/room.h"

#include <QHash>
#include <QString>

#include <boost/json.hpp>

#include <functional>
#include <memory>
#include <optional>

class Core;

namespace matrix {
class Timeline;
}

namespace matrix_chat_service {

// m.new_content of an m.replace when it is a map, else the content.
const boost::json::object& shownContent(const matrix::Event& event);
MessageKind kind(const matrix::Event& event, const std::optional<BridgeRoom>& bridge);
// The whole number a key holds (rounded), none for anything else.
std::optional<qint64> intOf(const boost::json::object* map, std::string_view key);
bool isSpoiler(const boost::json::object& content);
Attachment attachment(const matrix::Event& event);
// The body of a message (of the original of a forward); the reply fallback removed when asked;
// with hideEdit the m.new_content body of a replacement. Empty when the body is not a text.
QString plainText(const matrix::Event& event, bool hideReplyFallback, bool hideEdit = false);
// A shared contact's text, else the plain text without the reply fallback.
QString text(const matrix::Event& event);
// The text a message shows for its kind: none for encrypted, service and location messages,
// the caption for files, a sticker's body.
QString shownText(const matrix::Event& event, MessageKind kind);
std::optional<QString> reactionKey(const matrix::Event& event);
bool isCallInvite(const matrix::Event& event);
// A message, sticker, encrypted event or 1:1 call invitation.
bool isShown(const matrix::Event& event);
std::optional<QString> geoUri(const matrix::Event& event, MessageKind kind);
// The bridged link preview of a bridged room, else the first link of the text (unless the
// sender asked for none).
std::pair<std::optional<LinkPreview>, std::optional<QString>>
linkPreviewOf(const matrix::Event& event, MessageKind kind, const std::optional<BridgeRoom>& bridge);
// com.ravlen.original_ts when it is a positive whole number before the server time.
qint64 originalTime(const boost::json::object& content, qint64 serverTime);

// The line of a 1:1 call invitation from the call facts noted so far.
TelegramService callServiceOf(const matrix::Event& invite, const QString& me, qint64 nowMs);

}  // namespace matrix_chat_service

// The caller's cache of events replies point to: an entry without an event is a fetch under way
// or one that found nothing.
using QuotedEvents = std::shared_ptr<QHash<QString, matrix::EventPtr>>;

// The conversion of events into messages over the service's core.
class EventReader {
public:
    explicit EventReader(Core& core) : core_(core) {}

    struct Inputs {
        std::shared_ptr<matrix::Timeline> timeline;  // none for a single event
        QuotedEvents quoted;                         // none: no reply previews are fetched
        std::function<void()> onQuoted;
        bool read = false;
        std::optional<BridgeRoom> bridge;
        std::optional<TelegramDelivery> delivery;
        std::optional<QList<matrix::EventPtr>> edits;  // instead of the timeline's
    };

    ChatMessage message(const matrix::EventPtr& event, const matrix::RoomSnapshot& room, const Inputs& in);

    // The valid replacements of the event in the timeline, oldest first, without those taken back.
    QList<matrix::EventPtr> edits(const matrix::Event& event, const matrix::Timeline* timeline) const;
    // The event to show for an original: a copy of its newest good replacement, else itself.
    matrix::EventPtr displayed(const matrix::EventPtr& event, const QList<matrix::EventPtr>& replacements) const;
    matrix::EventPtr shown(const matrix::EventPtr& event, const matrix::Timeline* timeline) const;
    QList<Reaction> reactions(const matrix::Event& event, const matrix::Timeline* timeline,
                              const matrix::RoomSnapshot& room);
    std::optional<ReplyPreview> replyPreview(const matrix::Event& event, const matrix::RoomSnapshot& room,
                                             const Inputs& in);
    // The service line of a call invitation or a bridged service message.
    std::optional<TelegramService> service(const matrix::Event& event, const matrix::RoomSnapshot& room,
                                           const std::optional<BridgeRoom>& bridge);
    bool takenBack(const matrix::Event& event) const;

private:
    Core& core_;
};
