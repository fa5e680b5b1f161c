/*
 * Tracks users' presence from sync updates and from fetches, keeps the latest record per user, and
 * announces a record on changes() only when it differs from the one held. All state lives in a
 * shared State. The sync listener holds it weakly, so it never keeps the State alive, while fetch
 * and setOwn coroutines take a strong reference that can outlive the tracker. A per-user counter
 * of sync records lets a fetch answer that raced a sync give way to the sync's record.
 */
#include "platform/matrix/presence.h"

#include "platform/json/json.h"
#include "platform/matrix/api/profile.h"
#include "platform/matrix/client.h"
#include "platform/matrix/client_impl.h"
#include "platform/matrix/matrix_error.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace matrix {

std::optional<PresenceRecord> presenceFromContent(const QString& userId, const bj::object& content, qint64 nowMs) {
    PresenceRecord r;
    r.userId = userId;
    r.presence = json::readString(content, "presence").valueOr({});
    // A record needs both a user and a presence; anything else is skipped by syncs and refused by
    // a fetch.
    if (r.userId.isEmpty() || r.presence.isEmpty()) return std::nullopt;
    if (auto ago = json::readInt(content, "last_active_ago", 0, std::numeric_limits<qint64>::max() / 2).value)
        r.lastActiveAtMs = nowMs - *ago;
    r.currentlyActive = json::readBool(content, "currently_active").valueOr(false);
    r.statusMsg = json::readString(content, "status_msg").valueOr({});
    return r;
}

struct PresenceTracker::State {
    std::weak_ptr<Client> client;
    QHash<QString, PresenceRecord> records;
    QHash<QString, quint64> heard;  // records from syncs, per user: a fetch answered after one is older
    async::StreamController<PresenceRecord> changes;
    async::Subscription syncs;

    void keep(const PresenceRecord& r) {
        const auto it = records.constFind(r.userId);
        // An unchanged record is neither stored nor announced, so listeners see only real changes.
        if (it != records.constEnd() && sameAs(*it, r)) return;
        records.insert(r.userId, r);
        changes.add(r);
    }
    // Last-active times drift by the request's own time: a few seconds is no change.
    static bool sameAs(const PresenceRecord& a, const PresenceRecord& b) {
        if (a.presence != b.presence || a.currentlyActive != b.currentlyActive || a.statusMsg != b.statusMsg)
            return false;
        if (a.lastActiveAtMs.has_value() != b.lastActiveAtMs.has_value()) return false;
        // Example: 970000 and 973500 differ by 3500 ms and count as the same; two records without
        // a time compare equal here.
        return !a.lastActiveAtMs || qAbs(*a.lastActiveAtMs - *b.lastActiveAtMs) < 5000;
    }
};

namespace {

using State = PresenceTracker::State;

std::shared_ptr<Client> signedIn(const State& s) {
    auto client = s.client.lock();
    // A client that has gone away counts the same as one that is signed out.
    if (!client || !client->isSignedIn()) throw ClientError(ClientError::Kind::notSignedIn, u"not signed in"_s);
    return client;
}

void takeUpdate(State& s, const SyncUpdate& update) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const auto& e : update.presence) {
        if (!e || e->type != u"m.presence") continue;
        if (auto r = presenceFromContent(e->sender, e->content(), now)) {
            // Counted only for accepted records; fetchOne compares this counter before and after
            // its request.
            ++s.heard[e->sender];
            s.keep(*r);
        }
    }
}

PresenceRecord keepAnswer(State& s, const QString& userId, const bj::object& body) {
    auto r = presenceFromContent(userId, body, QDateTime::currentMSecsSinceEpoch());
    if (!r) throw ClientError(ClientError::Kind::badAnswer, u"the presence answer has no presence"_s);
    s.keep(*r);
    return *r;
}

QCoro::Task<PresenceRecord> fetchOne(std::shared_ptr<State> s, QString userId) {
    const auto t = signedIn(*s)->transport();
    // A snapshot of the counter taken before the request. If a sync raises it meanwhile, the
    // record that sync stored is returned instead of the answer.
    const quint64 heard = s->heard.value(userId);
    auto body = co_await api::presence(t, userId);
    // A sync told of a change while the server answered: the answer may be from before it.
    if (s->heard.value(userId) != heard)
        if (const auto it = s->records.constFind(userId); it != s->records.constEnd()) co_return *it;
    co_return keepAnswer(*s, userId, body);
}

QCoro::Task<void> setOwnPresence(std::shared_ptr<State> s, QString presence, std::optional<QString> statusMsg) {
    auto client = signedIn(*s);
    const auto t = client->transport();
    co_await api::setPresence(t, client->userId(), presence, statusMsg);
}

}  // namespace

PresenceTracker::PresenceTracker(std::shared_ptr<Client> client) : state_(std::make_shared<State>()) {
    state_->client = client;
    // Without a client nothing listens, and records then come only through take().
    if (!client) return;
    std::weak_ptr<State> weak = state_;
    state_->syncs = client->syncs().listen([weak](const SyncUpdatePtr& update) {
        if (auto s = weak.lock(); s && update) takeUpdate(*s, *update);
    });
}

PresenceTracker::~PresenceTracker() {
    // Stops sync updates from reaching a State that fetch coroutines may still hold after the
    // tracker is destroyed.
    state_->syncs.cancel();
}

std::optional<PresenceRecord> PresenceTracker::current(const QString& userId) const {
    const auto it = state_->records.constFind(userId);
    if (it == state_->records.constEnd()) return std::nullopt;
    return *it;
}
async::Stream<PresenceRecord> PresenceTracker::changes() const {
    return state_->changes.stream();
}
QCoro::Task<PresenceRecord> PresenceTracker::fetch(QString userId) {
    return fetchOne(state_, std::move(userId));
}
QCoro::Task<void> PresenceTracker::setOwn(QString presence, std::optional<QString> statusMsg) {
    return setOwnPresence(state_, std::move(presence), std::move(statusMsg));
}
void PresenceTracker::take(const SyncUpdate& update) {
    takeUpdate(*state_, update);
}

void setSyncPresence(Client& client, const QString& presence) {
    auto& loop = client.impl().syncLoop;
    // With no sync loop the presence is dropped, not kept for a later loop.
    if (!loop) return;
    // The settings are copied, changed and set back whole, so the other settings keep their
    // values.
    auto settings = loop->settings();
    settings.setPresence = presence;
    loop->setSettings(settings);
}

}  // namespace matrix
