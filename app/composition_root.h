#pragma once

// The composition root: every long-lived store and service of the application built once, in
// order, and handed to one provider container, whose root view is RavlenChatApp. Screens
// never build services; they read them from the container.
//
// Not built yet, so left at their providers' defaults or simply absent (one place to look):
// - the network monitor, entry router with its routed HTTP overrides and VLESS controller
//   (the entry and VLESS stores are opened and kept);
// - notification memory, push record store and push hand-off, every notifier and the popup
//   manager (the program's popup windows are reachable, nothing shows them yet); the Matrix
//   call service and call router (NoCallService); the call system
//   (NoCallSystem); update installer, video playback, voice player, media saver, map tiles,
//   wallpaper photos, agent media store;
// - presence sharing (the profile topic of the chat service);
// - the run watch's frame figures and memory report (its heartbeats carry none yet).

#include "data/stores/kept_value.h"
#include "features/desktop/desktop_home.h"
#include "features/desktop/desktop_window.h"
#include "platform/providers/container.h"
#include "theme/app_places.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class ErrorLog;
class MatrixChatService;
class RunWatch;
class RunnerPopupWindows;
namespace secrets {
class SecretStore;
}
namespace matrix {
class Client;
}

struct StartOptions {
    kept_value::PreferenceSource preferences = kept_value::filePreferences();
    AppPlaces places = AppPlaces::find();
    std::shared_ptr<ErrorLog> errorLog;
    bool desktopWindow = true;
    // The program's main window and its window channel; without them the app has no
    // desktop window and no tray (tests).
    QWidget* mainWindow = nullptr;
    desktop_window::RunnerCall callWindow;
    // The process's run watch, when one started: the window's quit ends it first.
    std::shared_ptr<RunWatch> runWatch;
    // The program's popup windows, shown by the notifications.
    std::shared_ptr<RunnerPopupWindows> popupWindows;
    // Test hook: called as each step ends, by name; a throw there is a failure of that step.
    std::function<void(QStringView step)> checkpoint;
    // Extra overrides at the end of the list (tests: the sign-in flow).
    std::vector<prov::Override> extraOverrides;
    // Where the access token is kept; none: the desktop's secret store.
    std::shared_ptr<secrets::SecretStore> secrets;
};

// What one run of the composition root built. Disposal ends the root view first, then the
// container, then the chat service and the Matrix client (which closes matrix.sqlite).
class AppRoot {
public:
    ~AppRoot();

    prov::Container& container() const { return *container_; }
    QWidget* view() const { return view_.get(); }
    // Hands the root view to its new parent (the program's window); the root keeps disposing it.
    QWidget* takeView() { return view_.release(); }
    const std::shared_ptr<MatrixChatService>& service() const { return service_; }
    const std::shared_ptr<matrix::Client>& client() const { return client_; }

    QCoro::Task<void> dispose();

private:
    friend struct StartBuild;
    std::shared_ptr<matrix::Client> client_;
    std::shared_ptr<MatrixChatService> service_;
    std::unique_ptr<prov::Container> container_;
    std::unique_ptr<QWidget> view_;
    bool disposed_ = false;
};

namespace app_main {

// The pieces of the desktop home as this build has them.
DesktopParts desktopParts();

// Builds everything; any failure propagates after everything built so far is disposed
// (the chat service, the Matrix client and its database handle included).
QCoro::Task<std::unique_ptr<AppRoot>> start(StartOptions options);

// The wipe behind "Sign in again": matrix.sqlite (with its -wal, -shm and -token), the media, outbox
// and push folders and the notifications file. Preferences, the Telegram contacts file,
// wallpapers and the error journal stay. Runs only after the owners of these files closed them.
QCoro::Task<void> reset(AppPlaces places);

}  // namespace app_main
