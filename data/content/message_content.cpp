/*
 * Interprets Matrix message content and builds the app's own content marks. messageKindOf
 * classifies an event by its type, then by bridge service tests, then by the GIF mark, then by
 * msgtype, in that order. Bridged forwards arrive as a "Forwarded message from" header in both
 * body and formatted_body. splitForward recognises that form as well as the app's own forward
 * mark, and the text readers first pass content through unforwarded so that only the forwarded
 * text shows. The album, web GIF and sticker readers return nullopt when a required field is
 * malformed, rather than returning partial values.
 */
#include "data/content/message_content.h"

#include "data/content/instagram.h"
#include "data/content/whatsapp.h"
#include "data/model/shared_contact.h"
#include "data/text/spoiler_text.h"
#include "platform/json/json.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace message_content {

namespace {

const QString forwardPrefix = u"Forwarded message from "_s;
// A bridged forward's HTML is the header, then this marker, then the forwarded HTML, then
// forwardEnd; splitBridgedForward takes what lies between the marker and the end.
const QString forwardMarker = u"<br><blockquote data-telegram-forward>"_s;
const QString forwardEnd = u"</blockquote>"_s;
const QString htmlFormat = u"org.matrix.custom.html"_s;

QString msgtypeOr(const bj::object& content, const QString& fallback) {
    return json::stringOf(content, "msgtype").value_or(fallback);
}

// Absent and whitespace-only text both count as blank, so a formatted_body made only of spaces is
// treated as no HTML.
bool isBlank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

// Patterns in the Unicode-aware dialect, where "$" is the very end and "." stops
// at every line terminator; QRegularExpression's "$" also matches before a final
// line feed and its "." crosses a carriage return, so both are spelled out.
const QString anyButLineEnd = u"[^\\n\\r\\x{2028}\\x{2029}]"_s;

// Matches a reply fallback at the start of a body: "> <sender> text" (or "> * <sender>" for an
// emote), any further "> " lines, then one blank line. withoutReplyQuote cuts through that blank
// line, so "> <@a:x> hi\n\nok" leaves "ok".
const QRegularExpression& replyQuote() {
    static const QRegularExpression re(u"^>( \\*)? <[^>]+>[^\\n\\r]+\\r?\\n(> [^\\n]*\\r?\\n)*\\r?\\n"_s);
    return re;
}

// Captures the permalink target and the link text when the header opens with a permalink; the lazy
// name stops at the first </a> on its line.
const QRegularExpression& permalinkAnchor() {
    static const QRegularExpression re(u"^<a href=\"https://matrix\\.to/#/([^\"]+)\">("_s + anyButLineEnd +
                                       u"*?)</a>"_s);
    return re;
}

const QRegularExpression& strongName() {
    static const QRegularExpression re(u"^<strong>("_s + anyButLineEnd + u"*?)</strong>"_s);
    return re;
}

const QRegularExpression& packName() {
    static const QRegularExpression re(QRegularExpression::anchoredPattern(u"[A-Za-z0-9_]{1,64}"_s));
    return re;
}

// An optional minus and 1 to 20 digits over the whole string; whether the value fits in 64 bits is
// left to toLongLong.
const QRegularExpression& documentIdPattern() {
    static const QRegularExpression re(QRegularExpression::anchoredPattern(u"-?[0-9]{1,20}"_s));
    return re;
}

// "&amp;" is replaced last so that each entity is undone only once: "&amp;lt;" becomes "&lt;", not
// "<".
QString undoEntities(QString text) {
    text.replace(u"&lt;"_s, u"<"_s);
    text.replace(u"&gt;"_s, u">"_s);
    text.replace(u"&quot;"_s, u"\""_s);
    text.replace(u"&#34;"_s, u"\""_s);
    text.replace(u"&#39;"_s, u"'"_s);
    text.replace(u"&amp;"_s, u"&"_s);
    return text;
}

QString trimmedRight(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) --end;
    return text.left(end);
}

