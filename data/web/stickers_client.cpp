/*
 * Reads sticker emoji, the sticker catalog, single pack states and GIF settings from a web API,
 * and turns the JSON into model types with the stickers_client readers, which drop values missing
 * a required field. Every read goes through cached, which keys each body by its joined path
 * segments and answers from memory when a body is held and fresh enough. On a miss, callers for
 * one key share a SingleFlight that runs fetch, which sends the held entity tag and stores a 200
 * answer only while the token that made the request is still current. State is shared by pointer
 * with every coroutine, so it lives as long as the last running task. takeToken runs before any
 * lookup, because a new token empties every map; adding a pack is a POST that is never cached.
 */
#include "data/web/stickers_client.h"

#include "data/model/deployment.h"
#include "data/text/custom_emoji.h"
#include "data/web/directory_client.h"
#include "data/web/web_api_call.h"
#include "platform/async/single_flight.h"
#include "platform/json/json.h"

#include <QHash>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Each message built here carries the prefix, e.g. failure(unknown, "not JSON") gives "stickers:
// not JSON".
ChatException failure(ChatError kind, const QString& what) {
    return ChatException(kind, u"stickers: "_s + what);
}

// The caller name handed to web_api::send with every request of this client.
web_api::Caller caller() {
    return {u"stickers"_s};
}

// Any JSON number, to the nearest integer, while a double still holds it exactly.
std::optional<qint64> numberOf(const boost::json::value* value) {
    // Nine quadrillion stays under 2^53 (9,007,199,254,740,992), the bound below which every
    // integer is exact in a double; it is the range given to roundedInt64Of in both directions.
    constexpr qint64 limit = 9'000'000'000'000'000;
    return json::roundedInt64Of(value, -limit, limit);
}

}  // namespace

