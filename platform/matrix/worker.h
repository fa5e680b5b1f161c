#pragma once

// Inside the library only: running a pure function on a worker and awaiting it.

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <type_traits>

namespace matrix::detail {

template <typename Result>
struct Attempt {
    std::optional<Result> value;
    std::exception_ptr error;
    Result take() {
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};

// The failure travels inside the result: QFuture would turn a plain exception into its own type.
template <typename F>
QFuture<Attempt<std::invoke_result_t<F>>> offThread(F work) {
    using Result = std::invoke_result_t<F>;
    return QtConcurrent::run([work = std::move(work)]() -> Attempt<Result> {
        try {
            return {work(), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    });
}

}  // namespace matrix::detail