// A reply needs a string event_id under m.relates_to.m.in_reply_to; without one, a body starting
// with "> " keeps its quote.
bool hasReplyRelation(const bj::object& content) {
    const bj::object* relation = json::readObject(content, "m.relates_to");
    if (!relation) return false;
    const bj::object* inReplyTo = json::readObject(*relation, "m.in_reply_to");
    return inReplyTo && json::readString(*inReplyTo, "event_id").ok();
}

// The forwarded text of a bridge's plain body: the lines after the header, unquoted.
QString forwardedBody(const QString& body, const bj::object& content) {
    // The first line is the header and is dropped, then any leading empty lines. "> x" becomes "x"
    // and a lone ">" becomes an empty line, so "Forwarded message from A\n\n> hi\n>\n> there"
    // gives "hi\n\nthere".
    QStringList lines = body.split(u'\n');
    lines.removeFirst();
    while (!lines.isEmpty() && lines.first().isEmpty()) lines.removeFirst();
    for (QString& line : lines) {
        if (line.startsWith(u"> "_s)) line = line.mid(2);
        else if (line == u">"_s) line.clear();
    }
    QString text = trimmedRight(lines.join(u'\n'));
    if (text.isEmpty()) {
        if (auto filename = json::stringOf(content, "filename")) text = *filename;
    }
    return text;
}

std::optional<Forward> splitBridgedForward(const bj::object& content, const QString& html, const QString& body) {
    const QString header = html.mid(forwardPrefix.size());
    QString name;
    QString rest;
    std::optional<QString> userId;
    std::optional<QString> chatId;

    // Three header shapes are tried in order: a permalink anchor, a <strong> name, and plain text
    // up to the marker.
    if (auto m = permalinkAnchor().match(header); m.hasMatch()) {
        // The target is percent-decoded. An @ id is the sender, and a ! id is a room with any
        // query cut off ("!r:x?via=y" gives "!r:x"); any other id gives neither.
        const QString id = QUrl::fromPercentEncoding(m.captured(1).toUtf8());
        if (id.startsWith(u'@')) userId = id;
        else if (id.startsWith(u'!')) chatId = id.section(u'?', 0, 0);
        name = undoEntities(m.captured(2));
        rest = header.mid(m.capturedEnd(0));
    } else if (auto s = strongName().match(header); s.hasMatch()) {
        name = undoEntities(s.captured(1));
        rest = header.mid(s.capturedEnd(0));
    } else {
        const qsizetype marker = header.indexOf(forwardMarker);
        // Without a marker, the whole header is the name and there is no forwarded HTML.
        name = undoEntities(marker < 0 ? header : header.left(marker));
        rest = marker < 0 ? QString() : header.mid(marker);
    }

    std::optional<QString> forwardedHtml;
    if (!rest.isEmpty()) {
        // Whatever follows the name must be exactly the marker, the HTML and the end; any text
        // after the closing tag means the content is not taken as a forward.
        if (!rest.startsWith(forwardMarker) || !rest.endsWith(forwardEnd)) return std::nullopt;
        forwardedHtml = rest.mid(forwardMarker.size(), rest.size() - forwardMarker.size() - forwardEnd.size());
    }
    name = name.trimmed();
    if (name.isEmpty()) return std::nullopt;

    // The copy keeps every other key. formatted_body is kept only for non-blank forwarded HTML;
    // otherwise format is removed too, so readers fall back to the plain body.
    bj::object forwarded = content;
    forwarded["body"] = json::toValue(forwardedBody(body, content));
    if (!isBlank(forwardedHtml)) {
        forwarded["formatted_body"] = json::toValue(*forwardedHtml);
    } else {
        forwarded.erase("format");
        forwarded.erase("formatted_body");
    }
    return Forward{std::move(forwarded), ForwardedFrom{name, userId, chatId}};
}