namespace stickers_client {

std::optional<MediaFile> fileOf(const boost::json::value* value, const std::optional<QString>& defaultType) {
    const auto* o = value ? value->if_object() : nullptr;
    if (!o) return std::nullopt;
    const auto mxc = json::stringOf(*o, "mxc");
    if (!mxc || !mxc->startsWith(u"mxc://"_s)) return std::nullopt;
    MediaFile file;
    file.mxc = *mxc;
    file.mimetype = json::stringOf(*o, "mimetype");
    // The default fills only a missing mimetype, e.g. an animated_webp without one becomes
    // "image/webp".
    if (!file.mimetype) file.mimetype = defaultType;
    file.w = json::roundedIntOf(o->if_contains("w"));
    file.h = json::roundedIntOf(o->if_contains("h"));
    file.size = numberOf(o->if_contains("size"));
    return file;
}

std::optional<Sticker> stickerOf(const boost::json::value& value, const QString& pack,
                                 const std::optional<QString>& listedEmoji) {
    const auto* o = value.if_object();
    if (!o) return std::nullopt;
    const auto id = json::stringOf(*o, "id");
    const auto mxc = json::stringOf(*o, "mxc");
    if (!id || !mxc || !mxc->startsWith(u"mxc://"_s)) return std::nullopt;
    Sticker sticker;
    sticker.id = *id;
    sticker.mxc = *mxc;
    sticker.mimetype = json::stringOf(*o, "mimetype");
    const auto kind = json::stringOf(*o, "kind");
    // An explicit "kind" wins over the mimetype: "animated" with mimetype "video/webm" stays
    // animated. Without a known kind, the tgsticker or webm mimetype decides, and anything else,
    // such as "image/png", is static_.
    if (kind == u"animated"_s) sticker.kind = StickerKind::animated;
    else if (kind == u"video"_s) sticker.kind = StickerKind::video;
    else if (sticker.mimetype == u"application/x-tgsticker"_s) sticker.kind = StickerKind::animated;
    else if (sticker.mimetype == u"video/webm"_s) sticker.kind = StickerKind::video;
    else sticker.kind = StickerKind::static_;
    // The sticker's own "emoji" first, then the one its caller listed (the key in the emoji map),
    // else an empty string.
    sticker.emoji = json::stringOf(*o, "emoji").value_or(listedEmoji.value_or(QString()));
    sticker.w = json::roundedIntOf(o->if_contains("w"));
    sticker.h = json::roundedIntOf(o->if_contains("h"));
    sticker.size = numberOf(o->if_contains("size"));
    sticker.pack = pack;
    // A thumbnail gets no default mimetype; only animated_webp falls back to image/webp.
    sticker.thumbnail = fileOf(o->if_contains("thumbnail"));
    sticker.animated_webp = fileOf(o->if_contains("animated_webp"), u"image/webp"_s);
    sticker.emoji_id = custom_emoji::telegramEmojiIdOf(json::stringOf(*o, "emoji_id"));
    // Only a readBool result of exactly true sets repaint; any other result leaves it false.
    sticker.repaint = json::readBool(*o, "repaint").value == true;
    return sticker;
}

// A missing or empty "name" rejects the pack; the title falls back to the name. Stickers are read
// only when withStickers is set, and invalid entries are skipped without failing the pack.
std::optional<StickerPack> packOf(const boost::json::value& value, bool withStickers) {
    const auto* o = value.if_object();
    if (!o) return std::nullopt;
    const auto name = json::stringOf(*o, "name");
    if (!name || name->isEmpty()) return std::nullopt;
    StickerPack pack;
    pack.name = *name;
    pack.title = json::stringOf(*o, "title").value_or(*name);
    if (withStickers) {
        if (const auto* list = json::readArray(*o, "stickers"))
            for (const auto& item : *list)
                if (auto sticker = stickerOf(item, pack.name)) pack.stickers.append(std::move(*sticker));
    }
    pack.thumbnail = fileOf(o->if_contains("thumbnail"));
    // The server's "count" wins; otherwise the number of stickers that parsed, e.g. five listed
    // with one invalid gives 4, and a pack read without stickers gives 0.
    pack.count = json::roundedIntOf(o->if_contains("count")).value_or(int(pack.stickers.size()));
    return pack;
}

// Unlike the other readers this throws instead of giving nothing, so a bad pack body fails the
// caller's task.
StickerPackState stateOf(const boost::json::value& value) {
    const auto* o = value.if_object();
    if (!o) throw failure(ChatError::unknown, u"not an object"_s);
    const auto name = json::stringOf(*o, "name");
    if (!name) throw failure(ChatError::unknown, u"not a pack"_s);
    // The importing check comes before packOf, so an importing answer needs only a name:
    // {"name":"cats","status":"importing","done":3} gives cats with 3 done of 0 total.
    if (json::stringOf(*o, "status") == u"importing"_s)
        return StickerPackImporting{*name, json::roundedIntOf(o->if_contains("done")).value_or(0),
                                    json::roundedIntOf(o->if_contains("total")).value_or(0)};
    auto pack = packOf(value, true);
    // packOf also rejects an empty name, so {"name":""} ends here as "not a pack".
    if (!pack) throw failure(ChatError::unknown, u"not a pack"_s);
    return StickerPackReady{std::move(*pack)};
}

// Enabling needs "enabled" read as true and both "app_key" and "customer_id" present as strings;
// the flag alone is not enough.
GifConfig gifConfigOf(const boost::json::object& o) {
    GifConfig config;
    const auto appKey = json::stringOf(o, "app_key");
    const auto customerId = json::stringOf(o, "customer_id");
    config.enabled = json::readBool(o, "enabled").value == true && appKey && customerId;
    config.appKey = appKey.value_or(QString());
    config.customerId = customerId.value_or(QString());
    if (const auto api = json::stringOf(o, "api")) {
        // apiBase is set only for a strictly valid https URL with a host; any other value leaves
        // GifConfig's own default.
        const QUrl url(*api, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == u"https"_s && !url.host().isEmpty()) config.apiBase = url;
    }
    // The deployment's hosts are used only when readArray gives no array; an empty array gives an
    // empty list. Listed hosts are lower-cased and non-string entries skipped.
    if (const auto* hosts = json::readArray(o, "media_hosts")) {
        for (const auto& item : *hosts)
            if (const auto* s = item.if_string()) config.mediaHosts << json::toQString(*s).toLower();
    } else {
        config.mediaHosts = deployment::current().gifMediaHosts;
    }
    // Without a "locale" member the locale is "ru".
    config.locale = json::stringOf(o, "locale").value_or(u"ru"_s);
    return config;
}

}  // namespace stickers_client

