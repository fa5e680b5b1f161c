// The two waits a user feels most in a chat, through the real composition root over a stored
// session of 20 rooms (30 messages each), offscreen and with no server to reach:
// - a click on a chat row of the list to the chat's first screen of messages painted;
// - Enter in the input to the local echo painted (budget: the next frame, under 16 ms).
// Each ends when the paint that shows it has run.
#include "app/composition_root.h"
#include "app/root_view.h"
#include "bench/stored_session.h"
#include "data/model/deployment.h"
#include "features/chat_list/chat_list_canvas.h"
#include "features/message_list/message_list_view.h"
#include "platform/matrix/store.h"
#include "platform/matrix/sync_update.h"
#include "platform/prefs/memory_preference_store.h"
#include "theme/fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRooms = 20;

template <typename T>
void wait(QCoro::Task<T>&& task) {
    bool done = false;
    auto watcher = [](QCoro::Task<T> t, bool* flag) -> QCoro::Task<void> {
        co_await std::move(t);
        *flag = true;
    }(std::move(task), &done);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// Notes each paint of a message list: which view and how many rows it had laid out.
struct PaintWatch : QObject {
    QPointer<MessageListView> view;
    qsizetype rows = 0;
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            if (auto* list = dynamic_cast<MessageListView*>(watched)) {
                view = list;
                rows = list->state().rows().size();
                ++paints;
            }
        return false;
    }
};

// Spins the loop until `done`; the paint that made it true has run by then.
template <typename Done>
bool spinUntil(Done done, int limitMs = 10000) {
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

struct App {
    QTemporaryDir dir;
    AppPlaces places = AppPlaces::in(dir.filePath(u"base"_s));
    std::shared_ptr<prefs::PreferenceStore> prefs = std::make_shared<prefs::MemoryPreferenceStore>();
    std::unique_ptr<AppRoot> root;
    QWidget* view = nullptr;
    ChatListCanvas* list = nullptr;
    PaintWatch watch;

    App() {
        QDir().mkpath(places.outbox);
        std::shared_ptr<matrix::Store> store;
        wait([](QString p, std::shared_ptr<matrix::Store>* out) -> QCoro::Task<void> {
            *out = co_await matrix::Store::open(p);
        }(places.database, &store));
        wait(store->applySync(matrix::parseSyncUpdate(bench::storedRooms(kRooms, 30))));
        wait(store->saveSession(
            matrix::Session{bench::ownUser, u"DEVICE"_s, u"token"_s, QUrl(u"http://127.0.0.1:1"_s), {}}));
        store.reset();
        StartOptions options;
        options.preferences = [p = prefs]() -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> { co_return p; };
        options.places = places;
        wait([](StartOptions o, std::unique_ptr<AppRoot>* out) -> QCoro::Task<void> {
            *out = co_await app_main::start(std::move(o));
        }(std::move(options), &root));
        view = root->view();
        view->resize(1000, 700);
        view->show();
        qApp->installEventFilter(&watch);
        spinUntil([&] {
            list = view->findChild<ChatListCanvas*>();
            return list && list->rows().size() >= kRooms;
        });
    }
    ~App() {
        qApp->removeEventFilter(&watch);
        wait(root->dispose());
    }

    // A real click in the middle of the list's row.
    void clickRow(int row) {
        const QPoint at = list->rowRect(row).center().toPoint();
        QTest::mouseClick(list, Qt::LeftButton, {}, at);
    }
};

// Made in main, after the application and before the benchmarks, and ended before the application.
App* theApp = nullptr;

App& app() {
    return *theApp;
}

void BM_ClickOnChatToFirstScreen(benchmark::State& state) {
    App& a = app();
    if (!a.list) return state.SkipWithError("the chat list did not show");
    int row = 0;
    for (auto _ : state) {
        QPointer<MessageListView> before = a.watch.view;
        QElapsedTimer timer;
        timer.start();
        a.clickRow(row);
        const bool shown = spinUntil([&] { return a.watch.view && a.watch.view != before && a.watch.rows > 0; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!shown) return state.SkipWithError("the chat's messages were not painted");
        row = (row + 1) % kRooms;
        state.PauseTiming();
        spinUntil([] { return false; }, 100);  // the opening settles before the next click
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClickOnChatToFirstScreen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_EnterToLocalEchoPainted(benchmark::State& state) {
    App& a = app();
    if (!a.list) return state.SkipWithError("the chat list did not show");
    a.clickRow(0);
    if (!spinUntil([&] { return a.watch.view && a.watch.rows > 0; }))
        return state.SkipWithError("the chat did not open");
    spinUntil([] { return false; }, 300);
    QWidget* field = QApplication::focusWidget();
    if (!field) return state.SkipWithError("the input has no focus");
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTest::keyClicks(field, u"A message from the benchmark %1"_s.arg(++n));
        spinUntil([] { return false; }, 30);
        const qsizetype rowsBefore = a.watch.rows;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(field, Qt::Key_Return);
        const bool echoed = spinUntil([&] { return a.watch.rows > rowsBefore; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!echoed) return state.SkipWithError("the local echo was not painted");
        state.PauseTiming();
        spinUntil([] { return false; }, 100);  // the row's entrance ends before the next message
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EnterToLocalEchoPainted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    fonts::loadAppFonts(QStringLiteral(RAVLEN_BUILD_DIR "/data/fonts"));
    Deployment values = deployment::current();
    values.homeserver = u"http://127.0.0.1:1"_s;  // nobody answers: sending stays a local echo
    deployment::install(values);
    benchmark::Initialize(&argc, argv);
    auto instance = std::make_unique<App>();
    theApp = instance.get();
    benchmark::RunSpecifiedBenchmarks();
    instance.reset();
    benchmark::Shutdown();
    return 0;
}
