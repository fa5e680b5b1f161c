// Applying a large sync: 1,000 joined rooms with 50 events each (about 14 MB).
// Reports the parse, freeing the parsed update, the pure room apply and the store transaction
// separately, the Boost.JSON parse of the same body as the baseline, and the longest stretch
// the UI thread was busy while the whole apply path ran. Then small syncs over many rooms
// (5,000 and 20,000), and a start from a stored account with its file in and out of the page cache.
// Last, the UI thread's part of queuing a send (its stored copy kept before it returns) while the
// store's writer is busy with the large sync.
#include "platform/json/json.h"
#include "platform/async/detach.h"
#include "platform/matrix/client.h"
#include "platform/matrix/send_queue.h"
#include "platform/matrix/store.h"
#include "platform/matrix/sync_update.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <qcoro/qcorotask.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace bj = boost::json;
using namespace Qt::StringLiterals;

namespace {

constexpr int roomCount = 1000;
constexpr int eventsPerRoom = 50;
const QString ownUser = u"@me:bench.test"_s;

bj::object member(const QString& userId, const char* membership) {
    return bj::object{{"type", "m.room.member"},           {"state_key", json::toValue(userId)},
                      {"sender", json::toValue(userId)},   {"event_id", json::toValue(u"$m"_s + userId)},
                      {"origin_server_ts", 1700000000000}, {"content", {{"membership", membership}}}};
}

QByteArray makeSyncBody(int rooms, int events, int firstEvent = 0) {
    bj::object join;
    for (int r = 0; r < rooms; ++r) {
        const QString roomId = u"!room%1:bench.test"_s.arg(r);
        const QString other = u"@user%1:bench.test"_s.arg(r);
        bj::array state;
        state.push_back(bj::object{{"type", "m.room.create"},
                                   {"state_key", ""},
                                   {"sender", json::toValue(other)},
                                   {"event_id", json::toValue(u"$create"_s + QString::number(r))},
                                   {"origin_server_ts", 1700000000000},
                                   {"content", {{"room_version", "11"}}}});
        state.push_back(bj::object{{"type", "m.room.name"},
                                   {"state_key", ""},
                                   {"sender", json::toValue(other)},
                                   {"event_id", json::toValue(u"$name"_s + QString::number(r))},
                                   {"origin_server_ts", 1700000000000},
                                   {"content", {{"name", json::toValue(u"Room number %1"_s.arg(r))}}}});
        state.push_back(member(other, "join"));
        state.push_back(member(ownUser, "join"));
        bj::array timeline;
        for (int e = firstEvent; e < firstEvent + events; ++e) {
            timeline.push_back(
                bj::object{{"type", "m.room.message"},
                           {"sender", json::toValue(e % 2 ? other : ownUser)},
                           {"event_id", json::toValue(u"$e%1_%2"_s.arg(r).arg(e))},
                           {"origin_server_ts", 1700000000000 + e * 1000},
                           {"content",
                            {{"msgtype", "m.text"},
                             {"body", json::toValue(u"Message %1 in room %2, with some words to make it a real "
                                                    "length for a chat line of an ordinary day"_s.arg(e)
                                                        .arg(r))}}},
                           {"unsigned", {{"age", 1000}}}});
        }
        join[json::fromQString(roomId)] =
            bj::object{{"state", {{"events", std::move(state)}}},
                       {"timeline", {{"events", std::move(timeline)}, {"limited", true}, {"prev_batch", "p1"}}},
                       {"unread_notifications", {{"notification_count", 3}, {"highlight_count", 0}}},
                       {"summary", {{"m.joined_member_count", 2}, {"m.invited_member_count", 0}}}};
    }
    return json::writeBytes(bj::object{{"next_batch", "s1"}, {"rooms", {{"join", std::move(join)}}}});
}

const QByteArray& syncBody() {
    static const QByteArray body = makeSyncBody(roomCount, eventsPerRoom);
    return body;
}

// One new message in room 0 only, as most syncs of a running client are.
matrix::SyncUpdatePtr oneMessageSync() {
    const QString roomId = u"!room0:bench.test"_s;
    bj::object event{{"type", "m.room.message"},
                     {"sender", json::toValue(ownUser)},
                     {"event_id", "$new"},
                     {"origin_server_ts", 1800000000000},
                     {"content", {{"msgtype", "m.text"}, {"body", "hello"}}}};
    bj::object room{{"timeline", {{"events", bj::array{std::move(event)}}}}};
    return matrix::parseSyncUpdate(
        bj::object{{"next_batch", "s2"}, {"rooms", {{"join", {{json::fromQString(roomId), std::move(room)}}}}}});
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
    for (auto _ : state) {
        auto update = matrix::parseSyncUpdate(body);
        benchmark::DoNotOptimize(update);
        state.PauseTiming();
        update.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}

// Dropping the last reference of a parsed update on the thread that read it.
void BM_FreeSyncUpdate(benchmark::State& state) {
    const auto& body = syncBody();
    for (auto _ : state) {
        state.PauseTiming();
        auto update = matrix::parseSyncUpdate(body);
        state.ResumeTiming();
        update.reset();
    }
}

void BM_ApplyToRooms(benchmark::State& state) {
    const auto update = matrix::parseSyncUpdate(syncBody());
    for (auto _ : state) benchmark::DoNotOptimize(matrix::applyToRooms({}, *update, ownUser));
}

// A sync with one event in each of N rooms over N known rooms (arg 0), and a sync with one
// message in one room over N known rooms (arg 1).
void BM_ApplySmallSyncToManyRooms(benchmark::State& state) {
    const int rooms = int(state.range(0));
    const auto known = matrix::applyToRooms({}, *matrix::parseSyncUpdate(makeSyncBody(rooms, 1)), ownUser).rooms;
    const auto update = state.range(1) ? oneMessageSync() : matrix::parseSyncUpdate(makeSyncBody(rooms, 1, 1));
    for (auto _ : state) benchmark::DoNotOptimize(matrix::applyToRooms(known, *update, ownUser));
}

// CPU time of the store's writer thread so far: on a shared machine it varies less than the clock.
double writerCpuMs(matrix::Store& store) {
    double ms = 0;
    wait(store.write([&ms](matrix::StoreWriter&) {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        ms = double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }));
    return ms;
}

void BM_StoreApplySync(benchmark::State& state) {
    const auto update = matrix::parseSyncUpdate(syncBody());
    double writerCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        std::shared_ptr<matrix::Store> store;
        wait([](QString path, std::shared_ptr<matrix::Store>* out) -> QCoro::Task<void> {
            *out = co_await matrix::Store::open(path);
        }(dir.filePath(u"matrix.sqlite"_s), &store));
        const double cpuBefore = writerCpuMs(*store);
        state.ResumeTiming();
        wait(store->applySync(update));
        // Closing the file and removing the folder are not part of applying.
        state.PauseTiming();
        writerCpu += writerCpuMs(*store) - cpuBefore;
        store.reset();
        dir.remove();
        state.ResumeTiming();
    }
    state.counters["writer_cpu_ms"] = writerCpu / double(state.iterations());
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

// The start of the client over a stored account of 1,000 rooms x 50 events, to its rooms in
// memory. Cold (arg 1): the store's pages are dropped from the page cache first.
void dropFromPageCache(const QString& path) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void BM_ClientStart(benchmark::State& state) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(u"matrix.sqlite"_s);
    static const bool stored = [&] {
        std::shared_ptr<matrix::Store> store;
        wait([](QString p, std::shared_ptr<matrix::Store>* out) -> QCoro::Task<void> {
            *out = co_await matrix::Store::open(p);
        }(path, &store));
        wait(store->applySync(matrix::parseSyncUpdate(syncBody())));
        return true;
    }();
    (void)stored;
    matrix::ClientSettings settings;
    settings.storePath = path;
    settings.outboxFolder = dir.filePath(u"outbox"_s);
    settings.homeserver = QUrl(u"http://127.0.0.1:1"_s);
    qsizetype rooms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0)) {
            for (const auto& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) dropFromPageCache(path + suffix);
        }
        state.ResumeTiming();
        std::shared_ptr<matrix::Client> client;
        wait([](matrix::ClientSettings s, std::shared_ptr<matrix::Client>* out) -> QCoro::Task<void> {
            *out = co_await matrix::Client::open(s);
        }(settings, &client));
        rooms = client->rooms().size();
        state.PauseTiming();
        wait(client->dispose());
        client.reset();
        state.ResumeTiming();
    }
    state.counters["rooms"] = double(rooms);
}

