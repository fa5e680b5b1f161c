/*
 * Finds the first web address in a message text and builds LinkPreview records from Open Graph
 * key-value objects in event content. linkPreviewOf reads og: keys through the json helpers, keeps
 * an image only when it is an mxc address, and needs a title, description or image.
 * bridgedLinkPreviewOf walks a list of such objects and returns the first one with a web link that
 * linkPreviewOf accepts. The LinkPreview methods derive display choices from the stored fields,
 * with linkSiteOf as the fallback site name.
 */
#include "data/text/link_preview.h"

#include "data/text/custom_emoji.h"
#include "platform/json/json.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// "\s" spelled out as the Unicode white space, which QRegularExpression's "\s" does not cover
// (no-break space, ideographic space, line and paragraph separators, byte order mark...).
const QRegularExpression& addressPattern() {
    static const QRegularExpression pattern(
        uR"((?:https?://|www\.)[^\s\x{00A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}<>"]+)"_s,
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& trailingPunctuation() {
    // "\z" anchors at the true end, so a run like ")." or "!?" is stripped only when it ends the
    // match.
    static const QRegularExpression pattern(uR"([.,;:!?)\]}'"»]+\z)"_s);
    return pattern;
}

// Accepts a JSON number, passed to json::roundedInt64Of with bounds of ±9 000 000 000 000 000 000,
// or a decimal string; " 120 " gives 120, while "1.5" and "abc" give nothing.
std::optional<qint64> wholeValue(const boost::json::object& map, std::string_view key) {
    const auto* value = map.if_contains(key);
    if (!value) return std::nullopt;
    if (value->is_number()) {
        constexpr qint64 limit = 9'000'000'000'000'000;
        return json::roundedInt64Of(value, -limit, limit);
    }
    if (const auto* s = value->if_string()) {
        // At most 18 digits, so toLongLong cannot overflow.
        static const QRegularExpression decimal(u"\\A[+-]?[0-9]{1,18}\\z"_s);
        const QString text = json::toQString(*s).trimmed();
        if (!decimal.match(text).hasMatch()) return std::nullopt;
        return text.toLongLong();
    }
    return std::nullopt;
}

std::optional<int> positive(std::optional<qint64> value) {
    // Keeps 1 through INT_MAX; zero, negatives and larger values give nothing.
    if (!value || *value < 1 || *value > std::numeric_limits<int>::max()) return std::nullopt;
    return int(*value);
}

bool isWebLink(const QString& link) {
    const QUrl url(link, QUrl::TolerantMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    // Needs http or https in any case plus a non-empty host, so "mailto:x" fails.
    return (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

}  // namespace

bool LinkPreview::smallImage() const {
    static const QSet<QString> smallTypes = {
        u"app"_s,
        u"profile"_s,
        u"article"_s,
        u"telegram_bot"_s,
        u"telegram_user"_s,
        u"telegram_channel"_s,
        u"telegram_channel_direct"_s,
        u"telegram_megagroup"_s,
        u"telegram_voicechat"_s,
        u"telegram_videochat"_s,
        u"telegram_livestream"_s,
        u"telegram_channel_boost"_s,
        u"telegram_group_boost"_s,
    };
    // A small image needs an image, no video, a title or description, and one of the listed types;
    // linkPreviewOf stores the type in lower case.
    return image && !isVideo && (title || description) && type && smallTypes.contains(*type);
}

QString LinkPreview::site() const {
    return siteName ? *siteName : link_preview::linkSiteOf(url);
}

QString LinkPreview::toString() const {
    return u"LinkPreview("_s + url + u", "_s + siteName.value_or(u"null"_s) + u", "_s + title.value_or(u"null"_s) +
           u')';
}

namespace link_preview {

std::optional<QString> firstLinkOf(const QString& text) {
    auto matches = addressPattern().globalMatch(text);
    while (matches.hasNext()) {
        QString candidate = matches.next().captured(0);
        candidate.remove(trailingPunctuation());
        if (candidate.toLower().startsWith(u"www."_s)) candidate.prepend(u"https://"_s);
        const QUrl url(candidate, QUrl::TolerantMode);
        if (!url.isValid()) continue;
        if (url.host().contains(u'.')) return candidate;
    }
    return std::nullopt;
}

std::optional<LinkPreview> linkPreviewOf(const QString& url, const boost::json::object& map) {
    const auto title = json::trimmedStringOf(map, "og:title");
    const auto description = json::trimmedStringOf(map, "og:description");
    std::optional<QString> image;
    if (const auto* raw = map.if_contains("og:image"); raw && raw->is_string())
        image = custom_emoji::mxcAddressOf(json::toQString(raw->as_string()).trimmed());
    if (!title && !description && !image) return std::nullopt;

    LinkPreview preview;
    preview.url = url.trimmed();
    preview.siteName = json::trimmedStringOf(map, "og:site_name");
    preview.title = title;
    preview.description = description;
    preview.image = image;
    if (const auto type = json::trimmedStringOf(map, "og:type")) preview.type = type->toLower();
    auto seconds = positive(wholeValue(map, "og:video:duration"));
    // video:duration is read only when og:video:duration is missing or not positive.
    if (!seconds) seconds = positive(wholeValue(map, "video:duration"));
    if (seconds) preview.videoDuration = std::chrono::seconds(*seconds);
    // Dimensions are read only when an image was kept.
    if (image) {
        preview.imageWidth = positive(wholeValue(map, "og:image:width"));
        preview.imageHeight = positive(wholeValue(map, "og:image:height"));
    }
    const auto* video = map.if_contains("og:video");
    // Counts as video when the type starts with "video", when og:video is a string, or when a
    // duration was found.
    preview.isVideo = (preview.type && preview.type->startsWith(u"video"_s)) || (video && video->is_string()) ||
                      preview.videoDuration.has_value();
    return preview;
}

std::optional<LinkPreview> bridgedLinkPreviewOf(const boost::json::object& content) {
    const auto* list = json::readArray(content, "com.beeper.linkpreviews");
    if (!list) return std::nullopt;
    for (const auto& item : *list) {
        const auto* element = item.if_object();
        if (!element) continue;
        const auto* link = element->if_contains("matched_url");
        // matched_url wins; og:url is used only when matched_url is missing or null, so a
        // non-string matched_url skips the element.
        if (!link || link->is_null()) link = element->if_contains("og:url");
        if (!link || !link->is_string()) continue;
        const QString trimmed = json::toQString(link->as_string()).trimmed();
        if (!isWebLink(trimmed)) continue;
        // The whole element serves as the Open Graph map, with the trimmed link as its url.
        if (auto preview = linkPreviewOf(trimmed, *element)) return preview;
    }
    return std::nullopt;
}

QString linkSiteOf(const QString& url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    // An invalid URL gives an empty site.
    if (!parsed.isValid()) return QString();
    QString host = parsed.host();
    if (host.startsWith(u"www."_s)) host.remove(0, 4);
    return host;
}

}  // namespace link_preview
