#pragma once

// The time and the one-shot delays of the desktop shell, so that tests move time by hand.

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

class DesktopClock {
public:
    // Dropping the handle cancels the delay.
    using Pending = std::shared_ptr<void>;

    virtual ~DesktopClock() = default;
    virtual QDateTime now() const = 0;
    [[nodiscard]] virtual Pending after(std::chrono::milliseconds delay, std::function<void()> fire) = 0;

    static std::shared_ptr<DesktopClock> system();
};
