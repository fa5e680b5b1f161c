#pragma once

#include <qcoro/qcorotask.h>

#include <utility>

namespace async {

// Lets a started task run on with nobody awaiting it: a QCoro task starts at once and
// frees its frame when it ends, even after its Task is gone. Its result and any failure
// are dropped, so the task handles its own failures. Elsewhere a dropped task is a fault;
// this names the places where it is meant.
template <typename T>
void detach(QCoro::Task<T>&& task) {
    [[maybe_unused]] QCoro::Task<T> running = std::move(task);
}

}  // namespace async
