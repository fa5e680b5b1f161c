/*
 * Lists, renames and deletes the account's devices, reading server answers into Device and
 * AuthChallenge values. Deleting may need user-interactive authentication. remove sends the
 * request, and while the server answers with a challenge, nextAuth asks the caller's AuthStep for
 * the next auth object, adds the challenge's session, and remove sends again, up to maxRounds
 * requests. passwordAuth builds such a step for the m.login.password stage.
 */
#include "platform/matrix/devices.h"

#include "platform/json/json.h"
#include "platform/matrix/api/devices.h"
#include "platform/matrix/client.h"
#include "platform/matrix/matrix_error.h"

using namespace Qt::StringLiterals;

namespace matrix {

QList<Device> parseDevices(const bj::array& devices) {
    QList<Device> out;
    for (const auto& value : devices) {
        const auto* o = value.if_object();
        if (!o) continue;
        Device d;
        d.deviceId = json::readString(*o, "device_id").valueOr({});
        // A device without an id is skipped. lastSeenTs is set only when last_seen_ts is an
        // integer, and display name and IP default to empty.
        if (d.deviceId.isEmpty()) continue;
        d.displayName = json::readString(*o, "display_name").valueOr({});
        d.lastSeenIp = json::readString(*o, "last_seen_ip").valueOr({});
        if (auto ts = json::readInt(*o, "last_seen_ts").value) d.lastSeenTs = *ts;
        out.append(std::move(d));
    }
    return out;
}

AuthChallenge parseAuthChallenge(const bj::object& body) {
    AuthChallenge c;
    if (const auto* flows = json::readArray(body, "flows"))
        for (const auto& f : *flows)
            if (const auto* flow = f.if_object()) c.flows.append(json::readStringList(*flow, "stages").valueOr({}));
    c.completed = json::readStringList(body, "completed").valueOr({});
    c.session = json::readString(body, "session").valueOr({});
    if (const auto* params = json::readObject(body, "params")) c.params = *params;
    c.errcode = json::readString(body, "errcode").valueOr({});
    c.error = json::readString(body, "error").valueOr({});
    return c;
}

// The step gives up (nullopt) when password has already been completed or no flow offers it. For
// example, with completed ["m.login.password"] a further challenge makes nextAuth throw cancelled
// instead of sending the password again.
AuthStep passwordAuth(QString userId, QString password) {
    return [userId, password](const AuthChallenge& c) -> std::optional<bj::object> {
        if (c.completed.contains(u"m.login.password"_s)) return std::nullopt;
        const bool offered = std::any_of(c.flows.begin(), c.flows.end(),
                                         [](const QStringList& f) { return f.contains(u"m.login.password"_s); });
        if (!offered) return std::nullopt;
        bj::object identifier{{"type", "m.id.user"}, {"user", json::toValue(userId)}};
        return bj::object{
            {"type", "m.login.password"}, {"identifier", std::move(identifier)}, {"password", json::toValue(password)}};
    };
}

namespace devices {
namespace {

// Returned by value, so each coroutine below keeps its own transport copy for all its requests.
api::Transport signedIn(const std::shared_ptr<Client>& client) {
    if (!client || !client->isSignedIn()) throw ClientError(ClientError::Kind::notSignedIn, u"not signed in"_s);
    return client->transport();
}

// Counts requests, not challenges: the first request carries no auth, so at most four
// authenticated attempts follow.
constexpr int maxRounds = 5;

// The next round's auth object; throws when the challenge ends the deletion.
bj::object nextAuth(const bj::object& challengeBody, const AuthStep& step, bool triedBefore) {
    const auto c = parseAuthChallenge(challengeBody);
    // A refused stage is the answer: trying the same again would only be refused again.
    if (triedBefore && !c.errcode.isEmpty())
        throw MatrixError(401, c.errcode, c.error.isEmpty() ? u"the server refused the authentication"_s : c.error);
    std::optional<bj::object> auth = step ? step(c) : std::nullopt;
    if (!auth)
        throw ClientError(ClientError::Kind::cancelled,
                          u"the server asks for an authentication this client cannot give"_s);
    // The challenge's session is added unless the step already set one, so every authenticated
    // retry stays in the server's session.
    if (!c.session.isEmpty() && !auth->contains("session")) (*auth)["session"] = json::toValue(c.session);
    return std::move(*auth);
}

ClientError tooManyRounds() {
    return ClientError(ClientError::Kind::badAnswer, u"the server kept asking for authentication"_s);
}

}  // namespace

QCoro::Task<QList<Device>> list(std::shared_ptr<Client> client) {
    const auto t = signedIn(client);
    auto answer = co_await api::devices(t);
    co_return parseDevices(answer);
}

QCoro::Task<void> rename(std::shared_ptr<Client> client, QString deviceId, QString displayName) {
    const auto t = signedIn(client);
    co_await api::renameDevice(t, deviceId, displayName);
}

QCoro::Task<void> remove(std::shared_ptr<Client> client, QString deviceId, AuthStep auth) {
    const auto t = signedIn(client);
    // The first request goes without auth; the challenge it draws tells the flows and the session
    // for the next round.
    std::optional<bj::object> round;
    for (int i = 0; i < maxRounds; ++i) {
        auto answer = co_await api::deleteDevice(t, deviceId, round);
        if (answer.done) co_return;
        // nextAuth throws when the challenge cannot be answered, which ends the loop early with
        // that error.
        round = nextAuth(answer.authChallenge, auth, round.has_value());
    }
    // Reached only when all five requests came back as challenges.
    throw tooManyRounds();
}

}  // namespace devices
}  // namespace matrix
