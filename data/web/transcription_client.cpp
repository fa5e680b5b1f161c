/*
 * Sends a media address to a transcribe route and returns its text, marked done only for a 200
 * answer. State holds the token reader, the options and finished transcriptions keyed by media
 * address, emptied when the token changes. transcribeWith reads the token, answers from that cache
 * when it can, otherwise posts the address and parses the answer with answerOf. refused turns a
 * failed status into a ChatException, reading Retry-After for rate limits.
 */
#include "data/web/transcription_client.h"

#include "data/web/directory_client.h"
#include "data/web/web_api_call.h"
#include "platform/json/json.h"

using namespace Qt::StringLiterals;

struct TranscriptionClient::State {
    TokenRead token;
    Options options;
    std::optional<QString> lastToken;
    QHash<QString, Transcription> cache;

    // An empty token counts as none; a new token drops every held transcription.
    QString takeToken() {
        const auto given = token ? token() : std::nullopt;
        if (!given || given->isEmpty()) throw ChatException(ChatError::signInRejected);
        if (lastToken != given) {
            cache.clear();
            lastToken = given;
        }
        return *given;
    }
};

namespace {

using StatePtr = std::shared_ptr<TranscriptionClient::State>;

web_api::Caller caller() {
    return {u"transcribe"_s};
}

// Only 200 or 202 with a string "text" passes; e.g. 202 {"text":"hel"} gives a progress report
// with done false, while a 200 without text is refused.
Transcription answerOf(const http::Response& response) {
    const auto decoded = web_api::decode(response.body);
    const auto* o = decoded ? decoded->if_object() : nullptr;
    const auto* text = o ? o->if_contains("text") : nullptr;
    if ((response.status != 200 && response.status != 202) || !text || !text->is_string())
        throw TranscriptionClient::refused(response.status, decoded, response.headers);
    return Transcription{json::toQString(text->as_string()), response.status == 200};
}

QCoro::Task<Transcription> transcribeWith(StatePtr s, QString media) {
    const QString token = s->takeToken();
    // The lookup follows takeToken, so a changed account has already emptied the cache.
    if (const auto it = s->cache.constFind(media); it != s->cache.constEnd()) co_return it.value();
    boost::json::object body;
    body["media"] = json::toValue(media);
    auto request = web_api::jsonRequest("POST", web_api::address(s->options.base, {u"transcribe"_s}), token,
                                        boost::json::value(std::move(body)), s->options.timeout);
    auto sending = web_api::send(s->options.client, std::move(request), caller(),
                                 token);  // made before the co_await (a GCC 12 trap)
    const auto response = co_await std::move(sending);
    const auto transcription = answerOf(response);
    // A progress report is never held: the next call must reach the server.
    if (transcription.done && s->lastToken == token) s->cache.insert(media, transcription);
    co_return transcription;
}

}  // namespace

TranscriptionClient::TranscriptionClient(TokenRead token) : TranscriptionClient(std::move(token), Options{}) {}

TranscriptionClient::TranscriptionClient(TokenRead token, Options options)
    : state_(std::make_shared<State>(State{std::move(token), std::move(options), {}, {}})) {
    if (state_->options.base.isEmpty()) state_->options.base = directory_client::defaultDirectoryUri();
    if (!state_->options.client) state_->options.client = std::make_shared<http::Client>();
}

// The headers are wrapped in a Response because retryAfterHeader reads from one; the wait is
// attached only to rate-limit failures.
ChatException TranscriptionClient::refused(int status, const std::optional<boost::json::value>& body,
                                           const http::Headers& headers) {
    const QString error = web_api::errorMemberText(body);
    const QString message = u"transcribe: HTTP "_s + QString::number(status) + u' ' + error;
    http::Response response;
    response.headers = headers;
    const auto wait = web_api::retryAfterHeader(response);
    if (status == 401 || status == 403) return ChatException(ChatError::notAllowed, message);
    if (status == 413) return ChatException(ChatError::transcriptionTooLong, message);
    if (status == 429) return ChatException(ChatError::rateLimited, message, wait);
    // "busy" is the server asking for patience, not a failed transcription.
    const auto* o = body ? body->if_object() : nullptr;
    const bool busy = o && json::readString(*o, "error").value == u"busy"_s;
    // A 503 is a rate limit only with error "busy"; any other 503 is transcriptionFailed.
    if (status == 503 && busy) return ChatException(ChatError::rateLimited, message, wait);
    return ChatException(ChatError::transcriptionFailed, message);
}

QCoro::Task<Transcription> TranscriptionClient::transcribe(QString media) {
    return transcribeWith(state_, std::move(media));
}

void TranscriptionClient::close() {
    state_->options.client.reset();
}
