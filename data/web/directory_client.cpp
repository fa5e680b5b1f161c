/*
 * Talks to the directory web API for the account that the token reader returns, with short-lived
 * caches held in a shared State. Each public call first takes the current token, which wipes every
 * cache when the account has changed. It then builds an address with addressOf and sends the
 * request through send, which turns any status other than 200 into a ChatException by way of
 * per-call refusals. Lookups share work through Pending answers: me() shares one request, and
 * users() shares requests per id. The background coroutines behind them store results only while
 * the token is unchanged. Every coroutine holds its own shared pointer to State, so requests still
 * running keep that state alive after the client is gone.
 */
#include "data/web/directory_client.h"

#include "data/content/own_group.h"
#include "data/model/deployment.h"
#include "data/web/web_api_call.h"
#include "platform/json/json.h"

#include <QUrlQuery>
#include <coroutine>
#include <exception>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Query = QList<std::pair<QString, QStringList>>;
using Refusals = QHash<int, ChatError>;
using Found = QHash<QString, UserIdentity>;

// One answer awaited by any number of callers; each gets its own copy.
template <typename T>
struct Pending {
    // Set once, by resolve or reject. After that, await_ready lets new awaiters read the answer
    // without suspending.
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void resolve(T v) {
        value.emplace(std::move(v));
        finish();
    }
    void reject(std::exception_ptr e) {
        error = std::move(e);
        finish();
    }
    void finish() {
        done = true;
        // Moves the waiters out before resuming them, so the loop walks a local list that is
        // unaffected by anything a resumed coroutine does.
        auto resuming = std::exchange(waiters, {});
        for (auto waiter : resuming) waiter.resume();
    }
    auto operator co_await() {
        struct Awaiter {
            Pending& pending;
            bool await_ready() const noexcept { return pending.done; }
            void await_suspend(std::coroutine_handle<> h) { pending.waiters.push_back(h); }
            // Each waiter rethrows the same stored exception, or receives the stored value by
            // value.
            T await_resume() const {
                if (pending.error) std::rethrow_exception(pending.error);
                return *pending.value;
            }
        };
        return Awaiter{*this};
    }
};

// The frame keeps the pending answer alive while it is awaited.
template <typename T>
QCoro::Task<T> waitFor(std::shared_ptr<Pending<T>> pending) {
    // This frame holds its own shared pointer, so the answer outlives the State dropping it, for
    // example when takeToken clears inFlight.
    co_return co_await *pending;
}

ChatException failure(ChatError kind, const QString& what) {
    return ChatException(kind, u"directory: "_s + what);
}

web_api::Caller caller() {
    return {u"directory"_s};
}

const boost::json::object& objectOf(const boost::json::value& value) {
    if (const auto* o = value.if_object()) return *o;
    throw failure(ChatError::unknown, u"not an object"_s);
}

// user_id (a string) and id (an integer) are required. username may be missing or null but not of
// another type. official and verified are true only when sent as the boolean true.
UserIdentity identityOf(const boost::json::value& value) {
    const auto& o = objectOf(value);
    const auto userId = json::readString(o, "user_id");
    const auto id = json::readInt(o, "id");
    const auto username = json::readString(o, "username");  // null reads as absent
    if (!userId.ok() || !id.ok() || username.error == json::ReadError::wrongType)
        throw failure(ChatError::unknown, u"not a user"_s);
    UserIdentity identity;
    identity.userId = *userId.value;
    identity.id = *id.value;
    identity.username = username.value;
    identity.official = json::readBool(o, "official").value == true;
    identity.verified = json::readBool(o, "verified").value == true;
    return identity;
}

// The "users" list of a batch, search or verified answer.
QList<UserIdentity> identitiesOf(const boost::json::value& value) {
    const auto* list = json::readArray(objectOf(value), "users");
    if (!list) throw failure(ChatError::unknown, u"no users"_s);
    QList<UserIdentity> out;
    for (const auto& item : *list) out.append(identityOf(item));
    return out;
}

