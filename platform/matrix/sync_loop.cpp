#include "platform/matrix/sync_loop.h"

#include "platform/async/sleep.h"
#include "platform/json/json.h"
#include "platform/matrix/api/sync.h"
#include "platform/matrix/client.h"
#include "platform/matrix/client_impl.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/worker.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace matrix {

bj::object syncFilter(const SyncSettings& settings) {
    bj::object lazy{{"lazy_load_members", true}, {"include_redundant_members", false}};
    bj::object timeline{{"limit", settings.timelineLimit}, {"lazy_load_members", true}};
    bj::object room{{"state", lazy}, {"timeline", timeline}};
    return bj::object{{"room", room}};
}

std::chrono::milliseconds backoffAfter(int failures, const SyncSettings& settings,
                                       std::optional<std::chrono::milliseconds> retryAfter) {
    auto wait = std::max(settings.minInterval, std::chrono::milliseconds(100));
    for (int i = 1; i < failures && wait < settings.maxBackoff; ++i) wait *= 2;
    wait = std::min(wait, settings.maxBackoff);
    if (retryAfter && *retryAfter > wait) wait = std::min(*retryAfter, std::chrono::milliseconds(3'600'000));
    return wait;
}

SyncLoop::SyncLoop(std::weak_ptr<Client> client) : client_(std::move(client)) {}
SyncLoop::~SyncLoop() { cancel_.cancel(); }

void SyncLoop::setStatus(SyncStatus status) {
    if (status_.value() != status) status_.add(std::move(status));
}

void SyncLoop::start() {
    if (running_) return;
    running_ = true;
    ++generation_;
    cancel_ = http::CancelToken();
    auto status = currentStatus();
    status.state = SyncStatus::State::connecting;
    setStatus(status);
    // The loop's frame holds the client's own reference to this loop, so it outlives a stop.
    if (auto client = client_.lock()) run(client->impl().syncLoop, generation_);
}

void SyncLoop::stop() {
    if (!running_) return;
    running_ = false;
    ++generation_;
    cancel_.cancel();
    auto status = currentStatus();
    status.state = SyncStatus::State::stopped;
    status.retryIn.reset();
    setStatus(status);
}

namespace {

QString filterKey(const QString& userId) { return u"filter:"_s + userId; }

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

QString failureText(const std::exception& e) { return QString::fromUtf8(e.what()); }

SyncUpdatePtr parse(QByteArray body) { return parseSyncUpdate(body); }

struct Outcome {
    bool ok = false;
    bool endSession = false;
    bool soft = false;
    QString error;
    std::optional<std::chrono::milliseconds> retryAfter;
};

QCoro::Task<Outcome> syncOnce(std::shared_ptr<Client> client, SyncSettings settings, http::CancelToken cancel,
                              bool firstOfRun) {
    Outcome outcome;
    auto& d = client->impl();
    try {
        const QString user = client->userId();
        const bj::object filter = syncFilter(settings);
        QString filterId = storedFilter(*d.store, user, filter);
        if (filterId.isEmpty()) {
            filterId = co_await api::createFilter(d.transport, user, filter);
            auto keep = [user, filterId, filter](StoreWriter& w) { w.setValue(filterKey(user), filterRecord(filterId, filter)); };
            co_await d.store->write(keep);
        }
        api::SyncRequest request;
        request.filter = filterId;
        request.since = d.store->syncToken();
        // The first poll of a run answers at once, so the status soon says whether the server is there.
        request.timeout = firstOfRun || request.since.isEmpty() ? std::chrono::milliseconds(0) : settings.pollTimeout;
        request.cancel = cancel;
        request.setPresence = settings.setPresence;
        request.maxBodyBytes = settings.maxBodyBytes;
        auto body = co_await api::sync(d.transport, request);
        auto parsing = detail::offThread([body] { return parse(body); });
        auto parsed = co_await parsing;
        auto update = parsed.take();
        co_await Client::Impl::apply(client, update);
        outcome.ok = true;
    } catch (const MatrixError& e) {
        outcome.error = failureText(e);
        outcome.retryAfter = e.retryAfter();
        if (e.isUnknownToken() || e.status() == 401) {
            outcome.endSession = true;
            outcome.soft = e.softLogout();
        }
    } catch (const std::exception& e) {
        outcome.error = failureText(e);
    }
    co_return outcome;
}

}  // namespace

QCoro::Task<void> SyncLoop::run(std::shared_ptr<SyncLoop> self, int generation) {
    bool first = true;
    while (self->running_ && self->generation_ == generation) {
        auto client = self->client_.lock();
        if (!client || !client->isSignedIn()) {
            self->stop();
            co_return;
        }
        QElapsedTimer started;
        started.start();
        const auto settings = self->settings_;
        auto outcome = co_await syncOnce(client, settings, self->cancel_, first);
        first = false;
        if (!self->running_ || self->generation_ != generation) co_return;
        auto status = self->currentStatus();
        if (outcome.ok) {
            status.state = SyncStatus::State::running;
            status.firstSyncDone = true;
            status.failures = 0;
            status.lastError.clear();
            status.retryIn.reset();
            self->setStatus(status);
            const auto left = settings.minInterval - std::chrono::milliseconds(started.elapsed());
            client.reset();
            if (left.count() > 0) co_await async::sleep(left);
            continue;
        }
        if (outcome.endSession) {
            self->stop();
            auto& d = client->impl();
            if (outcome.soft) {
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
        co_await async::sleep(wait);
        if (self->running_ && self->generation_ == generation) {
            auto again = self->currentStatus();
            again.state = SyncStatus::State::connecting;
            again.retryIn.reset();
            self->setStatus(again);
        }
    }
}

}  // namespace matrix
