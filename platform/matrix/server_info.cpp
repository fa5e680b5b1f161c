/*
 * Reads the server's versions and capabilities and keeps each answer with a timer of its age in a
 * State shared by the public methods and the coroutines they start. A read first checks whether
 * the kept answer is younger than the caller's maxAge; if not, it asks the server through the
 * client's current transport and restarts the timer. The capabilities JSON is parsed leniently
 * into Capabilities, so a field the server leaves out keeps its default.
 */
#include "platform/matrix/server_info.h"

#include "platform/json/json.h"
#include "platform/matrix/api/search.h"
#include "platform/matrix/client.h"
#include "platform/matrix/matrix_error.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace matrix {

// No profile-field capability allows every key; an advertised but disabled one allows none. For
// example, with enabled true and allowed ["displayname"], "bio" is refused, and "displayname" is
// refused too when it is also in disallowed.
bool Capabilities::profileFieldAllowed(const QString& key) const {
    if (!profileFields) return true;
    if (!profileFields->enabled) return false;
    if (profileFields->allowed && !profileFields->allowed->contains(key)) return false;
    return !profileFields->disallowed.contains(key);
}

namespace {
// A capability object missing, or lacking a boolean "enabled", yields the fallback.
bool enabledOf(const bj::object& all, const char* key, bool fallback) {
    const auto* o = json::readObject(all, key);
    return o ? json::readBool(*o, "enabled").valueOr(fallback) : fallback;
}
}  // namespace

Capabilities parseCapabilities(const bj::object& all) {
    Capabilities c;
    c.raw = all;
    if (const auto* rv = json::readObject(all, "m.room_versions")) {
        c.defaultRoomVersion = json::readString(*rv, "default").valueOr({});
        if (const auto* available = json::readObject(*rv, "available"))
            for (const auto& [version, stability] : *available)
                if (const auto* s = stability.if_string())
                    c.roomVersions.insert(json::toQString(version), json::toQString(*s));
    }
    c.changePassword = enabledOf(all, "m.change_password", true);
    c.setDisplayName = enabledOf(all, "m.set_displayname", true);
    c.setAvatarUrl = enabledOf(all, "m.set_avatar_url", true);
    const auto* fields = json::readObject(all, "m.profile_fields");
    // The stable name wins when both are present.
    if (!fields) fields = json::readObject(all, "uk.tcpip.msc4133.profile_fields");
    if (fields) {
        Capabilities::ProfileFields f;
        f.enabled = json::readBool(*fields, "enabled").valueOr(false);
        // allowed stays unset when the list is absent, which means no allow-list, not an empty
        // one.
        if (auto allowed = json::readStringList(*fields, "allowed").value) f.allowed = *allowed;
        f.disallowed = json::readStringList(*fields, "disallowed").valueOr({});
        c.profileFields = f;
    }
    return c;
}

// Held by shared_ptr so a running read keeps it alive even if the ServerInfo is destroyed first.
struct ServerInfo::State {
    std::weak_ptr<Client> client;
    std::optional<api::Versions> versions;
    QElapsedTimer versionsAge;
    std::optional<Capabilities> capabilities;
    QElapsedTimer capabilitiesAge;
};

namespace {

// A zero or negative maxAge, or a timer never started, is never fresh. For example, with maxAge 1
// h, an answer 30 min old is reused.
bool fresh(const QElapsedTimer& age, std::chrono::milliseconds maxAge) {
    return maxAge.count() > 0 && age.isValid() && age.elapsed() < maxAge.count();
}

// Throws cancelled once the client is gone, so no request is made.
api::Transport transportOf(const std::weak_ptr<Client>& weak) {
    auto client = weak.lock();
    if (!client) throw ClientError(ClientError::Kind::cancelled, u"the client is gone"_s);
    return client->transport();
}

void needToken(const api::Transport& t) {
    if (!t.hasToken()) throw ClientError(ClientError::Kind::notSignedIn, u"not signed in"_s);
}

// Needs no token: versions can be read before login.
QCoro::Task<api::Versions> readVersions(std::shared_ptr<ServerInfo::State> s, std::chrono::milliseconds maxAge) {
    if (s->versions && fresh(s->versionsAge, maxAge)) co_return *s->versions;
    const auto t = transportOf(s->client);
    auto answer = co_await api::versions(t);
    s->versions = answer;
    s->versionsAge.start();
    co_return answer;
}

// Requires a signed-in transport, otherwise it throws notSignedIn before any request; a failed
// request leaves the old cache untouched.
QCoro::Task<Capabilities> readCapabilities(std::shared_ptr<ServerInfo::State> s, std::chrono::milliseconds maxAge) {
    if (s->capabilities && fresh(s->capabilitiesAge, maxAge)) co_return *s->capabilities;
    const auto t = transportOf(s->client);
    needToken(t);
    auto raw = co_await api::capabilities(t);
    s->capabilities = parseCapabilities(raw);
    s->capabilitiesAge.start();
    co_return *s->capabilities;
}

}  // namespace

// Holds the client weakly, so ServerInfo does not keep it alive.
ServerInfo::ServerInfo(std::shared_ptr<Client> client) : state_(std::make_shared<State>()) {
    state_->client = client;
}

QCoro::Task<api::Versions> ServerInfo::versions(std::chrono::milliseconds maxAge) {
    return readVersions(state_, maxAge);
}
QCoro::Task<Capabilities> ServerInfo::capabilities(std::chrono::milliseconds maxAge) {
    return readCapabilities(state_, maxAge);
}
std::optional<api::Versions> ServerInfo::cachedVersions() const {
    return state_->versions;
}

}  // namespace matrix