// The URL must parse in strict mode and pass isGifMediaUrl; w, h and size are optional.
std::optional<WebFile> webFileOf(const bj::value* value) {
    if (!value || !value->is_object()) return std::nullopt;
    const bj::object& o = value->get_object();
    auto url = json::stringOf(o, "url");
    if (!url) return std::nullopt;
    const QUrl address(*url, QUrl::StrictMode);
    if (!address.isValid() || !stickers::isGifMediaUrl(address)) return std::nullopt;
    return WebFile{address, json::roundedIntOf(o, "w"), json::roundedIntOf(o, "h"), json::roundedInt64Of(o, "size")};
}

bj::object webFileContent(const WebFile& file) {
    bj::object o;
    o["url"] = json::toValue(file.url.toString(QUrl::FullyEncoded));
    // Absent dimensions and size are left out rather than written as zero.
    if (file.w) o["w"] = *file.w;
    if (file.h) o["h"] = *file.h;
    if (file.size) o["size"] = *file.size;
    return o;
}

}  // namespace

// Built once. The Telegram test only checks that its service key is present, while the WhatsApp
// and Instagram tests run their full readers.
const ServiceEvents& ServiceEvents::standard() {
    static const ServiceEvents events{
        [](const bj::object& c) { return json::presentOf(c, "com.ravlen.tg_service") != nullptr; },
        [](const bj::object& c) { return whatsapp::whatsappServiceOf(c).has_value(); },
        [](const bj::object& c) { return instagram::instagramServiceOf(c).has_value(); },
    };
    return events;
}

MessageKind messageKindOf(const QString& eventType, const bj::object& content, BridgedTo bridged,
                          const ServiceEvents& services) {
    if (eventType == u"m.room.encrypted"_s) return MessageKind::encrypted;
    if (eventType == u"m.sticker"_s) return MessageKind::sticker;
    // A call invite with a string conf_id counts as other; any other call invite becomes a service
    // line.
    if (eventType == u"m.call.invite"_s)
        return json::readString(content, "conf_id").ok() ? MessageKind::other : MessageKind::telegramService;
    if (eventType != u"m.room.message"_s) return MessageKind::other;

    const auto serviceOf = [&content](const ServiceEventTest& test) { return test && test(content); };
    // Service keys count only for the networks the room is bridged to, so a message carrying one
    // in a plain room stays an ordinary message.
    if ((bridged.telegram && serviceOf(services.telegram)) || (bridged.whatsapp && serviceOf(services.whatsapp)) ||
        (bridged.instagram && serviceOf(services.instagram)))
        return MessageKind::telegramService;

    // A GIF key that fails webGifOf falls through to the msgtype checks.
    if (json::presentOf(content, gifKey) && webGifOf(content)) return MessageKind::gif;

    const QString msgtype = msgtypeOr(content, u"m.text"_s);
    if (msgtype == u"m.text"_s || msgtype == u"m.notice"_s || msgtype == u"m.emote"_s) return MessageKind::text;
    if (msgtype == u"m.image"_s) return MessageKind::image;
    if (msgtype == u"m.audio"_s) {
        const bool voice = json::presentOf(content, "org.matrix.msc3245.voice") ||
                           json::presentOf(content, "org.matrix.msc2516.voice");
        return voice ? MessageKind::voice : MessageKind::audio;
    }
    if (msgtype == u"m.location"_s) return MessageKind::location;
    if (msgtype == u"m.video"_s) {
        // In any bridged room, the bridge's info flags decide; elsewhere, only the round-message
        // flag is looked at.
        if (bridged.any()) return telegramVideoKind(content);
        return isRoundVideo(content) ? MessageKind::roundVideo : MessageKind::video;
    }
    if (msgtype == u"m.file"_s) return MessageKind::file;
    return MessageKind::other;
}

bool isRoundVideo(const bj::object& content) {
    const bj::object* info = json::readObject(content, "info");
    return info && json::isTrue(*info, "fi.mau.telegram.round_message");
}

