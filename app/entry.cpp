#include "platform/engine/app_entry.h"

#include <QMainWindow>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<QMainWindow> mainWindow;

}  // namespace

extern "C" __attribute__((visibility("default"))) int ravlen_app_interface() {
    return RAVLEN_APP_INTERFACE_VERSION;
}

extern "C" __attribute__((visibility("default"))) int ravlen_app_start(const RavlenAppStart* start) {
    if (!start || start->interfaceVersion != RAVLEN_APP_INTERFACE_VERSION) return 3;
    mainWindow = std::make_unique<QMainWindow>();
    mainWindow->setWindowTitle(u"Nolm by Ravlen"_s);
    mainWindow->resize(1100, 720);
    mainWindow->show();
    return 0;
}

extern "C" __attribute__((visibility("default"))) void ravlen_app_stop() {
    mainWindow.reset();
}
