/*
 * Runs the client's /sync polling: each pass finds or makes a server-side filter, polls /sync from
 * the stored sync token, parses the body off the calling thread and hands the update to the client
 * to apply. Failed passes back off exponentially, honouring a longer server retry hint, while an
 * unknown token ends the session, either keeping the stored data (soft) or clearing it. start(),
 * stop() and run() share a generation counter and a cancel token: a stop or restart cancels the
 * request or pause under way, and the old run frame sees the changed generation after its await
 * and returns. Status is published only when it changes.
 */
#include "platform/matrix/sync_loop.h"

#include "platform/async/detach.h"
#include "platform/async/promise.h"
#include "platform/json/json.h"
#include "platform/matrix/api/sync.h"
#include "platform/matrix/client.h"
#include "platform/matrix/client_impl.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/worker.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace matrix {

bj::object syncFilter(const SyncSettings& settings) {
    bj::object lazy{{"lazy_load_members", true}, {"include_redundant_members", false}};
    bj::object timeline{{"limit", settings.timelineLimit}, {"lazy_load_members", true}};
    bj::object room{{"state", lazy}, {"timeline", timeline}};
    return bj::object{{"room", room}};
}

// Doubles a base of minInterval (at least 100 ms) once per failure after the first, stopping at
// maxBackoff; a longer server retryAfter wins, up to one hour. Example: minInterval 500 ms,
// maxBackoff 30 s, failures 4 gives 500→1000→2000→4000 ms; with retryAfter 10 s the result is 10
// s.
std::chrono::milliseconds backoffAfter(int failures, const SyncSettings& settings,
                                       std::optional<std::chrono::milliseconds> retryAfter) {
    auto wait = std::max(settings.minInterval, std::chrono::milliseconds(100));
    for (int i = 1; i < failures && wait < settings.maxBackoff; ++i) wait *= 2;
    wait = std::min(wait, settings.maxBackoff);
    if (retryAfter && *retryAfter > wait) wait = std::min(*retryAfter, std::chrono::milliseconds(3'600'000));
    return wait;
}

SyncLoop::SyncLoop(std::weak_ptr<Client> client) : client_(std::move(client)) {}
SyncLoop::~SyncLoop() {
    cancel_.cancel();
}

// Equal statuses are not added again, so listeners see only real changes.
void SyncLoop::setStatus(SyncStatus status) {
    if (status_.value() != status) status_.add(std::move(status));
}

void SyncLoop::start() {
    if (running_) return;
    running_ = true;
    // A new generation makes any earlier run frame still suspended return instead of running
    // beside this one; the fresh cancel token replaces the one a stop cancelled.
    ++generation_;
    cancel_ = http::CancelToken();
    auto status = currentStatus();
    status.state = SyncStatus::State::connecting;
    setStatus(status);
    // The loop's frame holds the client's own reference to this loop, so it outlives a stop.
    if (auto client = client_.lock()) async::detach(run(client->impl().syncLoop, generation_));
}

void SyncLoop::stop() {
    if (!running_) return;
    running_ = false;
    ++generation_;
    // Cancelling aborts the /sync request or pause in flight, so the run frame wakes, sees the
    // changed generation and returns.
    cancel_.cancel();
    auto status = currentStatus();
    status.state = SyncStatus::State::stopped;
    status.retryIn.reset();
    setStatus(status);
}