MessageKind telegramVideoKind(const bj::object& content) {
    const bj::object* info = json::readObject(content, "info");
    if (!info) return MessageKind::video;
    // The round flag wins over the GIF and animated-sticker flags.
    if (json::isTrue(*info, "fi.mau.telegram.round_message")) return MessageKind::roundVideo;
    if (json::isTrue(*info, "fi.mau.gif") || json::isTrue(*info, "fi.mau.telegram.gif") ||
        json::isTrue(*info, "fi.mau.telegram.animated_sticker"))
        return MessageKind::gif;
    return MessageKind::video;
}

bool kindHasFile(MessageKind kind) {
    switch (kind) {
    case MessageKind::image:
    case MessageKind::file:
    case MessageKind::voice:
    case MessageKind::audio:
    case MessageKind::sticker:
    case MessageKind::gif:
    case MessageKind::video:
    case MessageKind::roundVideo: return true;
    default: return false;
    }
}

QString withoutReplyQuote(const QString& body, const bj::object& content) {
    // The quote is cut only when the content both declares a reply and starts with the fallback
    // shape.
    if (!hasReplyRelation(content)) return body;
    const auto m = replyQuote().match(body);
    if (!m.hasMatch()) return body;
    return body.mid(m.capturedEnd(0));
}

QString messageBody(const QString& eventType, const bj::object& content) {
    // Reads from the content with any bridged forward header removed. A shared contact is
    // described before body is tried, and an empty or missing body gives the "Unknown message
    // format" text with the event type.
    const bj::object shown = unforwarded(content);
    if (auto contact = SharedContact::of(shown)) return shared_contact::contactBody(*contact);
    if (auto body = json::stringOf(shown, "body"); body && !body->isEmpty()) return *body;
    return u"Unknown message format of type \""_s + eventType + u"\""_s;
}

QString textWithoutReply(const QString& eventType, const bj::object& content) {
    return withoutReplyQuote(messageBody(eventType, content), content);
}

QString captionOf(const bj::object& content) {
    const bj::object shown = unforwarded(content);
    // shown still holds m.relates_to, because splitBridgedForward copies the whole content.
    const QString caption = withoutReplyQuote(json::stringOf(shown, "body").value_or(QString()), shown);
    const auto filename = json::stringOf(shown, "filename");
    // A caption exists only when a filename exists and differs from the body: body "look" with
    // filename "cat.jpg" gives "look", while body and filename both "cat.jpg" give none.
    if (filename && *filename != caption) return caption;
    return {};
}

std::optional<QString> formattedHtmlOf(const bj::object& content) {
    const bj::object shown = unforwarded(content);
    const QString msgtype = msgtypeOr(shown, u"m.text"_s);
    // HTML comes only from text and notice messages that use the HTML format, are not shared
    // contacts and have a non-blank formatted_body; a missing format compares unequal and gives
    // none.
    if (msgtype != u"m.text"_s && msgtype != u"m.notice"_s) return std::nullopt;
    if (json::stringOf(shown, "format") != htmlFormat) return std::nullopt;
    if (json::readObject(shown, contactKey)) return std::nullopt;
    auto html = json::stringOf(shown, "formatted_body");
    if (isBlank(html)) return std::nullopt;
    return html;
}

std::optional<QString> captionHtmlOf(const bj::object& content) {
    const bj::object shown = unforwarded(content);
    const auto msgtype = json::stringOf(shown, "msgtype");
    // Media messages only. The caption test runs on the original content and drops the caption
    // HTML when the body is just the filename.
    if (!msgtype || *msgtype == u"m.text"_s || *msgtype == u"m.notice"_s) return std::nullopt;
    if (captionOf(content).isEmpty()) return std::nullopt;
    if (json::stringOf(shown, "format") != htmlFormat) return std::nullopt;
    auto html = json::stringOf(shown, "formatted_body");
    if (isBlank(html)) return std::nullopt;
    return html;
}

