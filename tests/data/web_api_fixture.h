#pragma once

// What the tests of the web API clients share: the failure a task ends with.

#include "data/model/chat_error.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace webapitest {

template <typename T>
ChatException failureOf(QCoro::Task<T> task) {
    try {
        testsupport::runTask(std::move(task));
    } catch (const ChatException& e) {
        return e;
    }
    ADD_FAILURE() << "no ChatException";
    return ChatException(ChatError::cancelled, QStringLiteral("no failure"));
}

inline std::string text(const std::optional<QString>& s) {
    return s ? s->toStdString() : std::string("<none>");
}

}  // namespace webapitest
