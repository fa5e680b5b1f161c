/*
 * Maps the Instagram service object of a message's content to a TelegramService line, and tests
 * whether an unresolved media object points at a reel link. Any content carrying the service
 * object yields a line; an unknown or missing kind becomes unsupported.
 */
#include "data/content/instagram.h"

#include "platform/json/json.h"

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace instagram {

namespace {

using Kind = TelegramServiceKind;

// A missing media value, or any value other than image or video, gives no media.
std::optional<TelegramMedia> mediaOf(const bj::object& service) {
    const QString media = json::readString(service, "media").valueOr({});
    if (media == u"image") return TelegramMedia::photo;
    if (media == u"video") return TelegramMedia::video;
    return std::nullopt;
}

}  // namespace

std::optional<TelegramService> instagramServiceOf(const bj::object& content) {
    const auto* service = json::readObject(content, "com.ravlen.ig_service");
    if (!service) return std::nullopt;
    TelegramService line;
    line.network = ChatNetwork::instagram;
    const QString kind = json::readString(*service, "kind").valueOr({});
    if (kind == u"view_once" || kind == u"view_once_sent") {
        line.kind = Kind::viewOnce;
        line.media = mediaOf(*service);
        // Only the _sent form marks the line as outgoing.
        line.outgoing = kind == u"view_once_sent";
    } else if (kind == u"media_failed") {
        line.kind = Kind::mediaFailed;
        // The caption may be empty when the service object has none.
        line.text = json::readString(*service, "caption").valueOr({});
    } else if (kind == u"call") {
        line.kind = Kind::call;
    } else {
        line.kind = Kind::unsupported;
    }
    return line;
}

// Anchored only at the start: one id character after /reel/ or /reels/ is enough, and the rest of
// the link is not checked.
const QRegularExpression& reelLink() {
    // Character classes spelled out: the id is ASCII only, whatever \w would take.
    static const QRegularExpression pattern(u"^https://(?:www\\.)?instagram\\.com/reels?/[A-Za-z0-9_-]"_s);
    return pattern;
}

bool unresolvedReelOf(const bj::object& content) {
    const auto* media = json::readObject(content, "com.beeper.unresolved_media");
    if (!media) return false;
    const auto url = json::readString(*media, "external_url");
    return url.ok() && reelLink().match(*url.value).hasMatch();
}

}  // namespace instagram
