/*
 * Helpers for the prefs tests: read and write files raw, open a store and wait for it, and start a
 * task in the background with an Outcome that can be polled until it finishes.
 */
#pragma once

#include "platform/prefs/file_preference_store.h"
#include "tests/support/run_task.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace prefstest {

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, just like an empty file.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Truncates, so the fixture replaces the whole file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write the fixture");
    file.write(bytes);
}

inline std::shared_ptr<prefs::FilePreferenceStore> openStore(const QString& path) {
    // Blocks until open completes; any PrefsError reaches the caller.
    return testsupport::runTask(prefs::FilePreferenceStore::open(path));
}

// Runs a task to its end on its own and tells how it went.
struct Outcome {
    bool done = false;
    bool failed = false;
};

// Any exception marks the task failed. `done` is set on both paths, so polling on it always ends
// once the task finishes.
inline QCoro::Task<void> track(QCoro::Task<void> task, std::shared_ptr<Outcome> outcome) {
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->failed = true;
    }
    outcome->done = true;
}

inline std::shared_ptr<Outcome> startTracked(QCoro::Task<void> task) {
    auto outcome = std::make_shared<Outcome>();
    // The Task that track returns is not kept. The shared Outcome is the only way callers learn
    // the result.
    track(std::move(task), outcome);
    return outcome;
}

}  // namespace prefstest
