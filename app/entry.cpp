/*
 * Serves as the program's C entry points for the host runner. ravlen_app_start checks the start
 * record and sets up the error journal, fonts, URL handler, window method channel and popup
 * windows, then launches run; ravlen_app_stop tears these down. All run state lives in the single
 * Running object behind the file-level pointer. Every coroutine checks after each wait that the
 * pointer still holds the same object, so a stop or a new start makes it quit. run arms the run
 * watch, starts the app through startUp, puts its view into the host widget, and shows the window
 * on the next event-loop turn.
 */
#include "app/app_links.h"
#include "app/composition_root.h"
#include "app/error_log.h"
#include "app/run_watch.h"
#include "app/startup.h"
#include "app/url_handler.h"
#include "data/model/deployment.h"
#include "data/providers/settings_controller.h"
#include "data/stores/settings_store.h"
#include "features/desktop/desktop_scale.h"
#include "features/desktop/popup_windows.h"
#include "platform/engine/app_entry.h"
#include "platform/engine/method_channel.h"
#include "theme/app_places.h"
#include "theme/fonts.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Everything one run owns. started holds the root, whose reset releases the views, container and
// client; host is a QPointer, so it reads null once the runner's window is gone.
struct Running {
    std::shared_ptr<ErrorLog> errorLog;
    std::unique_ptr<engine::MethodChannel> window;
    std::shared_ptr<RunWatch> runWatch;
    std::shared_ptr<RunnerPopupWindows> popups;
    startup::Started started;
    QPointer<QWidget> host;
};

// A new ravlen_app_start replaces this object. Coroutines of the earlier run then see a different
// pointer and stop at their next check.
std::unique_ptr<Running> running;

QStringList argumentsOf(const RavlenAppStart* start) {
    QStringList arguments;
    // Reads exactly argc entries and decodes each one as UTF-8.
    for (int i = 0; i < start->argc; ++i) arguments.append(QString::fromUtf8(start->argv[i]));
    return arguments;
}

// Read at every attempt to start, so that a file put right counts on "Retry". Its failure
// fails the start: the failure screen says it, and the journal keeps it.
void loadDeployment() {
    QString error;
    auto values = deployment::load(deployment::defaultPath(), &error);
    if (!values) {
        // The error goes to stderr here and, through the throw, to whoever catches the failed
        // start.
        std::fprintf(stderr, "RavlenChat: %s\n", qPrintable(error));
        throw std::runtime_error(error.toStdString());
    }
    deployment::install(*values);
}

// A call on the program's window channel while this run lasts.
desktop_window::RunnerCall windowCallOf(Running* state) {
    return [state](QString method, QVariant argument) -> QCoro::Task<engine::MethodResponse> {
        // Once the run has ended or been replaced, the call answers notImplemented, which
        // windowCallOver turns into WindowCallUnavailable.
        if (!running || running.get() != state || !state->window) co_return engine::MethodResponse::notImplemented();
        co_return co_await state->window->invoke(std::move(method), std::move(argument));
    };
}

QCoro::Task<void> run(QStringList arguments) {
    auto* state = running.get();
    const auto log = state->errorLog;
    // The watch arms the program's freeze watchdog before anything else can hang.
    auto watch = co_await run_watch::startRunWatch(AppFolders::find().dataHome, windowCallOf(state));
    // Checked after every co_await because a stop or restart can happen while run waits.
    if (!running || running.get() != state) co_return;
    state->runWatch = watch;
    auto start = [log, state]() {
        loadDeployment();
        StartOptions options;
        options.errorLog = log;
        options.mainWindow = state->host;
        options.callWindow = windowCallOf(state);
        options.runWatch = state->runWatch;
        options.popupWindows = state->popups;
        return app_main::start(std::move(options));
    };
    auto reset = []() { return app_main::reset(AppPlaces::find()); };
    auto onError = [log](const QString& failure) { log->note(failure, {}, u"start-up"_s); };
    auto started = co_await startup::startUp(start, reset, onError);
    // If the run was replaced or the host window is gone while starting, the new root is disposed
    // instead of kept, so its views are never added.
    if (!running || running.get() != state || !state->host) {
        if (started.root) co_await started.root->dispose();
        co_return;
    }
    state->started = std::move(started);
    QWidget* view = state->started.view();
    // The layout was created in ravlen_app_start before run began, so layout() is set here.
    state->host->layout()->addWidget(view);
    // The window shows after the first frame, unless an autostart asked to stay in the tray.
    const auto settings = co_await SharedPrefsSettingsStore::open();
    const AppSettings current = settings->initial();
    // All three must hold. An autostart with the tray icon off still shows the window, because
    // otherwise nothing would show the program.
    const bool stayHidden = arguments.contains(u"--autostart"_s) && current.startMinimized && current.trayIcon;
    if (stayHidden || !state->host) co_return;
    std::shared_ptr<DesktopWindow> window;
    if (state->started.root) window = state->started.root->container().read(desktop_window::desktopWindowProvider);
    // A zero-delay timer with host as context runs on the next event-loop turn and is dropped if
    // the host is destroyed first; the QPointer check covers the same case.
    QTimer::singleShot(0, state->host, [host = state->host, window] {
        if (!host) return;
        // The desktop window maximises on its first show when it was saved maximised.
        if (window) window->show();
        else host->show();
    });
}

}  // namespace

