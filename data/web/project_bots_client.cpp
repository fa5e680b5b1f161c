/*
 * Client for the project bot routes. Every public method goes through call or dropped into send,
 * which reads the token, sends a JSON request to the base address plus the path segments, and
 * turns a status outside 2xx into refused's exception. A reader (botsOf, botOf, withKeyOf) then
 * turns the answer object into a value, or throws ChatException unknown when a required part is
 * missing. The shared State holds the token reader and the options, and close clears its client.
 */
#include "data/web/project_bots_client.h"

#include "data/model/deployment.h"
#include "data/web/web_api_call.h"
#include "platform/json/json.h"

#include <QRegularExpression>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Every failure built here carries the "project bots: " prefix the header promises.
ChatException failure(ChatError kind, const QString& what) {
    return ChatException(kind, u"project bots: "_s + what);
}

// The label and error kind handed to web_api::send with each request.
web_api::Caller caller() {
    return {u"project bots"_s, ChatError::projectBotsUnavailable};
}

// With no limits object, or no positive value under the key, the fallback is used.
int limitOr(const boost::json::object* limits, std::string_view key, int fallback) {
    return limits ? json::positiveIntOr(*limits, key, fallback) : fallback;
}

}  // namespace

// Seconds, possibly fractional, are rounded to whole milliseconds: 1700000000.5 becomes
// 1700000000500 ms. A non-number or a non-finite value gives nothing.
std::optional<QDateTime> ProjectBot::time(const boost::json::value* value) {
    const auto seconds = json::readDouble(value);
    if (!seconds.ok() || !std::isfinite(*seconds.value)) return std::nullopt;
    const double ms = std::round(*seconds.value * 1000.0);
    // Beyond what a calendar can show; such a value is no time.
    if (std::abs(ms) > 8.64e15) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

std::optional<ProjectBot> ProjectBot::tryParse(const boost::json::value& value) {
    const auto* o = value.if_object();
    if (!o) return std::nullopt;
    const auto id = json::nonEmptyStringOf(*o, "id");
    const auto name = json::readString(*o, "name");
    const auto roomId = json::nonEmptyStringOf(*o, "room_id");
    const auto created = time(o->if_contains("created_at"));
    if (!id || !name.ok() || !roomId || !created) return std::nullopt;
    ProjectBot bot;
    bot.id = *id;
    bot.name = *name.value;
    bot.roomId = *roomId;
    bot.created = *created;
    bot.keyTail = json::readString(*o, "key_tail").valueOr({});
    bot.usedAt = time(o->if_contains("used_at"));
    if (const auto link = json::readString(*o, "link"); link.ok() && link.value->startsWith(u"https://"_s))
        bot.link = link.value;
    return bot;
}

QUrl project_bots_client::defaultProjectBotsUri() {
    return web_api::address(QUrl(deployment::current().webApiBase), {u"api"_s, u"bots"_s, u"v1"_s});
}

struct HttpProjectBotsService::State {
    TokenRead token;
    Options options;
};

namespace {

using StatePtr = std::shared_ptr<HttpProjectBotsService::State>;

// A missing or empty token fails as signInRejected before any request is made. refused runs before
// the object check, so an error answer whose body is not JSON still maps by status. A 2xx answer
// whose body is not an object fails as "bad json".
QCoro::Task<boost::json::object> send(StatePtr s, QByteArray method, QStringList segments,
                                      std::optional<boost::json::value> body = std::nullopt) {
    const auto token = s->token ? s->token() : std::nullopt;
    if (!token || token->isEmpty()) throw ChatException(ChatError::signInRejected);
    auto request = web_api::jsonRequest(std::move(method), web_api::address(s->options.base, segments), token, body,
                                        s->options.timeout);
    auto sending = web_api::send(s->options.client, std::move(request), caller(),
                                 *token);  // made before the co_await (a GCC 12 trap)
    const auto response = co_await std::move(sending);
    const auto decoded = web_api::decode(response.body);
    const auto* object = decoded ? decoded->if_object() : nullptr;
    if (response.status < 200 || response.status > 299) throw HttpProjectBotsService::refused(response.status, object);
    if (!object) throw failure(ChatError::unknown, u"bad json"_s);
    co_return *object;
}

// A missing or unparsable "bot" value fails as "no bot".
ProjectBot botOf(const boost::json::object& answer) {
    const auto* value = answer.if_contains("bot");
    auto bot = value ? ProjectBot::tryParse(*value) : std::nullopt;
    if (!bot) throw failure(ChatError::unknown, u"no bot"_s);
    return *bot;
}

// The key is read before the bot, so an answer without a key names the key.
ProjectBotKey withKeyOf(const boost::json::object& answer) {
    const auto key = json::nonEmptyStringOf(answer, "key");
    if (!key) throw failure(ChatError::unknown, u"no key"_s);
    return ProjectBotKey{botOf(answer), *key};
}

// Entries that fail tryParse are skipped rather than failing the list; only a missing "bots" array
// is fatal.
ProjectBots botsOf(const boost::json::object& answer) {
    const auto* list = json::readArray(answer, "bots");
    if (!list) throw failure(ChatError::unknown, u"no list"_s);
    ProjectBots bots;
    for (const auto& item : *list)
        if (auto bot = ProjectBot::tryParse(item)) bots.bots.append(std::move(*bot));
    const auto* limits = json::readObject(answer, "limits");
    bots.botLimit = limitOr(limits, "bots", 20);
    bots.nameLimit = limitOr(limits, "name", 64);
    return bots;
}

// Reads the answer with `read`; literals stay out of the coroutine body (a GCC 12 trap).
template <typename T>
QCoro::Task<T> call(StatePtr s, QByteArray method, QStringList segments, std::optional<boost::json::value> body,
                    T (*read)(const boost::json::object&)) {
    // Exceptions from the reader fail the returned task the same way send's do.
    const auto answer = co_await send(std::move(s), std::move(method), std::move(segments), std::move(body));
    co_return read(answer);
}

// The answer is discarded, but a 2xx answer must still be a JSON object, because send checks it.
QCoro::Task<void> dropped(StatePtr s, QByteArray method, QStringList segments) {
    co_await send(std::move(s), std::move(method), std::move(segments));
}

boost::json::value nameBody(const QString& name) {
    boost::json::object o;
    o["name"] = json::toValue(name);
    return o;
}

// A JSON null asks the server to remove the picture.
boost::json::value avatarBody(const std::optional<QString>& picture) {
    boost::json::object o;
    o["avatar"] = picture ? json::toValue(*picture) : boost::json::value(nullptr);
    return o;
}

}  // namespace

HttpProjectBotsService::HttpProjectBotsService(TokenRead token) : HttpProjectBotsService(std::move(token), Options{}) {}

HttpProjectBotsService::HttpProjectBotsService(TokenRead token, Options options)
    : state_(std::make_shared<State>(State{std::move(token), std::move(options)})) {
    // A private client is made only when the options supply none.
    if (!state_->options.client) state_->options.client = std::make_shared<http::Client>();
}

// Maps status and code to a kind. 400 counts as a name error only with code "invalid" and field
// "name"; 409 counts as the limit only with code "limit". Any other 400 or 409, and any status not
// listed, becomes unknown.
ChatException HttpProjectBotsService::refused(int status, const boost::json::object* body) {
    // The code must be 1 to 32 lowercase letters or underscores; anything else leaves it empty.
    static const QRegularExpression plain(u"\\A[a-z_]{1,32}\\z"_s);
    QString code;
    QString field;
    if (body) {
        // A plain code only: anything else may be free text from the server.
        if (const auto error = json::readString(*body, "error"); error.ok() && plain.match(*error.value).hasMatch())
            code = *error.value;
        field = json::readString(*body, "field").valueOr({});
    }
    ChatError kind = ChatError::unknown;
    if (status == 400 && code == u"invalid" && field == u"name") kind = ChatError::projectBotNameInvalid;
    else if (status == 401) kind = ChatError::signInRejected;
    else if (status == 403) kind = ChatError::notAllowed;
    else if (status == 404) kind = ChatError::projectBotGone;
    else if (status == 409 && code == u"limit") kind = ChatError::projectBotsLimit;
    else if (status == 429) kind = ChatError::rateLimited;
    else if (status >= 500) kind = ChatError::projectBotsUnavailable;
    std::optional<std::chrono::milliseconds> retryAfter;
    // Read only on 429, and kept only when positive and below 1e12 seconds: 2.5 becomes 2500 ms.
    if (status == 429 && body) {
        const auto seconds = json::readDouble(*body, "retry_after");
        if (seconds.ok() && *seconds.value > 0 && *seconds.value < 1e12)
            retryAfter = std::chrono::milliseconds(qint64(std::round(*seconds.value * 1000.0)));
    }
    const QString message = (u"project bots: "_s + QString::number(status) + u' ' + code);
    // With an empty code the message ends in a space: "project bots: 500 " is trimmed to "project
    // bots: 500".
    QString trimmed = message;
    while (trimmed.endsWith(u' ')) trimmed.chop(1);
    return ChatException(kind, trimmed, retryAfter);
}

// The routes are: GET and POST on bots, PATCH and DELETE on bots/<id>, POST on bots/<id>/key, and
// POST and DELETE on bots/<id>/link.
QCoro::Task<ProjectBots> HttpProjectBotsService::list() {
    return call(state_, "GET", {u"bots"_s}, std::nullopt, &botsOf);
}

QCoro::Task<ProjectBotKey> HttpProjectBotsService::create(QString name) {
    return call(state_, "POST", {u"bots"_s}, nameBody(name), &withKeyOf);
}

QCoro::Task<ProjectBot> HttpProjectBotsService::rename(QString id, QString name) {
    return call(state_, "PATCH", {u"bots"_s, id}, nameBody(name), &botOf);
}

QCoro::Task<ProjectBot> HttpProjectBotsService::setPicture(QString id, std::optional<QString> picture) {
    return call(state_, "PATCH", {u"bots"_s, id}, avatarBody(picture), &botOf);
}

QCoro::Task<ProjectBotKey> HttpProjectBotsService::newKey(QString id) {
    return call(state_, "POST", {u"bots"_s, id, u"key"_s}, std::nullopt, &withKeyOf);
}

QCoro::Task<void> HttpProjectBotsService::deleteBot(QString id) {
    return dropped(state_, "DELETE", {u"bots"_s, id});
}

QCoro::Task<ProjectBot> HttpProjectBotsService::openLink(QString id) {
    return call(state_, "POST", {u"bots"_s, id, u"link"_s}, std::nullopt, &botOf);
}

QCoro::Task<ProjectBot> HttpProjectBotsService::closeLink(QString id) {
    return call(state_, "DELETE", {u"bots"_s, id, u"link"_s}, std::nullopt, &botOf);
}

// Clears the client kept in the shared state; each later send reads that field when it builds its
// call.
void HttpProjectBotsService::close() {
    state_->options.client.reset();
}
