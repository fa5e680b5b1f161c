/*
 * Maps WhatsApp bridge content to a TelegramService line tagged with the whatsapp network, or to
 * none for an ordinary message. whatsappServiceOf checks content keys in a fixed order: the
 * maker's own service object, then the bridge's action message, then the bridge's flags for
 * undecryptable messages, failed media, polls, invites and unsupported data. The first key that
 * matches decides the line, so content carrying several of them gets the earliest. ownLine and
 * failedMedia hold the string tables for the maker's own service object.
 */
#include "data/content/whatsapp.h"

#include "platform/json/json.h"

#include <QHash>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace whatsapp {

std::optional<TelegramMedia> failedMedia(const QString& description) {
    static const QHash<QString, TelegramMedia> kinds{
        {u"photo"_s, TelegramMedia::photo},
        {u"sticker"_s, TelegramMedia::photo},
        {u"video attachment"_s, TelegramMedia::video},
        {u"video message"_s, TelegramMedia::video},
        {u"audio attachment"_s, TelegramMedia::voice},
        {u"voice message"_s, TelegramMedia::voice},
        {u"file attachment"_s, TelegramMedia::file},
    };
    // Descriptions match exactly and case-sensitively. Stickers count as photos and audio
    // attachments as voice; anything else gives none.
    if (const auto it = kinds.constFind(description); it != kinds.cend()) return *it;
    return std::nullopt;
}

namespace {

using Kind = TelegramServiceKind;

// Fields other than kind and network keep the defaults of TelegramService.
TelegramService line(Kind kind) {
    TelegramService service;
    service.kind = kind;
    service.network = ChatNetwork::whatsapp;
    return service;
}

// The maker's own service member: its "kind" names the line.
TelegramService ownLine(const bj::object& service) {
    static const QHash<QString, Kind> plain{
        {u"view_once"_s, Kind::viewOnce},
        {u"otp"_s, Kind::otp},
        {u"pinned"_s, Kind::pinned},
        {u"unpinned"_s, Kind::unpinned},
        {u"kept"_s, Kind::kept},
        {u"unkept"_s, Kind::unkept},
        {u"live_location"_s, Kind::liveLocation},
        {u"history_sent"_s, Kind::historySent},
    };
    // A missing kind becomes an empty string, which matches no branch below and ends as
    // unsupported.
    const QString kind = json::readString(service, "kind").valueOr({});
    if (const auto it = plain.constFind(kind); it != plain.cend()) return line(*it);
    if (kind == u"view_once_sent") {
        auto sent = line(Kind::viewOnce);
        sent.outgoing = true;
        return sent;
    }
    if (kind == u"album") {
        auto album = line(Kind::album);
        // Each count falls back to 0 when the helper finds no usable value.
        album.imageCount = json::positiveIntOr(service, "images", 0);
        album.videoCount = json::positiveIntOr(service, "videos", 0);
        return album;
    }
    if (kind == u"media_failed") {
        auto failed = line(Kind::mediaFailed);
        failed.text = json::readString(service, "caption").valueOr({});
        // Media is set only when "media" reads as a string, and an unknown description leaves it
        // none; the line is still a failed-media line either way.
        if (const auto media = json::readString(service, "media"); media.ok()) failed.media = failedMedia(*media.value);
        return failed;
    }
    if (kind == u"event") {
        // The event counts as canceled only when "canceled" reads as exactly true.
        auto event = line(json::readBool(service, "canceled").value == true ? Kind::eventCanceled : Kind::event);
        event.text = json::readString(service, "name").valueOr({});
        return event;
    }
    return line(Kind::unsupported);
}

std::optional<std::chrono::milliseconds> timerOf(const bj::object& action) {
    const auto timer = json::readDouble(action, "timer");
    // Past the range of milliseconds the value means nothing usable.
    if (!timer.ok() || !(*timer.value > 0) || *timer.value >= 9.2e18) return std::nullopt;
    return std::chrono::milliseconds(std::llround(*timer.value));
}

}  // namespace

std::optional<TelegramService> whatsappServiceOf(const bj::object& content, bool isDirect) {
    // The maker's own service object wins over every bridge key in the same content.
    if (const auto* own = json::readObject(content, "com.ravlen.wa_service")) return ownLine(*own);

    if (const auto* action = json::readObject(content, "com.beeper.action_message")) {
        const QString type = json::readString(*action, "type").valueOr({});
        if (type == u"call") {
            // Outside direct chats a call always becomes a video chat, whatever its call_type.
            if (!isDirect) return line(Kind::videoChat);
            auto call = line(Kind::call);
            // Only call_type "video" marks a direct call as video; a missing or other value means
            // a voice call.
            call.video = json::readString(*action, "call_type").value == u"video"_s;
            return call;
        }
        if (type == u"disappearing_timer") {
            auto timer = line(Kind::autoDelete);
            // A bad or missing timer leaves the duration none, but the line is still returned.
            timer.duration = timerOf(*action);
            return timer;
        }
    }
    // Action messages of other types fall through to these checks.
    if (json::readBool(content, "fi.mau.whatsapp.undecryptable").value == true) return line(Kind::undecryptable);
    if (content.contains("fi.mau.whatsapp.failed_media")) return line(Kind::mediaFailed);
    if (const auto* poll = json::readObject(content, "fi.mau.whatsapp.poll")) {
        auto question = json::readString(*poll, "question");
        // "name" is used only when "question" is absent, not when it has the wrong type.
        if (question.error == json::ReadError::absent) question = json::readString(*poll, "name");
        auto asked = line(Kind::poll);
        asked.text = question.valueOr({});
        return asked;
    }
    if (content.contains("fi.mau.whatsapp.invite")) return line(Kind::invite);
    if (content.contains("fi.mau.whatsapp.unsupported_message_data") ||
        content.contains("fi.mau.whatsapp.business_message_type"))
        return line(Kind::unsupported);
    // Content with none of these keys is an ordinary message.
    return std::nullopt;
}

}  // namespace whatsapp
