/*
 * Talks to the GIF service for the GIF panel. Each public call builds a request-making lambda and
 * hands it to page() or share(). These read the GIF settings through settings(), send through
 * ask() and shape the answer. State sits behind a shared_ptr, so running coroutines keep it alive.
 * It caches result pages by kind, text and page number, and it drops that cache when the customer
 * id in the settings changes. gifOf() turns one answer item into a Gif, choosing a video size and
 * a preview.
 */
#include "data/web/klipy_client.h"

#include "data/model/chat_error.h"
#include "data/model/deployment.h"
#include "data/web/web_api_call.h"
#include "platform/json/json.h"

#include <QDebug>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

std::optional<qint64> numberOf(const boost::json::value* value) {
    // A missing or unreadable size stays empty, and gifOf() then treats the size as unknown and
    // still accepts the file.
    constexpr qint64 limit = 9'000'000'000'000'000;
    return json::roundedInt64Of(value, -limit, limit);
}

// A file is given only for an object whose url parses in strict mode and passes
// stickers::isGifMediaUrl for the configured media hosts; width, height and size may each stay
// empty.
std::optional<WebFile> webFileOf(const boost::json::value* value, const QStringList& hosts) {
    const auto* o = value ? value->if_object() : nullptr;
    if (!o) return std::nullopt;
    const auto url = json::readString(*o, "url");
    if (!url.ok()) return std::nullopt;
    const QUrl address(*url.value, QUrl::StrictMode);
    if (!stickers::isGifMediaUrl(address, hosts)) return std::nullopt;
    WebFile file;
    file.url = address;
    file.w = json::roundedIntOf(o->if_contains("width"));
    file.h = json::roundedIntOf(o->if_contains("height"));
    file.size = numberOf(o->if_contains("size"));
    return file;
}

// The file of one size and format, when both are there and the file is usable.
std::optional<WebFile> fileAt(const boost::json::object& files, std::string_view size, std::string_view format,
                              const QStringList& hosts) {
    const auto* formats = json::readObject(files, size);
    return formats ? webFileOf(formats->if_contains(format), hosts) : std::nullopt;
}

// A string id is used as it is; any other JSON id, such as a number, becomes its serialized JSON
// text.
QString idText(const boost::json::value& id) {
    if (const auto* s = id.if_string()) return json::toQString(*s);
    return json::writeString(id);
}

}  // namespace

QString klipy_client::defaultApiHost() {
    return deployment::current().gifApiHost;
}

// Everything between "data:" and the first comma is the header. A header ending in ";base64", in
// any case, makes the payload strict base64, where one bad character gives nothing. Any other
// header makes the payload percent-decoded.
std::optional<QByteArray> klipy_client::dataUriBytes(const QString& uri) {
    if (!uri.startsWith(u"data:"_s)) return std::nullopt;
    const qsizetype comma = uri.indexOf(u',');
    if (comma < 0) return std::nullopt;
    // 5 is the length of "data:". For "data:x;base64,QQ" the comma is at 13, so head is the 8
    // characters "x;base64".
    const QString head = uri.mid(5, comma - 5);
    const QByteArray payload = uri.mid(comma + 1).toUtf8();
    if (head.endsWith(u";base64"_s, Qt::CaseInsensitive)) {
        auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return std::nullopt;
        return *decoded;
    }
    return QByteArray::fromPercentEncoding(payload);
}

