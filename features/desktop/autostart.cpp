#include "features/desktop/autostart.h"

#include "platform/desktop/autostart_entry.h"

QCoro::Task<bool> NoAutostart::isOn() {
    co_return false;
}
QCoro::Task<void> NoAutostart::setOn(bool) {
    co_return;
}

XdgAutostart::XdgAutostart(QString programPath, QString folder)
    : programPath_(std::move(programPath)),
      folder_(folder.isEmpty() ? xdg_autostart::autostartFolder() : std::move(folder)) {}

QCoro::Task<bool> XdgAutostart::isOn() {
    co_return xdg_autostart::isOn(folder_, programPath_);
}

QCoro::Task<void> XdgAutostart::setOn(bool on) {
    if (!on) {
        xdg_autostart::removeEntry(folder_);
        co_return;
    }
    try {
        xdg_autostart::writeEntry(folder_, programPath_);
    } catch (const xdg_autostart::AutostartEntryError& e) {
        throw AutostartException(e.message());
    }
}

namespace autostart {
const prov::Provider<std::shared_ptr<Autostart>> autostartProvider{
    "autostartProvider", [](prov::Ref) -> std::shared_ptr<Autostart> { return std::make_shared<NoAutostart>(); }};
}  // namespace autostart