std::optional<Forward> splitForward(const bj::object& content) {
    // The app's own mark is tried first and returns the content unchanged; a mark with a blank
    // name falls through to the bridged header form. A user_id that does not start with @ is
    // dropped, and no chat id is set here.
    if (const bj::object* mark = json::readObject(content, forwardKey)) {
        const auto name = json::stringOf(*mark, "name");
        if (!isBlank(name)) {
            auto userId = json::stringOf(*mark, "user_id");
            if (userId && !userId->startsWith(u'@')) userId.reset();
            return Forward{content, ForwardedFrom{name->trimmed(), userId, std::nullopt}};
        }
    }
    const auto html = json::stringOf(content, "formatted_body");
    const auto body = json::stringOf(content, "body");
    if (html && body && html->startsWith(forwardPrefix) && body->startsWith(forwardPrefix))
        return splitBridgedForward(content, *html, *body);
    return std::nullopt;
}

bj::object unforwarded(const bj::object& content) {
    const auto html = json::stringOf(content, "formatted_body");
    // When the content also carries a valid own forward mark, splitForward returns the content
    // unchanged, so nothing is stripped.
    if (html && html->startsWith(forwardPrefix)) {
        if (auto forward = splitForward(content)) return std::move(forward->content);
    }
    return content;
}

std::optional<ForwardedFrom> forwardOf(const bj::object& content) {
    if (auto forward = splitForward(content)) return forward->from;
    return std::nullopt;
}

bj::object forwardContent(const bj::object& content, const QString& senderId, const QString& senderName) {
    auto forward = splitForward(content);
    // Forwarding a forward keeps the earlier origin; otherwise the sender becomes the origin, with
    // no user_id when senderId is empty. A chat id is never written into the mark.
    const ForwardedFrom origin =
        forward ? forward->from
                : ForwardedFrom{senderName, senderId.isEmpty() ? std::nullopt : std::optional<QString>(senderId),
                                std::nullopt};
    bj::object copy = forward ? std::move(forward->content) : content;
    bj::object mark;
    mark["name"] = json::toValue(origin.name);
    if (origin.userId) mark["user_id"] = json::toValue(*origin.userId);
    copy[forwardKey] = std::move(mark);
    return copy;
}

std::optional<AlbumMark> albumOf(const bj::object& content) {
    const bj::object* album = json::readObject(content, albumKey);
    if (!album) return std::nullopt;
    const auto id = json::stringOf(*album, "id");
    const auto index = json::readInt(*album, "index").value;
    const auto count = json::readInt(*album, "count").value;
    // The id must be 1 to 64 characters and the index non-negative. A count of 0 allows any index;
    // otherwise the count is 2 to 10 and the index must be below it. So index 3 of count 3 is
    // refused, while index 5 of count 0 is accepted.
    if (!id || id->isEmpty() || id->size() > 64 || !index || !count || *index < 0) return std::nullopt;
    if (*count != 0 && (*count < 2 || *count > 10 || *index >= *count)) return std::nullopt;
    return AlbumMark{*id, static_cast<int>(*index), static_cast<int>(*count)};
}

bj::object albumContent(const AlbumMark& mark) {
    bj::object album;
    album["id"] = json::toValue(mark.id);
    album["index"] = mark.index;
    album["count"] = mark.count;
    bj::object part;
    part[albumKey] = std::move(album);
    return part;
}

