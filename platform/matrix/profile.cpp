/*
 * Keeps one client's profiles. Reads go through a per-user cache whose entries carry a timer
 * started when they were stored. Single-field reads and own writes go to the server by a route
 * chosen from the server's versions. Each own write, and each name or avatar change seen in a
 * sync, drops the cached copy and puts the user id on a stream. The public methods hand the shared
 * State to free coroutines, so a task in flight keeps that state alive after the Profiles object
 * is gone, and a call that must reach the server throws a cancelled error once the weakly held
 * client has expired.
 */
#include "platform/matrix/profile.h"

#include "platform/json/json.h"
#include "platform/matrix/client.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/server_info.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace matrix {

// The whole body is kept in fields so that custom keys survive. A missing displayname or
// avatar_url becomes "".
ProfilePtr profileFromJson(const QString& userId, const bj::object& body) {
    auto p = std::make_shared<Profile>();
    p->userId = userId;
    p->displayName = json::readString(body, "displayname").valueOr({});
    p->avatarUrl = json::readString(body, "avatar_url").valueOr({});
    p->fields = body;
    return p;
}

// The stable checks come first, so a server that advertises both msc4133 flags gets the stable
// route. For example, a server without v1.16 that has only "uk.tcpip.msc4133" gets the unstable
// route.
api::ProfileRoute profileRouteFor(const api::Versions& versions) {
    if (versions.supports(u"v1.16"_s) || versions.unstableFeatures.value(u"uk.tcpip.msc4133.stable"_s))
        return api::ProfileRoute::stable;
    if (versions.unstableFeatures.value(u"uk.tcpip.msc4133"_s)) return api::ProfileRoute::unstable;
    return api::ProfileRoute::stable;
}

namespace {

// A missing key reads as "" on either side, and so does a missing prev_content (b null), so an
// absent field and an empty one count as equal.
bool sameText(const bj::object& a, const bj::object* b, const char* key) {
    return json::readString(a, key).valueOr({}) == (b ? json::readString(*b, key).valueOr({}) : QString());
}

// A join that follows a join with another name or avatar: the user changed the profile.
void collectChanges(const QList<EventPtr>& events, QStringList& out) {
    // Only join-to-join member state events count, so a first join, a leave or an invite is never
    // taken for a profile change. Each user is added once, in the order first seen.
    for (const auto& e : events) {
        if (!e || e->type != u"m.room.member" || !e->stateKey) continue;
        const auto& content = e->content();
        if (json::readString(content, "membership").valueOr({}) != u"join") continue;
        const auto* prev = json::readObject(e->unsignedData(), "prev_content");
        if (!prev || json::readString(*prev, "membership").valueOr({}) != u"join") continue;
        if (sameText(content, prev, "displayname") && sameText(content, prev, "avatar_url")) continue;
        if (!out.contains(*e->stateKey)) out.append(*e->stateKey);
    }
}

}  // namespace

// Looks only at joined rooms, state before timeline. A user who changed in several rooms appears
// once.
QStringList profileChangesIn(const SyncUpdate& update) {
    QStringList out;
    for (const auto& room : update.join) {
        collectChanges(room.state, out);
        collectChanges(room.timeline, out);
    }
    return out;
}

struct Profiles::State {
    std::weak_ptr<Client> client;
    std::shared_ptr<ServerInfo> server;
    struct Kept {
        ProfilePtr profile;
        QElapsedTimer age;
    };
    QHash<QString, Kept> cache;
    async::StreamController<QString> updates;
    async::Subscription syncs;

    // The entry is removed before the announcement, so a listener that calls profile() at once
    // misses the cache and asks the server.
    void changed(const QString& userId) {
        cache.remove(userId);
        updates.add(userId);
    }
};