// Items without an id, with a null id or with an empty slug are dropped before the files are
// looked at.
std::optional<Gif> klipy_client::gifOf(const boost::json::value& value, const QStringList& mediaHosts) {
    const auto* o = value.if_object();
    if (!o) return std::nullopt;
    const auto* id = o->if_contains("id");
    if (!id || id->is_null()) return std::nullopt;
    const auto slug = json::readString(*o, "slug");
    if (!slug.ok() || slug.value->isEmpty()) return std::nullopt;
    // A missing type gives an empty value, which never equals "ad", so such items go on.
    if (json::readString(*o, "type").value == u"ad"_s) {
        qDebug().noquote() << u"KLIPY sent an ad ("_s + idText(*id) + u"): check the key in the Partner Panel"_s;
        return std::nullopt;
    }
    const auto* files = json::readObject(*o, "file");
    if (!files) return std::nullopt;

    // The video size is the first of hd and md whose mp4 is usable and no larger than
    // maxVideoBytes; an unknown size counts as small enough. For example, hd at 3,000,000 bytes
    // and md at 800,000 picks md. Failing both, sm is taken whenever its mp4 is usable, whatever
    // its size.
    std::optional<std::string_view> size;
    for (const std::string_view candidate : {"hd", "md"}) {
        const auto mp4 = fileAt(*files, candidate, "mp4", mediaHosts);
        if (mp4 && (!mp4->size || *mp4->size <= maxVideoBytes)) {
            size = candidate;
            break;
        }
    }
    if (!size && fileAt(*files, "sm", "mp4", mediaHosts)) size = "sm";
    if (!size) return std::nullopt;
    // The preview is the sm webp, else the xs webp; without either the GIF is dropped.
    auto preview = fileAt(*files, "sm", "webp", mediaHosts);
    if (!preview) preview = fileAt(*files, "xs", "webp", mediaHosts);
    if (!preview) return std::nullopt;

    Gif gif;
    gif.id = idText(*id);
    gif.slug = *slug.value;
    gif.title = json::readString(*o, "title").valueOr({});
    gif.preview = *preview;
    // The loop above set size only after this same lookup gave a file, so the file is present
    // here.
    gif.mp4 = *fileAt(*files, *size, "mp4", mediaHosts);
    // The webp and jpg of the chosen size are optional and may stay empty.
    gif.webp = fileAt(*files, *size, "webp", mediaHosts);
    gif.still = fileAt(*files, *size, "jpg", mediaHosts);
    // A blur preview is kept only as the bytes of a data: address; a malformed address leaves
    // blurPreview empty.
    if (const auto blur = json::readString(*o, "blur_preview"); blur.ok() && blur.value->startsWith(u"data:"_s))
        gif.blurPreview = dataUriBytes(*blur.value);
    return gif;
}

// The state shared by the client and its running coroutines. closed makes settings() refuse. pages
// caches results under "kind text number", and lastCustomerId records whose pages the cache holds.
struct KlipyClient::State {
    ConfigRead config;
    Options options;
    bool closed = false;
    QHash<QString, GifResults> pages;
    std::optional<QString> lastCustomerId;
};