namespace {

// json stays empty on 304 and on a body that does not decode; etag is the response's header, if
// any.
struct Answer {
    int status = 0;
    std::optional<boost::json::value> json;
    std::optional<QByteArray> etag;
};

const boost::json::object& objectOf(const boost::json::value& value) {
    if (const auto* o = value.if_object()) return *o;
    throw failure(ChatError::unknown, u"not an object"_s);
}

// Each key of the "emoji" object becomes both the map key and, when the entry has no "emoji" of
// its own, the sticker's emoji; every sticker gets the top-level "pack" (empty when absent).
// Invalid entries are dropped.
QMap<QString, Sticker> emojiOf(const boost::json::value& value) {
    const auto& o = objectOf(value);
    const QString pack = json::stringOf(o, "pack").value_or(QString());
    QMap<QString, Sticker> out;
    if (const auto* map = json::readObject(o, "emoji"))
        for (const auto& [key, item] : *map) {
            const QString emoji = json::toQString(key);
            if (auto sticker = stickers_client::stickerOf(item, pack, emoji)) out.insert(emoji, std::move(*sticker));
        }
    return out;
}

// Packs are read without stickers, so each one's count comes from the server or is 0.
StickerCatalog catalogOf(const boost::json::value& value) {
    const auto& o = objectOf(value);
    StickerCatalog catalog;
    if (const auto* packs = json::readArray(o, "packs"))
        for (const auto& item : *packs)
            if (auto pack = stickers_client::packOf(item, false)) catalog.packs.append(std::move(*pack));
    return catalog;
}

GifConfig gifOf(const boost::json::value& value) {
    return stickers_client::gifConfigOf(objectOf(value));
}

// gifConfigFor splits this into "gifs" and "config", and cached joins them back, so forget and the
// cache use the same key.
const QString gifConfigKey = u"gifs/config"_s;

}  // namespace

// All four maps are keyed by the joined path, e.g. "stickers/packs/cats"; bodies, tags and times
// are written together by fetch and dropped together by forget.
struct StickersClient::State {
    TokenRead token;
    Options options;
    std::optional<QString> lastToken;
    QHash<QString, boost::json::value> bodies;
    QHash<QString, QByteArray> tags;
    QHash<QString, QDateTime> times;
    QHash<QString, std::shared_ptr<async::SingleFlight<boost::json::value>>> inFlight;

    // Stored times and freshness checks both come from here, so an injected clock governs every
    // age comparison.
    QDateTime now() const { return options.now ? options.now() : QDateTime::currentDateTimeUtc(); }

    // A change of account never sees the previous account's answers.
    QString takeToken() {
        // The token is read on every call; an empty string counts as no token.
        const auto given = token ? token() : std::nullopt;
        if (!given || given->isEmpty()) throw ChatException(ChatError::signInRejected);
        // inFlight is cleared too, so a new account never joins a flight the old one started;
        // those flights keep running on the pointers their waiters hold.
        if (lastToken != given) {
            bodies.clear();
            tags.clear();
            times.clear();
            inFlight.clear();
            lastToken = given;
        }
        return *given;
    }