std::optional<WebGif> webGifOf(const bj::object& content) {
    const bj::object* gif = json::readObject(content, gifKey);
    if (!gif) return std::nullopt;
    // Only version 1 and the one provider string are accepted. The id and slug must be strings but
    // may be empty, and the mp4 file is required.
    if (json::readInt(*gif, "v").value != 1) return std::nullopt;
    if (json::stringOf(*gif, "provider") != u"klipy"_s) return std::nullopt;
    const auto id = json::stringOf(*gif, "id");
    const auto slug = json::stringOf(*gif, "slug");
    if (!id || !slug) return std::nullopt;
    const auto mp4 = webFileOf(json::presentOf(*gif, "mp4"));
    if (!mp4) return std::nullopt;
    // An optional file that is there must be valid, or the whole GIF is refused.
    const bj::value* webpValue = json::presentOf(*gif, "webp");
    const bj::value* stillValue = json::presentOf(*gif, "still");
    const auto webp = webFileOf(webpValue);
    const auto still = webFileOf(stillValue);
    if ((webpValue && !webp) || (stillValue && !still)) return std::nullopt;

    WebGif result;
    result.provider = u"klipy"_s;
    result.id = *id;
    result.slug = *slug;
    result.title = json::stringOf(*gif, "title").value_or(QString());
    result.mp4 = *mp4;
    result.webp = webp;
    result.still = still;
    return result;
}

bj::object webGifContent(const WebGif& gif) {
    bj::object o;
    o["v"] = 1;
    o["provider"] = json::toValue(gif.provider);
    o["id"] = json::toValue(gif.id);
    o["slug"] = json::toValue(gif.slug);
    o["title"] = json::toValue(gif.title);
    o["mp4"] = webFileContent(gif.mp4);
    if (gif.webp) o["webp"] = webFileContent(*gif.webp);
    if (gif.still) o["still"] = webFileContent(*gif.still);
    return o;
}

std::optional<StickerRef> stickerRefOf(const bj::object& content) {
    if (const bj::object* sticker = json::readObject(content, stickerKey)) {
        const auto pack = json::stringOf(*sticker, "pack");
        const auto id = json::stringOf(*sticker, "id");
        // The pack must pass packName, and the id must be 1 to 64 characters.
        if (pack && packName().match(*pack).hasMatch() && id && !id->isEmpty() && id->size() <= 64)
            return StickerRef{*pack, *id};
        return std::nullopt;  // our own key rules; the bridged form is not tried
    }
    const bj::object* info = json::readObject(content, "info");
    const bj::object* bridged = info ? json::readObject(*info, "fi.mau.bridged_sticker") : nullptr;
    if (!bridged || json::stringOf(*bridged, "network") != u"telegram"_s) return std::nullopt;
    static const QString packPrefix = u"https://t.me/addstickers/"_s;
    const auto packUrl = json::stringOf(*bridged, "pack_url");
    const auto documentId = json::stringOf(*bridged, "id");
    if (!packUrl || !packUrl->startsWith(packPrefix) || !documentId) return std::nullopt;
    // The pack is whatever follows packPrefix, so a prefix followed by "Cats_1" gives "Cats_1"; a
    // trailing slash or query fails packName.
    const QString pack = packUrl->mid(packPrefix.size());
    if (!packName().match(pack).hasMatch()) return std::nullopt;
    // The bridged document id becomes the sticker id through telegramStickerUniqueId; an id it
    // refuses refuses the whole sticker.
    auto uniqueId = telegramStickerUniqueId(*documentId);
    if (!uniqueId) return std::nullopt;
    return StickerRef{pack, *uniqueId};
}

bj::object stickerRefContent(const Sticker& sticker, const std::optional<QString>& original) {
    bj::object o;
    o["v"] = 1;
    o["pack"] = json::toValue(sticker.pack);
    o["id"] = json::toValue(sticker.id);
    o["kind"] = json::toValue(stickers::stickerKindName(sticker.kind));
    if (original) o["original"] = json::toValue(*original);
    return o;
}

