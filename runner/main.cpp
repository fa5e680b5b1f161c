#include "platform/engine/messenger.h"
#include "runner/app_library.h"
#include "runner/command_line.h"
#include "runner/dump_mode.h"
#include "runner/main_window.h"
#include "runner/popup_host.h"
#include "runner/quit_signals.h"
#include "runner/single_instance.h"
#include "runner/watchdog.h"
#include "runner/window_channel.h"

#include <QApplication>
#include <QDir>
#include <QSessionManager>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

int fail(const QString& why) {
    std::fprintf(stderr, "RavlenChat: %s\n", why.toLocal8Bit().constData());
    return 1;
}

// Native popups are placed by screen position, which only X11 allows; under
// Wayland the program runs through XWayland. Without any display Qt would abort,
// so that case ends with a message instead.
bool choosePlatform() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return true;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    // What the program writes (the database and its journals, preferences, media, logs, dumps)
    // is the user's alone: a file made anywhere in the program gets 0600, a folder 0700.
    ::umask(077);
    const auto raw = rawArguments(argc, argv);
    // A dump copy touches nothing else: no lock, no display, no window.
    if (const auto dump = dumpRequestOf(raw)) return runDumpMode(*dump);

    const QStringList arguments = appArguments(raw);
    std::optional<InstanceLock> lock;
    QString whyNoFolder;
    const auto instance = instanceFolder(&whyNoFolder);
    if (instance) {
        switch (claimInstance(*instance, arguments, &lock)) {
        case InstanceStart::handedOver: return 0;
        case InstanceStart::refused: return fail(u"another instance runs and did not take this start's command line"_s);
        case InstanceStart::first: break;
        }
    } else {
        std::fprintf(stderr, "RavlenChat: no single-instance check: %s\n", whyNoFolder.toLocal8Bit().constData());
    }

    if (wantsCrashProbe(raw)) startCrashProbe();
    if (!choosePlatform()) return fail(u"no display to open the window on (DISPLAY is not set)"_s);
    // app scales its own interface from the DPI; the windows work in device pixels.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    QApplication application(argc, argv);
    QApplication::setApplicationName(u"RavlenChat"_s);
    QApplication::setOrganizationName(u"Ravlen"_s);
    QApplication::setDesktopFileName(u"ravlenchat"_s);
    QApplication::setWindowIcon(MainWindow::programIcon());
    // The window's close decides the end of the run, not the last window that closes.
    QApplication::setQuitOnLastWindowClosed(false);

    const QString libraryPath = QDir(QCoreApplication::applicationDirPath()).filePath(u"data/libapp.so"_s);
    QString whyNot;
    const auto library = AppLibrary::load(libraryPath, &whyNot);
    if (!library) return fail(whyNot);

    Watchdog& watchdog = Watchdog::instance();
    engine::InProcessMessenger messenger;
    auto window = std::make_unique<MainWindow>();
    auto windowHost = makeSystemWindowHost(*window);
    auto windowChannel = std::make_unique<WindowChannel>(messenger.host(), *windowHost, watchdog);
    auto popups = std::make_unique<PopupHost>(messenger.host(), window.get());

    InstanceServer instanceServer;
    if (lock && !instanceServer.listen(*instance))
        std::fprintf(stderr, "RavlenChat: later starts cannot hand over: no socket in %s\n",
                     instance->toLocal8Bit().constData());
    // A later start's command line goes to app first (a sign-in callback must arrive before
    // the window comes back to the front), then brings the running window forward.
    QObject::connect(&instanceServer, &InstanceServer::commandLineReceived, window.get(),
                     [&window, &windowChannel](const QStringList& arguments) {
                         if (windowChannel) windowChannel->commandLine(arguments);
                         window->activate();
                     });
    QObject::connect(window.get(), &MainWindow::closed, &application, [&popups] {
        popups.reset();
        QCoreApplication::quit();
    });
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &application, [&watchdog](QSessionManager&) {
        watchdog.disarm("session-end");
        watchdog.recordCleanExit("session-end");
    });

    if (const int code = library->start(arguments, messenger.guest(), window.get()); code != 0) {
        fail(u"the application did not start (code %1)"_s.arg(code));
        return code;
    }

    quitOnTerminationSignals();
    const int code = QApplication::exec();
    watchdog.recordCleanExit("loop-end");
    watchdog.stop();
    popups.reset();
    windowChannel.reset();
    library->stop();
    window.reset();
    return code;
}