    // inFlight is left alone, so a fetch already running still finishes and stores its answer if
    // its token is current.
    void forget(const QString& key) {
        bodies.remove(key);
        tags.remove(key);
        times.remove(key);
    }
};

namespace {

using StatePtr = std::shared_ptr<StickersClient::State>;

QCoro::Task<Answer> send(StatePtr s, QByteArray method, QStringList segments, QString token,
                         std::optional<QByteArray> etag, std::optional<boost::json::value> body) {
    auto request = web_api::jsonRequest(std::move(method), web_api::address(s->options.base, segments), token, body,
                                        s->options.timeout);
    // The stored tag lets the server answer 304 instead of resending an unchanged body.
    if (etag) request.headers.append({QByteArray("If-None-Match"), *etag});
    auto sending = web_api::send(s->options.client, std::move(request), caller(),
                                 token);  // made before the co_await (a GCC 12 trap)
    const auto response = co_await std::move(sending);
    Answer answer;
    answer.status = response.status;
    // A 304 carries no body, so no decode or tag is read.
    if (response.status == 304) co_return answer;
    answer.json = web_api::decode(response.body);
    // Only the success statuses must decode; an error status with a non-JSON body goes on with
    // json empty and refused handles the absent body.
    if (!answer.json && (response.status == 200 || response.status == 202))
        throw failure(ChatError::unknown, u"not JSON"_s);
    answer.etag = response.header("etag");
    co_return answer;
}

// The tag is sent only when its body is also held, since a 304 is useless without a body to reuse.
QCoro::Task<boost::json::value> fetch(StatePtr s, QString key, QStringList segments, QString token) {
    std::optional<QByteArray> tag;
    if (s->bodies.contains(key) && s->tags.contains(key)) tag = s->tags.value(key);
    const auto answer = co_await send(s, "GET", segments, token, tag, std::nullopt);
    // Checked after the await: if the account changed meanwhile, the answer still reaches this
    // caller but is not stored.
    const bool current = s->lastToken == token;
    // A 304 whose body was dropped while waiting matches neither branch and ends in refused(304),
    // which maps to unknown.
    if (answer.status == 304 && current && s->bodies.contains(key)) {
        s->times.insert(key, s->now());
        co_return s->bodies.value(key);
    }
    if (answer.status == 200) {
        if (current) {
            s->bodies.insert(key, *answer.json);
            s->times.insert(key, s->now());
            if (answer.etag) s->tags.insert(key, *answer.etag);
            else s->tags.remove(key);
        }
        co_return *answer.json;
    }
    // A 202 is returned but not stored, so the next read asks the server again, e.g. while a pack
    // is importing.
    if (answer.status == 202) co_return *answer.json;
    throw StickersClient::refused(answer.status, answer.json);
}

// maxAge none: a held body is good for as long as it is held.
QCoro::Task<boost::json::value> cached(StatePtr s, QStringList segments,
                                       std::optional<std::chrono::milliseconds> maxAge) {
    // takeToken comes before the lookup so a changed account empties the maps first.
    const QString token = s->takeToken();
    const QString key = segments.join(u'/');
    if (s->bodies.contains(key)) {
        if (!maxAge) co_return s->bodies.value(key);
        // With packAge 600000 ms and a body stored at 10:00:00, a read at 10:09:59 (599000 ms) is
        // served from memory; at 10:10:00 it goes to fetch and is revalidated with its tag.
        if (s->times.value(key).msecsTo(s->now()) < maxAge->count()) co_return s->bodies.value(key);
    }
    // operator[] inserts an empty slot on first use; every miss for one key goes through the same
    // SingleFlight's run.
    auto& flight = s->inFlight[key];
    if (!flight) flight = std::make_shared<async::SingleFlight<boost::json::value>>();
    auto held = flight;  // the map may be emptied by a token change while this waits
    // Everything is captured by value because the fetch may start after this frame's locals are
    // gone.
    auto start = [s, key, segments, token] { return fetch(s, key, segments, token); };
    co_return co_await held->run(start);
}

// The reader runs on every call, cache hits included, so a reader's throw reaches each caller.
template <typename T>
QCoro::Task<T> read(StatePtr s, QStringList segments, std::optional<std::chrono::milliseconds> maxAge,
                    T (*reader)(const boost::json::value&)) {
    const auto body = co_await cached(std::move(s), std::move(segments), maxAge);
    co_return reader(body);
}

// A POST that is never cached; 200 and 202 both carry a pack state, anything else is refused.
QCoro::Task<StickerPackState> added(StatePtr s, QStringList segments, boost::json::value body) {
    const QString token = s->takeToken();
    const auto answer = co_await send(s, "POST", segments, token, std::nullopt, body);
    if (answer.status != 200 && answer.status != 202) throw StickersClient::refused(answer.status, answer.json);
    co_return stickers_client::stateOf(*answer.json);
}

QCoro::Task<GifConfig> gifConfigFor(StatePtr s, bool refresh) {
    // takeToken first, so without a token the call throws before the held settings are dropped.
    if (refresh) {
        s->takeToken();
        s->forget(gifConfigKey);
    }
    const auto body = co_await cached(s, gifConfigKey.split(u'/'), std::nullopt);
    co_return gifOf(body);
}

}  // namespace