// Each segment is percent-encoded on its own. For a base path "/api/v1/" and segments
// {"usernames", "a/b"}, the path becomes "/api/v1/usernames/a%2Fb". Each value of a query key
// becomes its own pair, so {"user_id", {"x", "y"}} gives "user_id=x&user_id=y". An empty query
// clears any query the base had.
QUrl addressOf(const QUrl& base, const QStringList& segments, const Query& query) {
    QUrl url = base;
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/')) path.chop(1);
    for (const auto& segment : segments)
        path += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(segment));  // a "/" stays inside its segment
    url.setPath(path, QUrl::StrictMode);
    QStringList parts;
    for (const auto& item : query)
        for (const auto& value : item.second)
            parts << QString::fromLatin1(QUrl::toPercentEncoding(item.first)) + u'=' +
                         QString::fromLatin1(QUrl::toPercentEncoding(value));
    if (parts.isEmpty()) url.setQuery(QString());
    else url.setQuery(parts.join(u'&'), QUrl::StrictMode);
    return url;
}

// Per-call refusals are checked first. For example, 400 in resolve means userNotFound, and 429 in
// setUsername means usernameChangeLimit instead of rateLimited.
ChatError kindOfStatus(int status, const Refusals& refusals) {
    if (const auto it = refusals.constFind(status); it != refusals.constEnd()) return it.value();
    if (status == 401 || status == 403) return ChatError::notAllowed;
    if (status == 404) return ChatError::userNotFound;
    if (status == 429) return ChatError::rateLimited;
    if (status >= 500) return ChatError::network;
    return ChatError::unknown;
}

boost::json::value bodyOf(const http::Response& response, const Refusals& refusals) {
    // Only 200 counts as success. Any other status, 201 or 204 included, fails with the kind
    // picked by kindOfStatus.
    if (response.status != 200)
        throw failure(kindOfStatus(response.status, refusals), u"HTTP "_s + QString::number(response.status));
    std::optional<boost::json::value> decoded;
    // A body that is not valid UTF-8 is not parsed at all and fails as "not JSON".
    if (QUtf8StringView(response.body).isValidUtf8()) decoded = json::parse(response.body);
    if (!decoded) throw failure(ChatError::unknown, u"not JSON"_s);
    return std::move(*decoded);
}

QString groupLinkOfAnswer(const boost::json::value& value) {
    const auto& o = objectOf(value);
    const auto token = json::readString(o, "token");
    const auto link = json::readString(o, "link");
    // The token and the link must match in both directions: the link is exactly the one built from
    // the token, and the token read back from the link is the same token.
    if (!token.ok() || !link.ok() || *link.value != own_group::groupLinkOf(*token.value) ||
        own_group::groupLinkToken(*link.value) != token.value)
        throw failure(ChatError::unknown, u"not a link"_s);
    return *link.value;
}

UsernameAvailability availabilityOf(const boost::json::value& value) {
    const auto& o = objectOf(value);
    // Only the boolean true counts as available. Otherwise, "invalid" and "reserved" are told
    // apart, and any other or missing reason counts as taken.
    if (json::readBool(o, "available").value == true) return UsernameAvailability::available;
    const auto reason = json::readString(o, "reason").valueOr({});
    if (reason == u"invalid") return UsernameAvailability::invalid;
    if (reason == u"reserved") return UsernameAvailability::reserved;
    return UsernameAvailability::taken;
}

}  // namespace

std::optional<GroupLinkInfo> GroupLinkInfo::tryParse(const boost::json::value& value) {
    const auto* o = value.if_object();
    if (!o) return std::nullopt;
    const auto roomId = json::readString(*o, "room_id");
    // The room id must begin with "!" and be at most 255 UTF-16 units long. The title must contain
    // something other than white space, and it is kept trimmed.
    if (!roomId.ok() || !roomId.value->startsWith(u'!') || roomId.value->size() > 255) return std::nullopt;
    const auto title = json::readString(*o, "title");
    if (!title.ok() || title.value->trimmed().isEmpty()) return std::nullopt;
    GroupLinkInfo info;
    info.roomId = *roomId.value;
    info.title = title.value->trimmed();
    if (const auto avatar = json::readString(*o, "avatar"); avatar.ok() && avatar.value->startsWith(u"mxc://"_s))
        info.avatar = avatar.value;
    if (const auto members = json::readInt(*o, "members"); members.ok() && *members.value >= 1)
        info.members = int(std::min<qint64>(*members.value, std::numeric_limits<int>::max()));
    info.joined = json::readBool(*o, "joined").value == true;
    return info;
}

