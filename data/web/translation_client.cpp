/*
 * Translates text into a target language, first through a public endpoint and, when that gives
 * nothing, through a POST to the web API. State holds the token reader, options, and translations
 * keyed by text and target language, emptied when the token changes. translateWith reads the
 * token, checks the cache, rejects blank or over-long text, then tries askPublic and falls back to
 * the web API. Both paths store their answer through keep, which drops it if the account changed
 * while the request ran.
 */
#include "data/web/translation_client.h"

#include "data/model/deployment.h"
#include "data/web/directory_client.h"
#include "data/web/web_api_call.h"
#include "platform/json/json.h"

using namespace Qt::StringLiterals;

namespace {

// Every message built here starts with "translate: ", e.g. "translate: size".
ChatException failure(ChatError kind, const QString& what) {
    return ChatException(kind, u"translate: "_s + what);
}

web_api::Caller caller() {
    return {u"translate"_s};
}

// The public endpoint's answer: the "trans" texts of its sentences, joined.
std::optional<Translation> publicAnswerOf(const http::Response& response, const QString& to) {
    if (response.status != 200) return std::nullopt;
    const auto decoded = web_api::decode(response.body);
    const auto* o = decoded ? decoded->if_object() : nullptr;
    if (!o) return std::nullopt;
    const auto* sentences = json::readArray(*o, "sentences");
    if (!sentences) return std::nullopt;
    QString joined;
    for (const auto& item : *sentences)
        if (const auto* sentence = item.if_object())
            if (const auto trans = json::readString(*sentence, "trans"); trans.ok()) joined += *trans.value;
    if (joined.isEmpty()) return std::nullopt;
    return Translation{joined, to, json::nonEmptyStringOf(*o, "src")};
}

}  // namespace

// An empty URL here makes askPublic give nothing at once, so only the web API is used.
QUrl translation_client::defaultPublicEndpoint() {
    const QString host = deployment::current().translateHost;
    if (host.isEmpty()) return QUrl();
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(host);
    url.setPath(u"/translate_a/single"_s);
    return url;
}

struct TranslationClient::State {
    TokenRead token;
    Options options;
    std::optional<QString> lastToken;
    // The source language is not part of the key; one text translated to one target is held once.
    QHash<QPair<QString, QString>, Translation> cache;

    QString takeToken() {
        const auto given = token ? token() : std::nullopt;
        if (!given || given->isEmpty()) throw ChatException(ChatError::signInRejected);
        if (lastToken != given) {
            cache.clear();
            lastToken = given;
        }
        return *given;
    }

    // Stores only if the token that made the request is still current, so a late answer never
    // lands in a new account's cache.
    void keep(const QString& madeWith, const QString& text, const Translation& translation) {
        if (lastToken == madeWith) cache.insert({text, translation.to}, translation);
    }
};

