#pragma once

// What every topic of the chat service shares: the names of its results and the
// failure its operations throw. The conventions of the operations are in
// data/model/chat_service.h.

#include "data/model/chat_error.h"
#include "platform/async/stream.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

// Called with the fraction done, 0 to 1.
using ProgressCallback = std::function<void(double)>;

// The base of each topic. ChatService holds one per topic; it has no state, and the
// names below are types, so reaching them through ChatService is not ambiguous.
class ServiceTopic {
public:
    virtual ~ServiceTopic() = default;

    template <typename T>
    using Task = QCoro::Task<T>;
    template <typename T>
    using Stream = async::Stream<T>;
    using Duration = std::chrono::milliseconds;
};