std::optional<QString> telegramStickerUniqueId(const QString& documentId) {
    // With the anchored pattern, contains needs the whole string to match.
    if (!documentId.contains(documentIdPattern())) return std::nullopt;
    bool ok = false;
    const qint64 id = documentId.toLongLong(&ok);
    if (!ok || id == 0) return std::nullopt;

    QByteArray raw;
    const quint32 type = 2;
    // Four little-endian bytes of type, then the eight little-endian bytes of the id; a negative
    // id contributes its two's-complement bits.
    for (int i = 0; i < 4; ++i) raw.append(char((type >> (8 * i)) & 0xff));
    const auto bits = static_cast<quint64>(id);
    for (int i = 0; i < 8; ++i) raw.append(char((bits >> (8 * i)) & 0xff));

    QByteArray packed;
    // Each run of zero bytes becomes a zero followed by the run length. For id 1, the twelve bytes
    // 02 00 00 00 01 00 00 00 00 00 00 00 pack to 02 00 03 01 00 07.
    for (qsizetype i = 0; i < raw.size();) {
        if (raw.at(i) != 0) {
            packed.append(raw.at(i++));
            continue;
        }
        qsizetype run = 0;
        while (i < raw.size() && raw.at(i) == 0) ++run, ++i;
        packed.append('\0');
        packed.append(char(run));
    }
    // URL-safe base64 without padding; its output is ASCII, so Latin-1 reads it exactly.
    return QString::fromLatin1(packed.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool sentSilently(const bj::object& content) {
    return json::isTrue(content, silentKey);
}

QString announcedText(const QString& eventType, const bj::object& content, MessageKind kind) {
    switch (kind) {
    case MessageKind::text:
        // Text has its reply quote cut and its spoilers masked using the formatted HTML.
        return spoiler_text::maskSpoilers(textWithoutReply(eventType, content), formattedHtmlOf(content));
    case MessageKind::encrypted:
    case MessageKind::telegramService:
    case MessageKind::location: return {};
    case MessageKind::other: return messageBody(eventType, content);
    // A sticker uses its raw body, without forward or reply handling.
    case MessageKind::sticker: return json::stringOf(content, "body").value_or(QString());
    // Media kinds announce their caption, which is empty when the body is only the filename.
    default: return captionOf(content);
    }
}

bool callInviteIsVideo(const bj::object& content) {
    const bj::object* streams = json::readObject(content, "org.matrix.msc3077.sdp_stream_metadata");
    // A non-empty stream metadata map decides alone: the invite is video when any stream has
    // video_muted explicitly false, and a missing value does not count.
    if (streams && !streams->empty()) {
        for (const auto& stream : *streams) {
            if (!stream.value().is_object()) continue;
            if (json::readBool(stream.value().get_object(), "video_muted").value == false) return true;
        }
        return false;
    }
    const bj::object* offer = json::readObject(content, "offer");
    const auto sdp = offer ? json::stringOf(*offer, "sdp") : std::nullopt;
    // Without metadata, the SDP offer decides by whether it contains an m=video line.
    return sdp && sdp->contains(u"m=video"_s);
}

std::optional<QString> musicTypeOf(const QString& mimeType) {
    // Lower-casing makes the match case-insensitive: "Audio/X-M4A" gives "audio/mp4".
    const QString type = mimeType.toLower();
    static const QStringList mpeg{u"audio/mpeg"_s, u"audio/mp3"_s, u"audio/mpeg3"_s, u"audio/x-mpeg"_s,
                                  u"audio/x-mp3"_s};
    static const QStringList mp4{u"audio/mp4"_s, u"audio/m4a"_s, u"audio/x-m4a"_s};
    if (mpeg.contains(type)) return u"audio/mpeg"_s;
    if (mp4.contains(type)) return u"audio/mp4"_s;
    return std::nullopt;
}

QString localpartName(const QString& userId) {
    // Drops a leading @ and everything from the first colon, turns underscores into spaces and
    // capitalises each word: "@some_user:host" gives "Some User".
    QString local = userId.startsWith(u'@') ? userId.mid(1) : userId;
    local = local.section(u':', 0, 0);
    local.replace(u'_', u' ');
    QStringList words = local.split(u' ');
    for (QString& word : words) {
        // The whole upper-case form of the first unit: "ß" becomes "SS".
        if (!word.isEmpty()) word = QString(word.at(0)).toUpper() + word.mid(1);
    }
    return words.join(u' ').trimmed();
}

}  // namespace message_content