namespace {

using StatePtr = std::shared_ptr<TranslationClient::State>;

QCoro::Task<std::optional<Translation>> askPublic(StatePtr s, QString text, QString to) {
    // The constructor always fills publicEndpoint, so dereferencing the optional is valid here.
    const QUrl endpoint = *s->options.publicEndpoint;
    if (endpoint.isEmpty()) co_return std::nullopt;
    http::Request request;
    // The target goes in "tl" and the text in "q"; the source language is left to the endpoint
    // ("sl" auto).
    request.url = web_api::address(endpoint, {},
                                   {{u"client"_s, u"gtx"_s},
                                    {u"sl"_s, u"auto"_s},
                                    {u"tl"_s, to},
                                    {u"dt"_s, u"t"_s},
                                    {u"dj"_s, u"1"_s},
                                    {u"source"_s, u"input"_s},
                                    {u"q"_s, text}});
    request.headers.append(
        {QByteArray("User-Agent"), QByteArray("Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) "
                                              "Chrome/124.0 Mobile Safari/537.36")});
    request.headers.append({QByteArray("Accept"), QByteArray("application/json")});
    request.limits.total = s->options.publicTimeout;
    http::Response response;
    if (!s->options.client) co_return std::nullopt;  // closed: the web API call says so
    // Only HttpError is turned into nothing; any other exception reaches the caller.
    try {
        response = co_await s->options.client->send(std::move(request));
    } catch (const http::HttpError&) {
        co_return std::nullopt;  // the web API is the fallback
    }
    co_return publicAnswerOf(response, to);
}

// Any status but 200 is refused; a 200 without a non-empty "text" fails as "translate: body".
Translation webAnswerOf(const http::Response& response, const QString& to) {
    const auto decoded = web_api::decode(response.body);
    if (response.status != 200) throw TranslationClient::refused(response.status, decoded, response.headers);
    const auto* o = decoded ? decoded->if_object() : nullptr;
    const auto text = o ? json::nonEmptyStringOf(*o, "text") : std::nullopt;
    if (!text) throw failure(ChatError::translationFailed, u"body"_s);
    return Translation{*text, to, json::nonEmptyStringOf(*o, "from")};
}

QCoro::Task<Translation> translateWith(StatePtr s, QString text, QString to) {
    const QString token = s->takeToken();
    if (const auto it = s->cache.constFind({text, to}); it != s->cache.constEnd()) co_return it.value();
    // The length counts untrimmed UTF-16 units: "   " fails as blank and 4001 units fails as too
    // long.
    if (text.trimmed().isEmpty() || text.size() > translation_client::maxLength)
        throw failure(ChatError::translationFailed, u"size"_s);
    // Any failure of the public endpoint gives nothing and falls through to the web API.
    if (auto found = co_await askPublic(s, text, to)) {
        s->keep(token, text, *found);
        co_return *found;
    }
    boost::json::object body;
    body["text"] = json::toValue(text);
    body["to"] = json::toValue(to);
    auto request = web_api::jsonRequest("POST", web_api::address(s->options.base, {u"translate"_s}), token,
                                        boost::json::value(std::move(body)), s->options.timeout);
    auto sending = web_api::send(s->options.client, std::move(request), caller(),
                                 token);  // made before the co_await (a GCC 12 trap)
    const auto response = co_await std::move(sending);
    auto translation = webAnswerOf(response, to);
    s->keep(token, text, translation);
    co_return translation;
}

}  // namespace

TranslationClient::TranslationClient(TokenRead token) : TranslationClient(std::move(token), Options{}) {}

TranslationClient::TranslationClient(TokenRead token, Options options)
    : state_(std::make_shared<State>(State{std::move(token), std::move(options), {}, {}})) {
    if (state_->options.base.isEmpty()) state_->options.base = directory_client::defaultDirectoryUri();
    // An unset endpoint gets the deployment's default, which may itself be empty.
    if (!state_->options.publicEndpoint) state_->options.publicEndpoint = translation_client::defaultPublicEndpoint();
    if (!state_->options.client) state_->options.client = std::make_shared<http::Client>();
}

// Only 401, 403 and 429 have their own kinds; everything else, 5xx included, is translationFailed,
// and only 429 carries the Retry-After wait.
ChatException TranslationClient::refused(int status, const std::optional<boost::json::value>& body,
                                         const http::Headers& headers) {
    const QString message = u"translate: HTTP "_s + QString::number(status) + u' ' + web_api::errorMemberText(body);
    if (status == 401 || status == 403) return ChatException(ChatError::notAllowed, message);
    if (status == 429) {
        http::Response response;
        response.headers = headers;
        return ChatException(ChatError::rateLimited, message, web_api::retryAfterHeader(response));
    }
    return ChatException(ChatError::translationFailed, message);
}

QCoro::Task<Translation> TranslationClient::translate(QString text, QString targetLanguage) {
    return translateWith(state_, std::move(text), std::move(targetLanguage));
}

// The public endpoint alone: no token, no cache and no length check.
QCoro::Task<std::optional<Translation>> TranslationClient::fromGoogle(QString text, QString targetLanguage) {
    return askPublic(state_, std::move(text), std::move(targetLanguage));
}

void TranslationClient::close() {
    state_->options.client.reset();
}
