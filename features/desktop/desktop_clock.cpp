/*
 * Supplies the real-time DesktopClock: now reads the system time, and after returns a single-shot
 * QTimer as the handle, so dropping the last handle destroys the timer before it fires.
 */
#include "features/desktop/desktop_clock.h"

#include <QTimer>

namespace {

class SystemClock final : public DesktopClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    Pending after(std::chrono::milliseconds delay, std::function<void()> fire) override {
        auto timer = std::make_shared<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(fire));
        timer->start(delay);
        return timer;
    }
};

}  // namespace

std::shared_ptr<DesktopClock> DesktopClock::system() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}
