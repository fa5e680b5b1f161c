/*
 * Writes and reads the JSON of stored favourite stickers and applies the sticker shelf's edits,
 * each of which returns a changed copy and leaves the shelf it was called on as it was. Faved
 * stickers and their favorites refs are always rewritten together through withFaved; recent and
 * faved keep the newest first within their caps. GIF media addresses are checked against a host
 * list.
 */
#include "data/model/stickers.h"

#include "data/model/deployment.h"
#include "platform/json/json.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

bool isMxc(const QString& text) {
    return text.startsWith(u"mxc://"_s);
}

void putSizes(boost::json::object& o, const std::optional<qint64>& size, const std::optional<int>& w,
              const std::optional<int>& h) {
    if (size) o["size"] = *size;
    if (w) o["w"] = *w;
    if (h) o["h"] = *h;
}

boost::json::object mediaFileJson(const MediaFile& file) {
    boost::json::object o;
    o["mxc"] = json::toValue(file.mxc);
    if (file.mimetype) o["mimetype"] = json::toValue(*file.mimetype);
    putSizes(o, file.size, file.w, file.h);
    return o;
}

std::optional<MediaFile> mediaFileOf(const boost::json::object& parent, std::string_view key) {
    const auto* o = json::readObject(parent, key);
    if (!o) return std::nullopt;
    const auto mxc = json::readString(*o, "mxc");
    if (!mxc.ok() || !isMxc(*mxc.value)) return std::nullopt;
    return MediaFile{*mxc.value, json::stringOf(*o, "mimetype"), json::roundedIntOf(*o, "w"),
                     json::roundedIntOf(*o, "h"), json::roundedInt64Of(*o, "size")};
}

QList<StickerRef> refsOf(const QList<Sticker>& faved) {
    QList<StickerRef> refs;
    refs.reserve(faved.size());
    for (const auto& s : faved) refs.append({s.pack, s.id});
    return refs;
}

bool sameRef(const Sticker& sticker, const StickerRef& ref) {
    return sticker.pack == ref.pack && sticker.id == ref.id;
}

// Both lists are built from the same stickers, so favorites holds one ref per faved sticker in the
// same order.
StickerShelf withFaved(const StickerShelf& shelf, QList<Sticker> faved) {
    auto next = shelf;
    next.favorites = refsOf(faved);
    next.faved = std::move(faved);
    return next;
}

}  // namespace

size_t qHash(const Sticker& sticker, size_t seed) {
    // Hashes the same three fields operator== compares, so equal stickers hash alike.
    return qHashMulti(seed, sticker.id, sticker.mxc, sticker.pack);
}

size_t qHash(const StickerRef& ref, size_t seed) {
    return qHashMulti(seed, ref.pack, ref.id);
}

WebGif Gif::message() const {
    return WebGif{u"klipy"_s, id, slug, title, mp4, webp, still};
}

QUrl GifConfig::api(const QString& publicApiHost) const {
    if (apiBase) return *apiBase;
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(publicApiHost);
    url.setPath(u"/api/v1"_s);
    return url;
}

StickerShelf StickerShelf::withFavorite(const Sticker& sticker) const {
    // A sticker without a pack cannot be referenced, so the shelf comes back unchanged.
    if (sticker.pack.isEmpty()) return *this;
    QList<Sticker> next{sticker};
    const StickerRef ref{sticker.pack, sticker.id};
    for (const auto& s : faved) {
        // The new sticker goes first and an older entry with the same pack and id is skipped, so
        // faving again moves it to the front; with 10 already faved the oldest falls off.
        if (next.size() >= maxFaved) break;
        if (!sameRef(s, ref)) next.append(s);
    }
    return withFaved(*this, std::move(next));
}

StickerShelf StickerShelf::withoutFavorite(const StickerRef& ref) const {
    QList<Sticker> next;
    for (const auto& s : faved)
        if (!sameRef(s, ref)) next.append(s);
    return withFaved(*this, std::move(next));
}

bool StickerShelf::isFavorite(const StickerRef& ref) const {
    return std::any_of(faved.begin(), faved.end(), [&](const Sticker& s) { return sameRef(s, ref); });
}