QUrl directory_client::defaultDirectoryUri() {
    QUrl url(deployment::current().webApiBase);
    QString path = url.path();
    while (path.endsWith(u'/')) path.chop(1);
    // Trailing slashes are removed first, so a base path of "/x/" becomes "/x/api/v1".
    url.setPath(path + u"/api/v1"_s);
    return url;
}

namespace {

struct Stamped {
    UserIdentity identity;
    QDateTime at;
};

}  // namespace

struct DirectoryClient::State {
    TokenRead token;
    Options options;
    // Set by close(). send checks it before each request; requests already sent are not stopped.
    bool closed = false;
    // The token that every cached entry below belongs to.
    std::optional<QString> lastToken;
    std::optional<Stamped> own;
    std::shared_ptr<Pending<UserIdentity>> ownRequest;
    QHash<QString, Stamped> identities;
    // Ids that a users request asked for but did not get back, stamped so that they are not asked
    // for again while fresh.
    QHash<QString, QDateTime> misses;
    // Each id being fetched, mapped to the answer of the batch that holds it. Ids in one batch
    // share one Pending.
    QHash<QString, std::shared_ptr<Pending<Found>>> inFlight;

    QDateTime now() const { return options.now ? options.now() : QDateTime::currentDateTimeUtc(); }
    // The age in milliseconds must be strictly below freshness. With 600 s, an entry 599 999 ms
    // old is fresh and one 600 000 ms old is not. Stamps later than now also count as fresh.
    bool fresh(const QDateTime& at) const { return at.msecsTo(now()) < options.freshness.count(); }
    bool current(const QString& token) const { return lastToken == token; }

    // A change of account never sees the previous account's answers.
    QString takeToken() {
        // A missing or empty token fails with signInRejected before anything is sent or cleared.
        const auto given = token ? token() : std::nullopt;
        if (!given || given->isEmpty()) throw ChatException(ChatError::signInRejected);
        // Coroutines started with the old token keep running, but current() then stops them from
        // writing into the fresh caches.
        if (lastToken != given) {
            own.reset();
            ownRequest.reset();
            identities.clear();
            misses.clear();
            inFlight.clear();
            lastToken = given;
        }
        return *given;
    }

    // Answers made with a token other than the current one are dropped. The own record is
    // refreshed when this is the own identity, or when it has the same user id as the cached own
    // record.
    void remember(const QString& madeWith, const UserIdentity& identity, bool isOwn = false) {
        if (!current(madeWith)) return;
        const Stamped stamped{identity, now()};
        identities.insert(identity.userId, stamped);
        misses.remove(identity.userId);
        if (isOwn || (own && own->identity.userId == identity.userId)) own = stamped;
    }
};