namespace {

using State = Profiles::State;

// Throws a cancelled error when the weakly held client has expired.
std::shared_ptr<Client> clientOf(const State& s) {
    auto client = s.client.lock();
    if (!client) throw ClientError(ClientError::Kind::cancelled, u"the client is gone"_s);
    return client;
}

std::shared_ptr<Client> signedIn(const State& s) {
    auto client = clientOf(s);
    if (!client->isSignedIn()) throw ClientError(ClientError::Kind::notSignedIn, u"not signed in"_s);
    return client;
}

// Replaces any earlier entry and restarts its age at zero.
ProfilePtr keep(State& s, const QString& userId, const bj::object& body) {
    State::Kept next{profileFromJson(userId, body), {}};
    next.age.start();
    s.cache.insert(userId, next);
    return next.profile;
}

bool isClassic(const QString& key) {
    return key == u"displayname" || key == u"avatar_url";
}

// The two classic keys always take the stable route without a versions lookup. Other keys need the
// server's versions.
QCoro::Task<api::ProfileRoute> routeFor(std::shared_ptr<State> s, QString key) {
    if (isClassic(key)) co_return api::ProfileRoute::stable;
    auto versions = co_await s->server->versions(std::chrono::hours(6));
    co_return profileRouteFor(versions);
}

// A maxAge of zero or less always skips the cache. With the default of 10 minutes, a copy stored 3
// minutes ago is returned without a request, and one stored 12 minutes ago is fetched again. A
// cache hit returns before clientOf, so it works even after the client is gone.
QCoro::Task<ProfilePtr> readProfile(std::shared_ptr<State> s, QString userId, std::chrono::milliseconds maxAge) {
    const auto kept = s->cache.value(userId);
    if (kept.profile && maxAge.count() > 0 && kept.age.elapsed() < maxAge.count()) co_return kept.profile;
    const auto t = clientOf(*s)->transport();
    std::optional<bj::object> body;
    std::exception_ptr failure;
    // The failure is held rather than left to propagate, so the stored-copy fallback can be tried
    // before it is rethrown.
    try {
        body = co_await api::profile(t, userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!body) {
        // The stored copy serves while the server cannot answer; the failure passes otherwise.
        const auto stale = s->cache.value(userId).profile;
        if (stale) co_return stale;
        std::rethrow_exception(failure);
    }
    co_return keep(*s, userId, *body);
}

// Field reads never touch the cache.
QCoro::Task<std::optional<bj::value>> readField(std::shared_ptr<State> s, QString userId, QString key) {
    const auto t = clientOf(*s)->transport();
    const auto route = co_await routeFor(s, key);
    co_return co_await api::profileField(t, userId, key, route);
}

// Writes always target the signed-in user's own id. changed() runs only after the server accepted
// the write, so a failed put leaves the cache and the stream untouched.
QCoro::Task<void> writeField(std::shared_ptr<State> s, QString key, bj::value value) {
    auto client = signedIn(*s);
    const auto t = client->transport();
    const QString user = client->userId();
    const auto route = co_await routeFor(s, key);
    co_await api::setProfileField(t, user, key, std::move(value), route);
    s->changed(user);
}

// When the server reports the field missing, nothing is dropped or announced.
QCoro::Task<bool> removeField(std::shared_ptr<State> s, QString key) {
    auto client = signedIn(*s);
    const auto t = client->transport();
    const QString user = client->userId();
    const auto route = co_await routeFor(s, key);
    const bool removed = co_await api::deleteProfileField(t, user, key, route);
    if (removed) s->changed(user);
    co_return removed;
}

const QString displayNameKey = QStringLiteral("displayname");
const QString avatarKey = QStringLiteral("avatar_url");

}  // namespace

// Without a given ServerInfo one is built for this client. With a null client no sync listener is
// set and every server call throws a cancelled error.
Profiles::Profiles(std::shared_ptr<Client> client, std::shared_ptr<ServerInfo> server)
    : state_(std::make_shared<State>()) {
    state_->client = client;
    state_->server = server ? std::move(server) : std::make_shared<ServerInfo>(client);
    if (client) {
        std::weak_ptr<State> weak = state_;
        // The listener holds the state weakly, so it never keeps State alive on its own.
        state_->syncs = client->syncs().listen([weak](const SyncUpdatePtr& update) {
            auto s = weak.lock();
            if (!s || !update) return;
            for (const auto& user : profileChangesIn(*update)) s->changed(user);
        });
    }
}

Profiles::~Profiles() {
    // Stops sync handling. Tasks in flight may still hold the state.
    state_->syncs.cancel();
}

QCoro::Task<ProfilePtr> Profiles::profile(QString userId, std::chrono::milliseconds maxAge) {
    return readProfile(state_, std::move(userId), maxAge);
}
// Returns the stored copy regardless of its age, or null when there is none.
ProfilePtr Profiles::cached(const QString& userId) const {
    return state_->cache.value(userId).profile;
}
QCoro::Task<std::optional<bj::value>> Profiles::field(QString userId, QString key) {
    return readField(state_, std::move(userId), std::move(key));
}
QCoro::Task<void> Profiles::setField(QString key, bj::value value) {
    return writeField(state_, std::move(key), std::move(value));
}
QCoro::Task<bool> Profiles::deleteField(QString key) {
    return removeField(state_, std::move(key));
}
QCoro::Task<void> Profiles::setDisplayName(QString name) {
    return writeField(state_, displayNameKey, json::toValue(name));
}
QCoro::Task<void> Profiles::setAvatarUrl(QString mxcUrl) {
    return writeField(state_, avatarKey, json::toValue(mxcUrl));
}
async::Stream<QString> Profiles::updates() const {
    return state_->updates.stream();
}

}  // namespace matrix