namespace {

QString filterKey(const QString& userId) {
    return u"filter:"_s + userId;
}

// Answers an empty id when nothing is kept, the record is not an object, or the kept filter
// differs from the wanted one; the caller then makes a new filter.
QString storedFilter(const Store& store, const QString& userId, const bj::object& filter) {
    auto v = store.value(filterKey(userId));
    if (!v || !v->is_object()) return {};
    const auto& o = v->get_object();
    // A changed filter (another limit) is made again.
    const auto* kept = json::readObject(o, "filter");
    if (!kept || *kept != filter) return {};
    return json::readString(o, "id").valueOr({});
}

bj::value filterRecord(const QString& id, const bj::object& filter) {
    return bj::object{{"id", json::toValue(id)}, {"filter", filter}};
}

QString failureText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

SyncUpdatePtr parse(QByteArray body) {
    return parseSyncUpdate(body);
}

struct Outcome {
    bool ok = false;
    bool endSession = false;
    bool soft = false;
    bool remadeFilter = false;
    QString error;
    std::optional<std::chrono::milliseconds> retryAfter;
};

// The new id is kept through writeFor with the session generation captured at the start of the
// pass.
QCoro::Task<QString> makeFilter(std::shared_ptr<Client> client, QString user, bj::object filter, quint64 generation) {
    auto& d = client->impl();
    const QString id = co_await api::createFilter(d.transport, user, filter);
    auto keep = [user, id, filter](StoreWriter& w) { w.setValue(filterKey(user), filterRecord(id, filter)); };
    co_await d.writeFor(generation, keep);
    co_return id;
}

// A stored filter the server no longer knows (its data was reset, the filter dropped) makes
// every /sync fail as a bad parameter or an unknown resource.
bool isFilterError(const MatrixError& e) {
    return e.status() == 400 || e.status() == 404;
}

// Never throws: every failure is caught and reported in the Outcome, which run() turns into a
// status and a backoff.
QCoro::Task<Outcome> syncOnce(std::shared_ptr<Client> client, SyncSettings settings, http::CancelToken cancel,
                              bool firstOfRun, bool mayRemakeFilter) {
    Outcome outcome;
    auto& d = client->impl();
    const quint64 generation = d.sessionGeneration;
    try {
        const QString user = client->userId();
        const bj::object filter = syncFilter(settings);
        QString filterId = storedFilter(*d.store, user, filter);
        const bool storedId = !filterId.isEmpty();
        if (!storedId) filterId = co_await makeFilter(client, user, filter, generation);
        api::SyncRequest request;
        request.filter = filterId;
        request.since = d.store->syncToken();
        // The first poll of a run answers at once, so the status soon says whether the server is there.
        request.timeout = firstOfRun || request.since.isEmpty() ? std::chrono::milliseconds(0) : settings.pollTimeout;
        request.cancel = cancel;
        request.setPresence = settings.setPresence;
        request.maxBodyBytes = settings.maxBodyBytes;
        QByteArray body;
        std::optional<MatrixError> refused;
        // Captured just before the request is sent, and captured again if it is resent, so apply
        // gets the count belonging to the answer it applies.
        quint64 askedAt = d.localWrites;
        try {
            body = co_await api::sync(d.transport, request);
        } catch (const MatrixError& e) {
            // Only a kept filter id may be the cause of a 400 or 404; a freshly made filter, or a
            // second remake in a row, makes the refusal an ordinary failure.
            if (!storedId || !mayRemakeFilter || !isFilterError(e)) throw;
            refused = e;
        }
        if (refused) {
            // Made again once; should the new one fail too, the loop backs off as for any failure.
            outcome.remadeFilter = true;
            request.filter = co_await makeFilter(client, user, filter, generation);
            askedAt = d.localWrites;
            body = co_await api::sync(d.transport, request);
        }
        // Parsing a large sync body runs off this thread; the coroutine resumes here with the
        // result.
        auto parsing = detail::offThread([body] { return parse(body); });
        auto parsed = co_await parsing;
        auto update = parsed.take();
        co_await Client::Impl::apply(client, update, generation, askedAt);
        outcome.ok = true;
    } catch (const MatrixError& e) {
        outcome.error = failureText(e);
        outcome.retryAfter = e.retryAfter();
        // Only a token the server no longer knows ends the session; other refusals (a locked
        // account, say) are failures to retry.
        if (e.isUnknownToken()) {
            outcome.endSession = true;
            outcome.soft = e.softLogout();
        }
    } catch (const std::exception& e) {
        outcome.error = failureText(e);
    }
    co_return outcome;
}

// A pause that a stop ends early, so a stopped loop leaves no frame waiting on a timer.
QCoro::Task<void> pause(std::chrono::milliseconds delay, http::CancelToken cancel) {
    async::Promise<void> over;
    // Resumed from the event loop, not from inside stop().
    const int watch = cancel.watch([over] { QTimer::singleShot(0, [over]() mutable { over.resolve(); }); });
    QTimer::singleShot(std::max(delay, std::chrono::milliseconds(0)), Qt::PreciseTimer,
                       [over]() mutable { over.resolve(); });
    co_await over;
    cancel.unwatch(watch);
}

}  // namespace

// Each pass holds the client only for its own duration, so a paused loop does not keep the client
// alive.
QCoro::Task<void> SyncLoop::run(std::shared_ptr<SyncLoop> self, int generation) {
    bool first = true;
    bool filterRemade = false;  // since the last sync that went through
    while (self->running_ && self->generation_ == generation) {
        auto client = self->client_.lock();
        if (!client || !client->isSignedIn()) {
            self->stop();
            co_return;
        }
        QElapsedTimer started;
        started.start();
        const auto settings = self->settings_;
        auto outcome = co_await syncOnce(client, settings, self->cancel_, first, !filterRemade);
        first = false;
        // Stays set across failed passes so the filter is remade at most once until a sync
        // succeeds. Example: pass 1 remakes and fails, so pass 2 may not remake; a success resets
        // it.
        filterRemade = !outcome.ok && (filterRemade || outcome.remadeFilter);
        // A stop or restart during the pass means this frame no longer owns the status and must
        // not touch it.
        if (!self->running_ || self->generation_ != generation) co_return;
        auto status = self->currentStatus();
        if (outcome.ok) {
            status.state = SyncStatus::State::running;
            status.firstSyncDone = true;
            status.failures = 0;
            status.lastError.clear();
            status.retryIn.reset();
            self->setStatus(status);
            // Keeps successful passes at least minInterval apart: with 2000 ms and a pass taking
            // 1500 ms, it pauses 500 ms.
            const auto left = settings.minInterval - std::chrono::milliseconds(started.elapsed());
            client.reset();
            if (left.count() > 0) co_await pause(left, self->cancel_);
            continue;
        }
        if (outcome.endSession) {
            // Stopping first marks the status stopped and ends this run before the session is torn
            // down.
            self->stop();
            auto& d = client->impl();
            if (outcome.soft) {
                // The data stays for the same account's next login; the session's work ends.
                d.endSessionWork();
                d.setSession(std::nullopt, LoginState::softSignedOut);
            } else {
                co_await client->clearSession();
            }
            co_return;
        }
        status.failures += 1;
        status.state = SyncStatus::State::retrying;
        status.lastError = outcome.error;
        status.retryIn = backoffAfter(status.failures, settings, outcome.retryAfter);
        self->setStatus(status);
        const auto wait = *status.retryIn;
        client.reset();
        co_await pause(wait, self->cancel_);
        // Only a loop still current shows itself reconnecting; a stop during the pause has already
        // set the stopped status.
        if (self->running_ && self->generation_ == generation) {
            auto again = self->currentStatus();
            again.state = SyncStatus::State::connecting;
            again.retryIn.reset();
            self->setStatus(again);
        }
    }
}

}  // namespace matrix