namespace {

using StatePtr = std::shared_ptr<DirectoryClient::State>;

QCoro::Task<boost::json::value> send(StatePtr s, QByteArray method, QStringList segments, QString token,
                                     Query query = {}, std::optional<boost::json::value> body = std::nullopt,
                                     Refusals refusals = {}) {
    if (s->closed) throw failure(ChatError::network, u"closed"_s);
    auto request = web_api::jsonRequest(std::move(method), addressOf(s->options.base, segments, query), token, body,
                                        s->options.timeout);
    auto sending = web_api::send(s->options.client, std::move(request), caller(),
                                 token);  // made before the co_await (a GCC 12 trap)
    const auto response = co_await std::move(sending);
    co_return bodyOf(response, refusals);
}

// me() starts this without awaiting it, so failures are caught and handed to every waiter through
// the pending answer.
QCoro::Task<void> loadMe(StatePtr s, QString token, std::shared_ptr<Pending<UserIdentity>> pending) {
    std::exception_ptr error;
    std::optional<UserIdentity> identity;
    try {
        auto call = send(s, "GET", {u"me"_s}, token);
        const auto answer = co_await std::move(call);
        identity = identityOf(answer);
        s->remember(token, *identity, true);
    } catch (...) {
        error = std::current_exception();
    }
    // Cleared before the waiters wake, so a call made from one of them asks afresh.
    if (s->current(token) && s->ownRequest == pending) s->ownRequest.reset();
    if (error) pending->reject(error);
    else pending->resolve(*identity);
}

QCoro::Task<void> fetchUsers(StatePtr s, QString token, QStringList ids, std::shared_ptr<Pending<Found>> pending) {
    std::exception_ptr error;
    Found found;
    try {
        auto call = send(s, "GET", {u"users"_s}, token, Query{{u"user_id"_s, ids}});
        const auto answer = co_await std::move(call);
        const auto list = identitiesOf(answer);
        for (const auto& identity : list) found.insert(identity.userId, identity);
        // When the token has changed, found is still handed to the waiters, but nothing is cached.
        // Asked ids missing from the answer become misses.
        if (s->current(token)) {
            for (const auto& identity : list) s->remember(token, identity);
            const auto stamp = s->now();
            for (const auto& id : ids)
                if (!found.contains(id)) s->misses.insert(id, stamp);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (s->current(token))
        for (const auto& id : ids)
            if (s->inFlight.value(id) == pending) s->inFlight.remove(id);
    if (error) pending->reject(error);
    else pending->resolve(std::move(found));
}

bool isNotFound(const ChatException& e) {
    return e.error() == ChatError::userNotFound;
}

}  // namespace

DirectoryClient::DirectoryClient(TokenRead token) : DirectoryClient(std::move(token), Options{}) {}

DirectoryClient::DirectoryClient(TokenRead token, Options options) : state_(std::make_shared<State>()) {
    state_->token = std::move(token);
    state_->options = std::move(options);
    // Without a given client, each DirectoryClient creates its own http::Client.
    if (!state_->options.client) state_->options.client = std::make_shared<http::Client>();
}

DirectoryClient::~DirectoryClient() = default;

QCoro::Task<UserIdentity> DirectoryClient::me() {
    auto s = state_;
    const QString token = s->takeToken();
    // A fresh own record is returned without a request. Otherwise, callers that overlap share the
    // single ownRequest.
    if (s->own && s->fresh(s->own->at)) co_return s->own->identity;
    auto pending = s->ownRequest;
    if (!pending) {
        pending = std::make_shared<Pending<UserIdentity>>();
        s->ownRequest = pending;
        loadMe(s, token, pending);
    }
    co_return co_await waitFor(pending);
}

QCoro::Task<QMap<QString, UserIdentity>> DirectoryClient::users(QStringList userIds) {
    auto s = state_;
    const QString token = s->takeToken();
    QMap<QString, UserIdentity> result;
    QList<std::pair<QString, std::shared_ptr<Pending<Found>>>> lookups;
    QStringList toFetch;
    QSet<QString> seen;
    // Duplicate ids are looked up once. Each id is read from a fresh cache entry, joins a batch
    // already in flight, is left out because of a fresh miss, or is queued to be fetched.
    for (const auto& id : userIds) {
        if (seen.contains(id)) continue;
        seen.insert(id);
        if (const auto it = s->identities.constFind(id); it != s->identities.constEnd() && s->fresh(it->at))
            result.insert(id, it->identity);
        else if (const auto flying = s->inFlight.value(id)) lookups.append({id, flying});
        else if (const auto miss = s->misses.constFind(id); miss != s->misses.constEnd() && s->fresh(*miss)) continue;
        else toFetch.append(id);
    }
    // The ids to fetch are split into batches of batchSize. For example, 120 ids make three
    // requests of 50, 50 and 20, each started before any waiting.
    for (qsizetype from = 0; from < toFetch.size(); from += directory_client::batchSize) {
        const QStringList batch = toFetch.mid(from, directory_client::batchSize);
        auto pending = std::make_shared<Pending<Found>>();
        for (const auto& id : batch) {
            s->inFlight.insert(id, pending);
            lookups.append({id, pending});
        }
        fetchUsers(s, token, batch, pending);
    }
    // Answers are awaited in order. If any batch fails, the whole call throws and the partial
    // result is lost. Ids the server did not return are absent from the map.
    for (const auto& lookup : lookups) {
        const Found found = co_await waitFor(lookup.second);
        if (const auto it = found.constFind(lookup.first); it != found.constEnd()) result.insert(lookup.first, *it);
    }
    co_return result;
}

QCoro::Task<QList<DirectoryPerson>> DirectoryClient::people() {
    auto s = state_;
    const QString token = s->takeToken();
    boost::json::value answer;
    try {
        auto call = send(s, "GET", {u"people"_s}, token);
        answer = co_await std::move(call);
    } catch (const ChatException& e) {
        // A 404 means there is no directory, which gives an empty list. Other failures are
        // rethrown.
        if (!isNotFound(e)) throw;
        co_return QList<DirectoryPerson>{};
    }
    const auto* list = json::readArray(objectOf(answer), "people");
    if (!list) throw failure(ChatError::unknown, u"no people"_s);
    QList<DirectoryPerson> people;
    for (const auto& item : *list) {
        const auto* o = item.if_object();
        // Items that are not objects are skipped, but an object that is not a valid identity fails
        // the whole call. Nothing is cached unless every item parses.
        if (!o) continue;
        DirectoryPerson person;
        person.identity = identityOf(item);
        person.displayName = json::nonBlankStringOf(*o, "displayname");
        person.avatar = json::nonBlankStringOf(*o, "avatar_url");
        people.append(std::move(person));
    }
    for (const auto& person : people) s->remember(token, person.identity);
    co_return people;
}

QCoro::Task<std::optional<UserIdentity>> DirectoryClient::resolve(QString text) {
    auto s = state_;
    const QString token = s->takeToken();
    boost::json::value answer;
    try {
        // Both 400 and the default 404 mean userNotFound, which gives nothing instead of an error.
        auto call = send(s, "GET", {u"resolve"_s}, token, Query{{u"q"_s, {text}}}, std::nullopt,
                         Refusals{{400, ChatError::userNotFound}});
        answer = co_await std::move(call);
    } catch (const ChatException& e) {
        if (!isNotFound(e)) throw;
        co_return std::nullopt;
    }
    const auto identity = identityOf(answer);
    s->remember(token, identity);
    co_return identity;
}

QCoro::Task<QList<UserIdentity>> DirectoryClient::search(QString text) {
    auto s = state_;
    const QString typed = text.trimmed();
    const QString bare = typed.startsWith(u'@') ? typed.mid(1) : typed;
    // Texts with fewer than 2 characters after the "@" give an empty list, with no request sent
    // and no token taken. For example, "@a" leaves "a". The typed text, "@" included, is what gets
    // sent.
    if (bare.size() < 2) co_return QList<UserIdentity>{};
    const QString token = s->takeToken();
    boost::json::value answer;
    try {
        auto call = send(s, "GET", {u"search"_s}, token, Query{{u"q"_s, {typed}}}, std::nullopt,
                         Refusals{{400, ChatError::userNotFound}});
        answer = co_await std::move(call);
    } catch (const ChatException& e) {
        if (!isNotFound(e)) throw;
        co_return QList<UserIdentity>{};
    }
    const auto found = identitiesOf(answer);
    for (const auto& identity : found) s->remember(token, identity);
    co_return found;
}

QCoro::Task<QSet<QString>> DirectoryClient::verified() {
    auto s = state_;
    const QString token = s->takeToken();
    auto call = send(s, "GET", {u"verified"_s}, token);
    const auto answer = co_await std::move(call);
    QSet<QString> ids;
    // Nothing is cached here. Only ids whose verified flag is true are returned.
    for (const auto& identity : identitiesOf(answer))
        if (identity.verified) ids.insert(identity.userId);
    co_return ids;
}

QCoro::Task<UsernameAvailability> DirectoryClient::checkUsername(QString name) {
    auto s = state_;
    const QString token = s->takeToken();
    auto call = send(s, "GET", {u"usernames"_s, name}, token);
    const auto answer = co_await std::move(call);
    co_return availabilityOf(answer);
}

QCoro::Task<UserIdentity> DirectoryClient::setUsername(std::optional<QString> name) {
    auto s = state_;
    const QString token = s->takeToken();
    boost::json::object body;
    // With no name, null is sent. The answer is cached as the own identity.
    body["username"] = name ? json::toValue(*name) : boost::json::value(nullptr);
    auto call = send(s, "PUT", {u"me"_s, u"username"_s}, token, {}, boost::json::value(std::move(body)),
                     Refusals{{400, ChatError::usernameInvalid},
                              {409, ChatError::usernameTaken},
                              {429, ChatError::usernameChangeLimit}});
    const auto answer = co_await std::move(call);
    const auto identity = identityOf(answer);
    s->remember(token, identity, true);
    co_return identity;
}

QCoro::Task<bool> DirectoryClient::endDevice(QString deviceId) {
    auto s = state_;
    const QString token = s->takeToken();
    try {
        auto call = send(s, "DELETE", {u"me"_s, u"devices"_s, deviceId}, token, {}, std::nullopt,
                         Refusals{{405, ChatError::userNotFound}});
        co_await std::move(call);
    } catch (const ChatException& e) {
        if (!isNotFound(e)) throw;
        co_return false;
    }
    co_return true;
}

namespace {

// For both link calls, 404 and 405 mean there is no route, reported as telegramNoRoute.
const Refusals noRoute{{404, ChatError::telegramNoRoute}, {405, ChatError::telegramNoRoute}};

QCoro::Task<QString> makeGroupLink(StatePtr s, QStringList segments, QString roomId) {
    const QString token = s->takeToken();
    boost::json::object body;
    body["room_id"] = json::toValue(roomId);
    auto call = send(s, "POST", segments, token, {}, boost::json::value(std::move(body)), noRoute);
    const auto answer = co_await std::move(call);
    co_return groupLinkOfAnswer(answer);
}

}  // namespace

QCoro::Task<QString> DirectoryClient::groupLink(QString roomId) {
    return makeGroupLink(state_, {u"groups"_s, u"links"_s}, std::move(roomId));
}

QCoro::Task<QString> DirectoryClient::revokeGroupLink(QString roomId) {
    return makeGroupLink(state_, {u"groups"_s, u"links"_s, u"revoke"_s}, std::move(roomId));
}

QCoro::Task<GroupLinkInfo> DirectoryClient::checkGroupLink(QString inviteToken) {
    auto s = state_;
    // A token that does not survive the trip through groupLinkOf and groupLinkToken fails with
    // telegramLinkGone. No request is sent and no sign-in token is read.
    if (own_group::groupLinkToken(own_group::groupLinkOf(inviteToken)) != inviteToken)
        throw ChatException(ChatError::telegramLinkGone);
    const QString token = s->takeToken();
    boost::json::object body;
    body["token"] = json::toValue(inviteToken);
    auto call = send(s, "POST", {u"groups"_s, u"links"_s, u"check"_s}, token, {}, boost::json::value(std::move(body)),
                     Refusals{{400, ChatError::telegramLinkGone},
                              {404, ChatError::telegramLinkGone},
                              {405, ChatError::telegramLinkGone}});
    const auto answer = co_await std::move(call);
    const auto info = GroupLinkInfo::tryParse(answer);
    if (!info) throw failure(ChatError::unknown, u"not a group"_s);
    co_return *info;
}

void DirectoryClient::close() {
    // Only sets the flag. Requests already in flight still complete, and later calls fail in send
    // with a network error.
    state_->closed = true;
}