// The runner compares this with its own version before calling ravlen_app_start.
extern "C" __attribute__((visibility("default"))) int ravlen_app_interface() {
    return RAVLEN_APP_INTERFACE_VERSION;
}

extern "C" __attribute__((visibility("default"))) int ravlen_app_start(const RavlenAppStart* start) {
    // Returns 3 and sets nothing up when the record is null, its version differs, or it lacks the
    // window or the messenger.
    if (!start || start->interfaceVersion != RAVLEN_APP_INTERFACE_VERSION) return 3;
    if (!start->window || !start->messenger) return 3;
    running = std::make_unique<Running>();
    running->host = start->window;
    running->errorLog = ErrorLog::open(AppFolders::find().dataHome);
    running->errorLog->install();
    // The handler keeps its own share of the journal, so reports work until stop clears the
    // handler.
    app_errors::setHandler([log = running->errorLog](std::exception_ptr error, const QString& label) {
        log->note(app_errors::describe(error), {}, label);
    });
    fonts::loadAppFonts();
    desktop_fonts::loadDesktopFonts(fonts::programFontsFolder());
    // The desktop hands sign-in callbacks to a second start, which hands them here.
    if (!qEnvironmentVariableIsSet("RAVLEN_NO_URL_HANDLER"))
        url_handler::installForUser(QCoreApplication::applicationFilePath());
    auto& links = AppLinks::shared();
    running->window = std::make_unique<engine::MethodChannel>(*start->messenger, u"com.ravlen.chat/window"_s);
    // Only "commandLine" is served; it hands a later start's arguments, as strings, to the shared
    // AppLinks.
    running->window->setCallHandler([&links](const engine::MethodCall& call, engine::MethodReply reply) {
        if (call.method != u"commandLine"_s) return void(reply.notImplemented());
        QStringList arguments;
        for (const auto& a : call.arguments.toList()) arguments.append(a.toString());
        links.takeCommandLine(arguments);
        reply.success();
    });
    running->popups = RunnerPopupWindows::over(*start->messenger);
    const QStringList arguments = argumentsOf(start);
    // This start's own arguments go the same way, so a link given at the first start is taken like
    // a later one.
    links.takeCommandLine(arguments);
    // Parented to the host window, so the view that run adds fills it with no margin.
    auto* layout = new QVBoxLayout(start->window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Not awaited: run goes as far as its first suspension and resumes from the event loop, while
    // this call returns 0 at once.
    run(arguments);
    return 0;
}

extern "C" __attribute__((visibility("default"))) void ravlen_app_stop() {
    if (!running) return;
    // Cleared first so no command line reaches AppLinks while the run is being torn down.
    if (running->window) running->window->setCallHandler({});
    // The event loop is over: the root lets go of its views, the container and the client.
    running->started = {};
    running->popups.reset();
    if (running->errorLog) {
        running->errorLog->uninstall();
        // Waits for queued notes to be written before the last shared owner can go.
        running->errorLog->flush();
    }
    app_errors::setHandler({});
    running.reset();
}