StickerShelf StickerShelf::used(const StickerRef& ref) const {
    auto next = *this;
    // The used ref moves to the front and any earlier occurrence is dropped; e.g. recent [a, b]
    // after using b becomes [b, a], keeping at most 20.
    next.recent = {ref};
    for (const auto& r : recent) {
        if (next.recent.size() >= maxRecent) break;
        if (!(r == ref)) next.recent.append(r);
    }
    return next;
}

StickerShelf StickerShelf::withEmoji(const QStringList& sets) const {
    auto next = *this;
    next.emoji = sets;
    return next;
}

namespace stickers {

QString stickerKindName(StickerKind kind) {
    switch (kind) {
    case StickerKind::static_: return u"static"_s;
    case StickerKind::animated: return u"animated"_s;
    case StickerKind::video: return u"video"_s;
    }
    // Reached only for a value outside the enumeration, giving an empty name.
    return {};
}

boost::json::object favedStickerJson(const Sticker& sticker) {
    boost::json::object o;
    o["pack"] = json::toValue(sticker.pack);
    o["id"] = json::toValue(sticker.id);
    if (!sticker.emoji.isEmpty()) o["emoji"] = json::toValue(sticker.emoji);
    o["kind"] = json::toValue(stickerKindName(sticker.kind));
    o["mxc"] = json::toValue(sticker.mxc);
    if (sticker.mimetype) o["mimetype"] = json::toValue(*sticker.mimetype);
    putSizes(o, sticker.size, sticker.w, sticker.h);
    if (sticker.thumbnail) o["thumbnail"] = mediaFileJson(*sticker.thumbnail);
    if (sticker.animated_webp) o["animated_webp"] = mediaFileJson(*sticker.animated_webp);
    return o;
}

std::optional<Sticker> favedStickerOf(const boost::json::value& value) {
    const auto* o = value.if_object();
    if (!o) return std::nullopt;
    const auto pack = json::readString(*o, "pack");
    const auto id = json::readString(*o, "id");
    const auto mxc = json::readString(*o, "mxc");
    if (!pack.ok() || pack.value->isEmpty() || !id.ok() || id.value->isEmpty() || !mxc.ok() || !isMxc(*mxc.value))
        return std::nullopt;
    Sticker sticker;
    sticker.pack = *pack.value;
    sticker.id = *id.value;
    sticker.mxc = *mxc.value;
    sticker.emoji = json::readString(*o, "emoji").valueOr(QString());
    sticker.mimetype = json::stringOf(*o, "mimetype");
    sticker.w = json::roundedIntOf(*o, "w");
    sticker.h = json::roundedIntOf(*o, "h");
    sticker.size = json::roundedInt64Of(*o, "size");
    const QString kind = json::readString(*o, "kind").valueOr(QString());
    const QString mime = sticker.mimetype.value_or(QString());
    // An explicit "animated" or "video" kind wins; otherwise the mimetype decides, e.g. no kind
    // with "video/webm" gives video, and everything else is static.
    if (kind == u"animated"_s) sticker.kind = StickerKind::animated;
    else if (kind == u"video"_s) sticker.kind = StickerKind::video;
    else if (mime == u"application/x-tgsticker"_s) sticker.kind = StickerKind::animated;
    else if (mime == u"video/webm"_s) sticker.kind = StickerKind::video;
    else sticker.kind = StickerKind::static_;
    sticker.thumbnail = mediaFileOf(*o, "thumbnail");
    sticker.animated_webp = mediaFileOf(*o, "animated_webp");
    // emoji_id and repaint are not written by favedStickerJson, so they come back as their
    // defaults.
    return sticker;
}

bool isGifMediaUrl(const QUrl& url, const std::optional<QStringList>& hosts) {
    if (!url.isValid() || url.scheme() != u"https"_s) return false;
    // Lower-casing lets a mixed-case host match a lower-case list entry; an https address without
    // a host is refused.
    const QString host = url.host().toLower();
    if (host.isEmpty()) return false;
    // Without an explicit list, the current deployment's GIF media hosts decide.
    return (hosts ? *hosts : deployment::current().gifMediaHosts).contains(host);
}

}  // namespace stickers
