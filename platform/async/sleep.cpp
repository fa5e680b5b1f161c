#include "platform/async/sleep.h"

#include "platform/async/promise.h"

#include <QTimer>
#include <algorithm>

namespace async {

QCoro::Task<void> sleep(std::chrono::milliseconds delay) {
    Promise<void> elapsed;
    // The timer owns a copy of the promise, so the frame need not outlive it and vice versa.
    QTimer::singleShot(std::max(delay, std::chrono::milliseconds(0)), Qt::PreciseTimer,
                       [elapsed]() mutable { elapsed.resolve(); });
    co_await elapsed;
}

}  // namespace async