namespace {

using StatePtr = std::shared_ptr<KlipyClient::State>;
using MakeRequest = std::function<http::Request(const GifConfig&, const QUrl& api)>;

// Every page and share request starts here. A closed client fails as a network error before any
// settings read. Settings that are disabled or lack an app key fail as not allowed.
QCoro::Task<GifConfig> settings(StatePtr s, bool refresh) {
    if (s->closed) throw ChatException(ChatError::network);
    auto reading = s->config(refresh);  // made before the co_await (a GCC 12 trap)
    GifConfig config = co_await reading;
    if (!config.enabled || config.appKey.isEmpty()) throw ChatException(ChatError::notAllowed);
    // Cached pages belong to one customer. A changed customer id clears them, and so does the
    // first read, while lastCustomerId is still empty.
    if (s->lastCustomerId != config.customerId) {
        s->pages.clear();
        s->lastCustomerId = config.customerId;
    }
    co_return config;
}

// The request is rebuilt on each attempt, so a refreshed key and host take effect. There are at
// most two attempts: the first 401 or 403 refreshes the settings and retries, and a second one
// ends in notAllowed.
QCoro::Task<boost::json::object> ask(StatePtr s, GifConfig config, MakeRequest make) {
    for (int attempt = 0;; ++attempt) {
        auto request = make(config, config.api(s->options.publicApiHost));
        request.limits.total = s->options.timeout;
        http::Response response;
        try {
            response = co_await s->options.client->send(std::move(request));
        } catch (const http::HttpError& e) {
            // A timeout carries no detail. Other client failures carry the client's text with the
            // app key stripped by web_api::withoutSecret.
            if (e.kind() == http::FailureKind::timedOut) throw ChatException(ChatError::network);
            throw ChatException(ChatError::network, web_api::withoutSecret(e.detail(), config.appKey));
        }
        const int status = response.status;
        // A refused key may just be an old one: the web API is asked once for the current settings.
        if ((status == 401 || status == 403) && attempt == 0) {
            config = co_await settings(s, true);
            continue;
        }
        if (status == 401 || status == 403) throw ChatException(ChatError::notAllowed);
        if (status == 429) throw ChatException(ChatError::rateLimited);
        // Any other status of 400 or above becomes a network error whose message is "KLIPY "
        // followed by the status, e.g. "KLIPY 500".
        if (status >= 400) throw ChatException(ChatError::network, u"KLIPY "_s + QString::number(status));
        // A body that is not a JSON object gives an empty object. page() then rejects it as
        // unknown for lacking data, while share() ignores the body.
        const auto decoded = web_api::decode(response.body);
        if (decoded && decoded->is_object()) co_return decoded->as_object();
        co_return boost::json::object{};
    }
}

// The app key is the first path segment, ahead of the route, so trending goes to key, gifs,
// trending under the API address.
http::Request getRequest(const QUrl& api, const GifConfig& config, QStringList route, const web_api::Query& query) {
    http::Request request;
    request.url = web_api::address(api, QStringList{config.appKey} + route, query);
    request.headers.append({QByteArray("Accept"), QByteArray("application/json")});
    return request;
}

GifResults resultsOf(const boost::json::object& data, int asked, const QStringList& hosts) {
    GifResults results;
    if (const auto* list = json::readArray(data, "data"))
        for (const auto& item : *list)
            if (auto gif = klipy_client::gifOf(item, hosts)) results.gifs.append(std::move(*gif));
    // current_page is used only when it is finite and smaller than 2e9 in size, and it is
    // truncated toward zero, so 3.7 gives 3; otherwise the page that was asked for is reported.
    const auto current = json::readDouble(data, "current_page");
    results.page = current.ok() && std::isfinite(*current.value) && std::abs(*current.value) < 2e9
                       ? int(std::trunc(*current.value))
                       : asked;
    // has_next counts only when it is a real true; a missing or non-boolean value means no next
    // page.
    results.hasNext = json::readBool(data, "has_next").value == true;
    return results;
}

// The cache is looked up only after settings(), so a changed customer id empties it first. Keys
// look like "search cats 2"; trending and recent have empty text, giving e.g. "trending  1" with
// two spaces. Failed requests throw before the insert and are never cached.
QCoro::Task<GifResults> page(StatePtr s, QString kind, QString text, int number, MakeRequest make) {
    const auto config = co_await settings(s, false);
    const QString key = kind + u' ' + text + u' ' + QString::number(number);
    if (const auto it = s->pages.constFind(key); it != s->pages.constEnd()) co_return it.value();
    const auto answer = co_await ask(s, config, make);
    const auto* data = json::readObject(answer, "data");
    if (!data) throw ChatException(ChatError::unknown);
    auto results = resultsOf(*data, number, config.mediaHosts);
    s->pages.insert(key, results);
    co_return results;
}

// Cached recent pages are dropped only after the service accepts the report; a failure of ask()
// leaves them. Trending and search pages are kept either way.
QCoro::Task<void> share(StatePtr s, MakeRequest make) {
    const auto config = co_await settings(s, false);
    co_await ask(s, config, make);
    // The next recent list must show this GIF.
    for (auto it = s->pages.begin(); it != s->pages.end();) {
        if (it.key().startsWith(u"recent "_s)) it = s->pages.erase(it);
        else ++it;
    }
}

// Reads the settings directly rather than through settings(), so it still answers after close()
// and never clears the page cache. Exceptions other than ChatException pass through.
QCoro::Task<bool> availableOf(StatePtr s) {
    try {
        auto reading = s->config(false);
        const GifConfig config = co_await reading;
        co_return config.enabled && !config.appKey.isEmpty();
    } catch (const ChatException& e) {
        // Only a web API without GIF settings says no; a passing failure does not hide the panel.
        co_return e.error() != ChatError::stickerPackUnavailable;
    }
}

}  // namespace

