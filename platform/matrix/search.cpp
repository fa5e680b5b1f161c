/*
 * Turns the server's search, user-directory and TURN answers into plain structs, and wraps the
 * matching calls for the signed-in account. Each public call first takes the transport through
 * signedIn, then awaits one api request and hands the JSON body to its parser. Parsers leave out
 * malformed entries instead of failing the whole page. Missing scalar fields get defaults, so the
 * structs are always filled.
 */
#include "platform/matrix/search.h"

#include "platform/json/json.h"
#include "platform/matrix/client.h"
#include "platform/matrix/matrix_error.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace matrix {

SearchPage parseRoomEventsSearch(const bj::object& category) {
    SearchPage page;
    // A result is skipped when it is not an object, has no "result" object, or Event::fromJson
    // rejects it. The room id comes from the event's own "room_id", or is empty when that is
    // missing.
    if (const auto* results = json::readArray(category, "results")) {
        for (const auto& value : *results) {
            const auto* r = value.if_object();
            const auto* event = r ? json::readObject(*r, "result") : nullptr;
            if (!event) continue;
            auto e = Event::fromJson(*event, json::readString(*event, "room_id").valueOr({}));
            if (!e) continue;
            SearchResult result;
            result.event = std::move(e);
            // A missing rank reads as 0.
            result.rank = json::readDouble(*r, "rank").valueOr(0);
            if (const auto* context = json::readObject(*r, "context")) result.context = *context;
            page.results.append(std::move(result));
        }
    }
    // count stays unset when the server gives none, so callers can tell "no estimate" from a real
    // 0.
    if (auto count = json::readInt(category, "count").value) page.count = *count;
    page.nextBatch = json::readString(category, "next_batch").valueOr({});
    page.highlights = json::readStringList(category, "highlights").valueOr({});
    return page;
}

DirectoryPage parseDirectory(const bj::object& body) {
    DirectoryPage page;
    page.limited = json::readBool(body, "limited").valueOr(false);
    if (const auto* results = json::readArray(body, "results")) {
        for (const auto& value : *results) {
            const auto* o = value.if_object();
            if (!o) continue;
            DirectoryUser u;
            u.userId = json::readString(*o, "user_id").valueOr({});
            // A user without a user_id is dropped. A missing display name or avatar stays empty.
            if (u.userId.isEmpty()) continue;
            u.displayName = json::readString(*o, "display_name").valueOr({});
            u.avatarUrl = json::readString(*o, "avatar_url").valueOr({});
            page.users.append(std::move(u));
        }
    }
    return page;
}

std::optional<TurnServer> parseTurnServer(const bj::object& body) {
    TurnServer s;
    s.uris = json::readStringList(body, "uris").valueOr({});
    // No URIs means no usable TURN server, so none is returned even if a username and password are
    // present.
    if (s.uris.isEmpty()) return std::nullopt;
    s.username = json::readString(body, "username").valueOr({});
    s.password = json::readString(body, "password").valueOr({});
    // A missing ttl reads as 0.
    s.ttlSeconds = json::readInt(body, "ttl").valueOr(0);
    return s;
}

namespace search {
namespace {

api::Transport signedIn(const std::shared_ptr<Client>& client) {
    // A null client counts as not signed in. The transport is taken here, before the call's first
    // await.
    if (!client || !client->isSignedIn()) throw ClientError(ClientError::Kind::notSignedIn, u"not signed in"_s);
    return client->transport();
}

bool isNotFound(const MatrixError& e) {
    return e.errcode() == u"M_NOT_FOUND";
}

// The server fetches what it is given: only web pages, never file: or internal schemes.
void requireWebAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        throw ClientError(ClientError::Kind::badAnswer, u"not a web address: "_s + text);
}

QString filterText(const bj::object& filter) {
    // An empty filter sends no filter text at all, rather than "{}".
    return filter.empty() ? QString() : json::writeString(filter);
}

}  // namespace

QCoro::Task<SearchPage> roomEvents(std::shared_ptr<Client> client, api::RoomEventsSearch request, QString nextBatch) {
    const auto t = signedIn(client);
    auto category = co_await api::searchRoomEvents(t, std::move(request), nextBatch);
    co_return parseRoomEventsSearch(category);
}

QCoro::Task<std::optional<api::TimestampAnswer>> timestampToEvent(std::shared_ptr<Client> client, QString roomId,
                                                                  qint64 ts, bool forward) {
    const auto t = signedIn(client);
    std::optional<api::TimestampAnswer> answer;
    try {
        answer = co_await api::timestampToEvent(t, roomId, ts, forward);
    } catch (const MatrixError& e) {
        // Only M_NOT_FOUND turns into an empty answer. Any other MatrixError, and any other
        // exception, passes on.
        if (!isNotFound(e)) throw;
    }
    co_return answer;
}

QCoro::Task<api::MessagesPage> messages(std::shared_ptr<Client> client, QString roomId, QString from,
                                        api::Direction dir, int limit, bj::object filter) {
    const auto t = signedIn(client);
    co_return co_await api::messages(t, roomId, from, dir, limit, filterText(filter));
}

QCoro::Task<DirectoryPage> userDirectory(std::shared_ptr<Client> client, QString term, int limit) {
    const auto t = signedIn(client);
    auto body = co_await api::searchUserDirectory(t, term, limit);
    co_return parseDirectory(body);
}

QCoro::Task<bj::object> urlPreview(std::shared_ptr<Client> client, QString url, std::optional<qint64> ts) {
    const auto t = signedIn(client);
    // The address is checked after the session check, so a refused address never reaches the
    // server.
    requireWebAddress(url);
    co_return co_await api::previewUrl(t, url, ts);
}

QCoro::Task<std::optional<TurnServer>> turnServer(std::shared_ptr<Client> client) {
    const auto t = signedIn(client);
    auto body = co_await api::turnServer(t);
    co_return parseTurnServer(body);
}

}  // namespace search
}  // namespace matrix
