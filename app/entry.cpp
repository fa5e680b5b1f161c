#include "platform/engine/app_entry.h"

#include <QMainWindow>
#include <QVBoxLayout>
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
    if (!start->window) return 3;
    // The screens live inside the program's window, which the library shows when ready.
    mainWindow = std::make_unique<QMainWindow>();
    auto* layout = new QVBoxLayout(start->window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mainWindow.get());
    start->window->show();
    return 0;
}

extern "C" __attribute__((visibility("default"))) void ravlen_app_stop() {
    mainWindow.reset();   // leaves the program's window, which the program destroys
}