StickersClient::StickersClient(TokenRead token) : StickersClient(std::move(token), Options{}) {}

// Empty base and client are replaced here, so every later request has both.
StickersClient::StickersClient(TokenRead token, Options options)
    : state_(std::make_shared<State>(State{std::move(token), std::move(options), {}, {}, {}, {}, {}})) {
    if (state_->options.base.isEmpty()) state_->options.base = directory_client::defaultDirectoryUri();
    if (!state_->options.client) state_->options.client = std::make_shared<http::Client>();
}

// The status picks the kind: 404 gives stickerPackUnavailable with "stickers: HTTP 404 " plus the
// body's error text; statuses not listed, such as 400 or 304, give unknown.
ChatException StickersClient::refused(int status, const std::optional<boost::json::value>& body) {
    ChatError kind = ChatError::unknown;
    if (status == 401 || status == 403) kind = ChatError::notAllowed;
    else if (status == 404 || status == 422) kind = ChatError::stickerPackUnavailable;
    else if (status == 429) kind = ChatError::rateLimited;
    else if (status >= 500) kind = ChatError::network;
    return failure(kind, u"HTTP "_s + QString::number(status) + u' ' + web_api::errorMemberText(body));
}

QCoro::Task<QMap<QString, Sticker>> StickersClient::emoji() {
    return read(state_, {u"stickers"_s, u"emoji"_s}, std::nullopt, &emojiOf);
}

QCoro::Task<StickerCatalog> StickersClient::catalog() {
    return read(state_, {u"stickers"_s, u"catalog"_s}, std::nullopt, &catalogOf);
}

// Lower-casing makes "Cats" and "cats" share the key "stickers/packs/cats"; only pack reads
// expire, after options.packAge.
QCoro::Task<StickerPackState> StickersClient::pack(QString name) {
    return read(state_, {u"stickers"_s, u"packs"_s, name.toLower()}, state_->options.packAge,
                &stickers_client::stateOf);
}

QCoro::Task<StickerPackState> StickersClient::add(QString text) {
    boost::json::object body;
    // Text containing "/" or ":" is sent as "link", anything else, such as "cats", as "name".
    body[text.contains(u'/') || text.contains(u':') ? "link" : "name"] = json::toValue(text);
    return added(state_, {u"stickers"_s, u"packs"_s}, std::move(body));
}

QCoro::Task<GifConfig> StickersClient::gifConfig(bool refresh) {
    return gifConfigFor(state_, refresh);
}

void StickersClient::close() {
    // Only this State's pointer is dropped; later requests hand web_api::send a null client.
    state_->options.client.reset();
}
