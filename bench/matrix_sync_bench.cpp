// Applying a large sync: 1,000 joined rooms with 50 events each (about 10 MB).
// Reports the parse, the pure room apply and the store transaction separately, the
// Boost.JSON parse of the same body as the baseline, and the longest stretch the UI
// thread was busy while the whole apply path ran.
#include "platform/json/json.h"
#include "platform/matrix/client.h"
#include "platform/matrix/store.h"
#include "platform/matrix/sync_update.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <thread>

namespace bj = boost::json;
using namespace Qt::StringLiterals;

namespace {

constexpr int roomCount = 1000;
constexpr int eventsPerRoom = 50;
const QString ownUser = u"@me:bench.test"_s;

bj::object member(const QString& userId, const char* membership) {
    return bj::object{{"type", "m.room.member"}, {"state_key", json::toValue(userId)},
                      {"sender", json::toValue(userId)}, {"event_id", json::toValue(u"$m"_s + userId)},
                      {"origin_server_ts", 1700000000000}, {"content", {{"membership", membership}}}};
}

const QByteArray& syncBody() {
    static const QByteArray body = [] {
        bj::object join;
        for (int r = 0; r < roomCount; ++r) {
            const QString roomId = u"!room%1:bench.test"_s.arg(r);
            const QString other = u"@user%1:bench.test"_s.arg(r);
            bj::array state;
            state.push_back(bj::object{{"type", "m.room.create"}, {"state_key", ""}, {"sender", json::toValue(other)},
                                       {"event_id", json::toValue(u"$create"_s + QString::number(r))},
                                       {"origin_server_ts", 1700000000000}, {"content", {{"room_version", "11"}}}});
            state.push_back(bj::object{{"type", "m.room.name"}, {"state_key", ""}, {"sender", json::toValue(other)},
                                       {"event_id", json::toValue(u"$name"_s + QString::number(r))},
                                       {"origin_server_ts", 1700000000000},
                                       {"content", {{"name", json::toValue(u"Room number %1"_s.arg(r))}}}});
            state.push_back(member(other, "join"));
            state.push_back(member(ownUser, "join"));
            bj::array timeline;
            for (int e = 0; e < eventsPerRoom; ++e) {
                timeline.push_back(bj::object{
                    {"type", "m.room.message"}, {"sender", json::toValue(e % 2 ? other : ownUser)},
                    {"event_id", json::toValue(u"$e%1_%2"_s.arg(r).arg(e))},
                    {"origin_server_ts", 1700000000000 + e * 1000},
                    {"content", {{"msgtype", "m.text"},
                                 {"body", json::toValue(u"Message %1 in room %2, with some words to make it a real "
                                                        "length for a chat line of an ordinary day"_s.arg(e).arg(r))}}},
                    {"unsigned", {{"age", 1000}}}});
            }
            join[json::fromQString(roomId)] = bj::object{
                {"state", {{"events", std::move(state)}}},
                {"timeline", {{"events", std::move(timeline)}, {"limited", true}, {"prev_batch", "p1"}}},
                {"unread_notifications", {{"notification_count", 3}, {"highlight_count", 0}}},
                {"summary", {{"m.joined_member_count", 2}, {"m.invited_member_count", 0}}}};
        }
        return json::writeBytes(bj::object{{"next_batch", "s1"}, {"rooms", {{"join", std::move(join)}}}});
    }();
    return body;
}

// Runs the event loop until the task is done.
template <typename T>
void wait(QCoro::Task<T>&& task) {
    bool done = false;
    auto watcher = [](QCoro::Task<T> t, bool* flag) -> QCoro::Task<void> {
        co_await std::move(t);
        *flag = true;
    }(std::move(task), &done);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void BM_BoostJsonParse(benchmark::State& state) {
    const auto& body = syncBody();
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}

void BM_ParseSyncUpdate(benchmark::State& state) {
    const auto& body = syncBody();
    for (auto _ : state) benchmark::DoNotOptimize(matrix::parseSyncUpdate(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}

void BM_ApplyToRooms(benchmark::State& state) {
    const auto update = matrix::parseSyncUpdate(syncBody());
    for (auto _ : state) benchmark::DoNotOptimize(matrix::applyToRooms({}, *update, ownUser));
}

void BM_StoreApplySync(benchmark::State& state) {
    const auto update = matrix::parseSyncUpdate(syncBody());
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        std::shared_ptr<matrix::Store> store;
        wait([](QString path, std::shared_ptr<matrix::Store>* out) -> QCoro::Task<void> {
            *out = co_await matrix::Store::open(path);
        }(dir.filePath(u"matrix.sqlite"_s), &store));
        state.ResumeTiming();
        wait(store->applySync(update));
        // Closing the file and removing the folder are not part of applying.
        state.PauseTiming();
        store.reset();
        dir.remove();
        state.ResumeTiming();
    }
}

// The whole apply path of the client; a 1 ms timer on the UI thread measures the longest
// stretch during which the loop could not run it.
void BM_ClientApplyLongestUiTask(benchmark::State& state) {
    const auto body = json::parseObject(syncBody());
    qint64 longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        matrix::ClientSettings settings;
        settings.storePath = dir.filePath(u"matrix.sqlite"_s);
        settings.outboxFolder = dir.filePath(u"outbox"_s);
        settings.homeserver = QUrl(u"http://127.0.0.1:1"_s);
        std::shared_ptr<matrix::Client> client;
        wait([](matrix::ClientSettings s, std::shared_ptr<matrix::Client>* out) -> QCoro::Task<void> {
            *out = co_await matrix::Client::open(s);
        }(settings, &client));
        // The copy handed to the client is the caller's work, not the apply path's. It is made off
        // the UI thread as a sync body is: freed chunks of a body allocated on the UI thread go
        // back to that thread's allocator arena, whose next large allocation then merges them all.
        bj::object copy;
        std::thread([&] { copy = *body; }).join();
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.elapsed());
            sinceTick.restart();
        });
        ticker.start();
        state.ResumeTiming();
        wait(client->applyLocalSync(std::move(copy)));
        state.PauseTiming();
        ticker.stop();
        wait(client->dispose());
        state.ResumeTiming();
    }
    state.counters["longest_ui_ms"] = double(longest);
}

}  // namespace

BENCHMARK(BM_BoostJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSyncUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyToRooms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreApplySync)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClientApplyLongestUiTask)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