// One send, from the call to its return (the local echo can be painted from then on), per message.
void BM_SendWhileTheWriterIsBusy(benchmark::State& state) {
    QTemporaryDir dir;
    matrix::ClientSettings settings;
    settings.storePath = dir.filePath(u"matrix.sqlite"_s);
    settings.outboxFolder = dir.filePath(u"outbox"_s);
    settings.homeserver = QUrl(u"http://127.0.0.1:1"_s);  // closed: the sends fail at once when their turn comes
    {
        std::shared_ptr<matrix::Store> store;
        wait([](QString p, std::shared_ptr<matrix::Store>* out) -> QCoro::Task<void> {
            *out = co_await matrix::Store::open(p);
        }(settings.storePath, &store));
        wait(store->saveSession(matrix::Session{ownUser, u"DEV"_s, u"token"_s, settings.homeserver, {}}));
    }
    std::shared_ptr<matrix::Client> client;
    wait([](matrix::ClientSettings s, std::shared_ptr<matrix::Client>* out) -> QCoro::Task<void> {
        *out = co_await matrix::Client::open(s);
    }(settings, &client));
    auto queue = client->sendQueue(u"!room0:bench.test"_s);
    auto busy = client->store()->applySync(matrix::parseSyncUpdate(syncBody()));
    auto quietly = [](QCoro::Task<std::optional<QString>> send) -> QCoro::Task<void> {
        try {
            co_await std::move(send);
        } catch (...) {}
    };
    int n = 0;
    for (auto _ : state) {
        auto send = queue->send(u"m.room.message"_s, bj::object{{"msgtype", "m.text"}, {"body", std::to_string(n++)}});
        state.PauseTiming();
        async::detach(quietly(std::move(send)));
        state.ResumeTiming();
    }
    wait(std::move(busy));
    wait(client->dispose());
}

}  // namespace

BENCHMARK(BM_BoostJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSyncUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeSyncUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyToRooms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplySmallSyncToManyRooms)->Unit(benchmark::kMillisecond)->ArgsProduct({{5000, 20000}, {0, 1}});
BENCHMARK(BM_StoreApplySync)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClientApplyLongestUiTask)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClientStart)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)->Iterations(5);
BENCHMARK(BM_SendWhileTheWriterIsBusy)->Unit(benchmark::kMicrosecond)->Iterations(200);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
