// From the start of the composition root to the root view's first frame, over a stored
// session of 1,000 joined rooms (10 events each), offscreen and with no server to reach.
#include "app/composition_root.h"
#include "app/root_view.h"
#include "data/model/deployment.h"
#include "platform/json/json.h"
#include "platform/matrix/store.h"
#include "platform/matrix/sync_update.h"
#include "platform/prefs/memory_preference_store.h"
#include "theme/fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

namespace bj = boost::json;
using namespace Qt::StringLiterals;

namespace {

const QString ownUser = u"@me:bench.test"_s;

// Drives a task to its end: a wrapping coroutine awaits it and then sets the flag, while the loop
// below pumps Qt events until the flag is set. The task's value is dropped.
template <typename T>
void wait(QCoro::Task<T>&& task) {
    bool done = false;
    auto watcher = [](QCoro::Task<T> t, bool* flag) -> QCoro::Task<void> {
        co_await std::move(t);
        *flag = true;
    }(std::move(task), &done);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// For room r, the state holds a create event, a name and two joins. The timeline holds `events`
// messages: even e from the own user, odd e from the peer, each one second apart.
QByteArray storedRooms(int rooms, int events) {
    bj::object join;
    for (int r = 0; r < rooms; ++r) {
        const QString other = u"@user%1:bench.test"_s.arg(r);
        const auto member = [](const QString& id) {
            return bj::object{{"type", "m.room.member"},           {"state_key", json::toValue(id)},
                              {"sender", json::toValue(id)},       {"event_id", json::toValue(u"$m"_s + id)},
                              {"origin_server_ts", 1700000000000}, {"content", {{"membership", "join"}}}};
        };
        bj::array state{bj::object{{"type", "m.room.create"},
                                   {"state_key", ""},
                                   {"sender", json::toValue(other)},
                                   {"event_id", json::toValue(u"$c%1"_s.arg(r))},
                                   {"origin_server_ts", 1700000000000},
                                   {"content", {{"room_version", "11"}}}},
                        bj::object{{"type", "m.room.name"},
                                   {"state_key", ""},
                                   {"sender", json::toValue(other)},
                                   {"event_id", json::toValue(u"$n%1"_s.arg(r))},
                                   {"origin_server_ts", 1700000000000},
                                   {"content", {{"name", json::toValue(u"Room %1"_s.arg(r))}}}},
                        member(other), member(ownUser)};
        bj::array timeline;
        for (int e = 0; e < events; ++e)
            timeline.push_back(
                bj::object{{"type", "m.room.message"},
                           {"sender", json::toValue(e % 2 ? other : ownUser)},
                           {"event_id", json::toValue(u"$e%1_%2"_s.arg(r).arg(e))},
                           {"origin_server_ts", 1700000000000 + e * 1000},
                           {"content", {{"msgtype", "m.text"}, {"body", "a line of an ordinary chat"}}}});
        // Each room id carries r, so join ends up with `rooms` distinct entries.
        join[json::fromQString(u"!room%1:bench.test"_s.arg(r))] =
            bj::object{{"state", {{"events", std::move(state)}}},
                       {"timeline", {{"events", std::move(timeline)}, {"limited", true}, {"prev_batch", "p1"}}}};
    }
    return json::writeBytes(bj::object{{"next_batch", "s1"}, {"rooms", {{"join", std::move(join)}}}});
}

// The statics make the store be written only on the first call. Every later run reuses that
// database, and the temporary directory lives until the process ends.
void BM_StartToFirstFrame(benchmark::State& state) {
    static QTemporaryDir dir;
    static const AppPlaces places = AppPlaces::in(dir.filePath(u"base"_s));
    // Runs once: opens the store, applies 1,000 rooms of 10 events each, then saves a session
    // whose homeserver address has no listener.
    static const bool stored = [] {
        QDir().mkpath(places.outbox);
        std::shared_ptr<matrix::Store> store;
        wait([](QString p, std::shared_ptr<matrix::Store>* out) -> QCoro::Task<void> {
            *out = co_await matrix::Store::open(p);
        }(places.database, &store));
        wait(store->applySync(matrix::parseSyncUpdate(storedRooms(1000, 10))));
        wait(store->saveSession(matrix::Session{ownUser, u"DEVICE"_s, u"token"_s, QUrl(u"http://127.0.0.1:1"_s), {}}));
        return true;
    }();
    (void)stored;
    // One in-memory preference store serves every iteration; the options hand it over through a
    // coroutine that returns it at once.
    std::shared_ptr<prefs::PreferenceStore> prefs = std::make_shared<prefs::MemoryPreferenceStore>();
    for (auto _ : state) {
        // The clock starts before the options are built, so the recorded time covers start itself
        // up to the first painted frame.
        QElapsedTimer timer;
        timer.start();
        StartOptions options;
        options.preferences = [prefs]() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> { co_return prefs; };
        options.places = places;
        std::unique_ptr<AppRoot> root;
        wait([](StartOptions o, std::unique_ptr<AppRoot>* out) -> QCoro::Task<void> {
            *out = co_await app_main::start(std::move(o));
        }(std::move(options), &root));
        // onFirstFrame is hooked before show(), so the first frame cannot pass unnoticed.
        auto* view = static_cast<RavlenChatApp*>(root->view());
        bool painted = false;
        view->onFirstFrame = [&] { painted = true; };
        view->resize(1000, 700);
        view->show();
        while (!painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Reported in seconds, as manual time requires; for example, 420,000,000 ns gives 0.42,
        // which is shown as 420 ms.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Disposing the root and dropping it happen with timing paused, so teardown never adds to
        // a run's time.
        state.PauseTiming();
        wait(root->dispose());
        root.reset();
        state.ResumeTiming();
    }
}

}  // namespace

// Five fixed iterations, each timed by the benchmark's own timer rather than the library's.
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    // Offscreen is only a default: a caller who sets the platform can run on a real display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fonts::loadAppFonts(QStringLiteral(RAVLEN_BUILD_DIR "/data/fonts"));
    // The changed deployment is installed before any benchmark runs, so every start reads the
    // unreachable homeserver.
    Deployment values = deployment::current();
    values.homeserver = u"http://127.0.0.1:1"_s;  // nobody answers: the start must not wait for the network
    deployment::install(values);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
