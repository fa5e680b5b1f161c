#pragma once

#include <chrono>
#include <qcoro/qcorotask.h>

namespace async {

// Finishes after the delay, on the event loop of the calling thread. A delay below zero counts as zero.
QCoro::Task<void> sleep(std::chrono::milliseconds delay);

}  // namespace async