KlipyClient::KlipyClient(ConfigRead config) : KlipyClient(std::move(config), Options{}) {}

// Empty options are filled here, so every later step can rely on a host and a client.
KlipyClient::KlipyClient(ConfigRead config, Options options)
    : state_(std::make_shared<State>(State{std::move(config), std::move(options), false, {}, {}})) {
    if (state_->options.publicApiHost.isEmpty()) state_->options.publicApiHost = klipy_client::defaultApiHost();
    if (!state_->options.client) state_->options.client = std::make_shared<http::Client>();
}

QCoro::Task<GifResults> KlipyClient::trending(int number) {
    // The lambda reads the customer id and locale from whichever settings ask() passes, so
    // settings refreshed after a refused key are used on the retry.
    MakeRequest make = [number](const GifConfig& config, const QUrl& api) {
        return getRequest(api, config, {u"gifs"_s, u"trending"_s},
                          {{u"page"_s, QString::number(number)},
                           {u"per_page"_s, QString::number(klipy_client::perPage)},
                           {u"customer_id"_s, config.customerId},
                           {u"locale"_s, config.locale}});
    };
    return page(state_, u"trending"_s, QString(), number, std::move(make));
}

QCoro::Task<GifResults> KlipyClient::search(QString text, int number) {
    // The search text is captured by value, so the lambda still holds it when ask() rebuilds the
    // request on a retry.
    MakeRequest make = [text, number](const GifConfig& config, const QUrl& api) {
        return getRequest(api, config, {u"gifs"_s, u"search"_s},
                          {{u"q"_s, text},
                           {u"page"_s, QString::number(number)},
                           {u"per_page"_s, QString::number(klipy_client::perPage)},
                           {u"customer_id"_s, config.customerId},
                           {u"locale"_s, config.locale}});
    };
    return page(state_, u"search"_s, text, number, std::move(make));
}

QCoro::Task<GifResults> KlipyClient::recent() {
    // The customer id is a path segment here, and only page 1 is ever asked for, cached under
    // "recent  1".
    MakeRequest make = [](const GifConfig& config, const QUrl& api) {
        return getRequest(api, config, {u"gifs"_s, u"recent"_s, config.customerId},
                          {{u"page"_s, u"1"_s}, {u"per_page"_s, QString::number(klipy_client::perPage)}});
    };
    return page(state_, u"recent"_s, QString(), 1, std::move(make));
}

QCoro::Task<void> KlipyClient::shared(Gif gif, QString searchText) {
    // Only the gif's slug is sent; the customer id always goes in the JSON body, and q only when
    // the search text is not empty.
    MakeRequest make = [slug = gif.slug, searchText](const GifConfig& config, const QUrl& api) {
        http::Request request;
        request.method = "POST";
        request.url = web_api::address(api, {config.appKey, u"gifs"_s, u"share"_s, slug});
        request.headers.append({QByteArray("content-type"), QByteArray("application/json")});
        boost::json::object body;
        body["customer_id"] = json::toValue(config.customerId);
        if (!searchText.isEmpty()) body["q"] = json::toValue(searchText);
        request.body = json::writeBytes(body);
        return request;
    };
    return share(state_, std::move(make));
}

QCoro::Task<bool> KlipyClient::available() {
    return availableOf(state_);
}

// Only marks the state. Nothing in flight is cancelled, and later page or share calls fail in
// settings() with a network error.
void KlipyClient::close() {
    state_->closed = true;
}
