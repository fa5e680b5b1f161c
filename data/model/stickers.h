#pragma once

// Stickers and GIFs as the sticker service, the GIF provider and the chat
// service hand them out: the records, the user's sticker shelf with its edits
// and limits, the JSON of a favourite sticker inside the stored shelf, and the
// test that admits GIF media only from the provider's hosts. No state, no I/O.

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <boost/json/fwd.hpp>

#include <optional>
#include <variant>

// `static_` because `static` is a keyword; its JSON name is "static".
enum class StickerKind { static_, animated, video };

// A file of a sticker or pack stored on the homeserver.
struct MediaFile {
    QString mxc;
    std::optional<QString> mimetype;
    std::optional<int> w;
    std::optional<int> h;
    std::optional<qint64> size;

    bool operator==(const MediaFile&) const = default;
};

struct Sticker {
    QString id;  // within its pack
    QString mxc;
    QString emoji;  // "" when none
    std::optional<QString> mimetype;
    std::optional<int> w;
    std::optional<int> h;
    std::optional<qint64> size;
    QString pack;
    StickerKind kind = StickerKind::static_;
    std::optional<MediaFile> thumbnail;
    std::optional<MediaFile> animated_webp;
    std::optional<QString> emoji_id;  // Telegram custom-emoji id
    bool repaint = false;             // painted in the text colour

    // A sticker is known by its pack, id and file alone.
    bool operator==(const Sticker& other) const { return id == other.id && mxc == other.mxc && pack == other.pack; }
};

size_t qHash(const Sticker& sticker, size_t seed = 0);

struct StickerRef {
    QString pack;
    QString id;

    bool operator==(const StickerRef&) const = default;
};

size_t qHash(const StickerRef& ref, size_t seed = 0);

struct StickerPack {
    QString name;  // unique
    QString title;
    QList<Sticker> stickers;
    std::optional<MediaFile> thumbnail;
    int count = 0;  // may exceed the stickers listed

    bool operator==(const StickerPack&) const = default;
};

// A pack the server is still importing.
struct StickerPackImporting {
    QString name;
    int done = 0;
    int total = 0;

    bool operator==(const StickerPackImporting&) const = default;
};

struct StickerPackReady {
    StickerPack pack;

    bool operator==(const StickerPackReady&) const = default;
};

using StickerPackState = std::variant<StickerPackImporting, StickerPackReady>;

// The packs the sticker service offers.
struct StickerCatalog {
    QList<StickerPack> packs;

    bool operator==(const StickerCatalog&) const = default;
};

// A file of a web GIF.
struct WebFile {
    QUrl url;
    std::optional<int> w;
    std::optional<int> h;
    std::optional<qint64> size;

    bool operator==(const WebFile&) const = default;
};

// The GIF of a sent message, as message content carries it.
struct WebGif {
    QString provider = QStringLiteral("klipy");
    QString id;
    QString slug;
    QString title;  // "" when none
    WebFile mp4;
    std::optional<WebFile> webp;
    std::optional<WebFile> still;

    bool operator==(const WebGif&) const = default;
};

// One search result of the GIF provider.
struct Gif {
    QString id;
    QString slug;
    QString title;
    WebFile preview;  // the small animated WebP of the grid
    WebFile mp4;
    std::optional<WebFile> webp;
    std::optional<WebFile> still;
    std::optional<QByteArray> blurPreview;

    // Results are the same GIF when their ids are.
    bool operator==(const Gif& other) const { return id == other.id; }

    // What a send carries (without the grid and blurred previews).
    WebGif message() const;
};

// One page of GIF results.
struct GifResults {
    QList<Gif> gifs;
    int page = 0;
    bool hasNext = false;

    bool operator==(const GifResults&) const = default;
};

// The GIF provider settings the web API hands out.
struct GifConfig {
    bool enabled = false;
    QString appKey;
    QString customerId;
    std::optional<QUrl> apiBase;  // https with a host, when configured
    QStringList mediaHosts;       // lower-case
    QString locale = QStringLiteral("ru");

    bool operator==(const GifConfig&) const = default;

    // The configured base, else the provider's public one: https, "/api/v1",
    // on the public host the deployment names (passed in by the GIF client).
    QUrl api(const QString& publicApiHost) const;
};

// The user's sticker state, kept in the account data com.ravlen.stickers.
// Edits return a new shelf; lists they do not touch are shared.
struct StickerShelf {
    QStringList installed;        // pack names, in the user's order
    QList<StickerRef> recent;     // newest first, at most 20
    QList<StickerRef> favorites;  // one per faved sticker, same order
    QStringList emoji;            // chosen emoji-sticker sets
    QList<Sticker> faved;         // newest first, at most 10

    static constexpr int maxRecent = 20;
    static constexpr int maxFaved = 10;

    bool operator==(const StickerShelf&) const = default;

    StickerShelf withFavorite(const Sticker& sticker) const;
    StickerShelf withoutFavorite(const StickerRef& ref) const;
    bool isFavorite(const StickerRef& ref) const;
    StickerShelf used(const StickerRef& ref) const;
    StickerShelf withEmoji(const QStringList& sets) const;
};

namespace stickers {

QString stickerKindName(StickerKind kind);  // "static", "animated", "video"

// JSON of a favourite sticker inside the stored shelf.
boost::json::object favedStickerJson(const Sticker& sticker);
// A favourite read back, or nothing when pack, id or mxc is unusable.
std::optional<Sticker> favedStickerOf(const boost::json::value& value);

// Whether an address may be loaded as GIF media: https and a host from the
// list (the deployment's GIF media hosts without one).
bool isGifMediaUrl(const QUrl& url, const std::optional<QStringList>& hosts = std::nullopt);

}  // namespace stickers
