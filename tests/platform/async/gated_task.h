#pragma once

#include "platform/async/promise.h"

#include <qcoro/qcorotask.h>

namespace asynctest {

// A task the test finishes by hand, so orderings are exact rather than timed.
template <typename T>
QCoro::Task<T> gated(async::Promise<T> gate) {
    co_return co_await gate;
}

inline QCoro::Task<void> gated(async::Promise<void> gate) {
    co_await gate;
}

}  // namespace asynctest
