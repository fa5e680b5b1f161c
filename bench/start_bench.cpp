// From the start of the composition root to the root view's first frame, over a stored
// session of 1,000 joined rooms (10 events each), offscreen and with no server to reach.
#include "app/composition_root.h"
#include "app/root_view.h"
#include "bench/stored_session.h"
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

using bench::ownUser;
using bench::storedRooms;

template <typename T>
void wait(QCoro::Task<T>&& task) {
    bool done = false;
    auto watcher = [](QCoro::Task<T> t, bool* flag) -> QCoro::Task<void> {
        co_await std::move(t);
        *flag = true;
    }(std::move(task), &done);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void BM_StartToFirstFrame(benchmark::State& state) {
    static QTemporaryDir dir;
    static const AppPlaces places = AppPlaces::in(dir.filePath(u"base"_s));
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
    std::shared_ptr<prefs::PreferenceStore> prefs = std::make_shared<prefs::MemoryPreferenceStore>();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        StartOptions options;
        options.preferences = [prefs]() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> { co_return prefs; };
        options.places = places;
        std::unique_ptr<AppRoot> root;
        wait([](StartOptions o, std::unique_ptr<AppRoot>* out) -> QCoro::Task<void> {
            *out = co_await app_main::start(std::move(o));
        }(std::move(options), &root));
        auto* view = static_cast<RavlenChatApp*>(root->view());
        bool painted = false;
        view->onFirstFrame = [&] { painted = true; };
        view->resize(1000, 700);
        view->show();
        while (!painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        wait(root->dispose());
        root.reset();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fonts::loadAppFonts(QStringLiteral(RAVLEN_BUILD_DIR "/data/fonts"));
    Deployment values = deployment::current();
    values.homeserver = u"http://127.0.0.1:1"_s;  // nobody answers: the start must not wait for the network
    deployment::install(values);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
