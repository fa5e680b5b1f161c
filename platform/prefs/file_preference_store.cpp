#include "platform/prefs/file_preference_store.h"

#include "platform/json/json.h"

#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <exception>
#include <type_traits>
#include <utility>

using namespace Qt::StringLiterals;

namespace prefs {

namespace {

// Blocking file work on a worker thread. What it throws comes back as `error`
// rather than being rethrown across the co_await.
template <typename Result>
struct Attempt {
    std::optional<Result> value;
    std::exception_ptr error;
};

template <typename F>
QFuture<Attempt<std::invoke_result_t<F>>> offUiThread(F work) {
    using Result = std::invoke_result_t<F>;
    return QtConcurrent::run([work = std::move(work)]() -> Attempt<Result> {
        try {
            return {work(), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    });
}

}  // namespace

QCoro::Task<std::shared_ptr<FilePreferenceStore>> FilePreferenceStore::open(QString path) {
    // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
    auto reading = offUiThread([path] {
        makeFolderFor(path);
        return loadPrefsFile(path);
    });
    auto loaded = co_await reading;
    if (loaded.error) std::rethrow_exception(loaded.error);
    co_return std::make_shared<FilePreferenceStore>(Token{}, path, std::move(*loaded.value));
}

QString FilePreferenceStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/preferences.json"_s;
}

FilePreferenceStore::FilePreferenceStore(Token, QString path, LoadedFile loaded)
    : path_(std::move(path)), values_(std::move(loaded.values)), brokenCopy_(std::move(loaded.brokenCopy)) {}

QCoro::Task<void> FilePreferenceStore::setString(QString key, QString value) {
    return change(std::move(key), json::toValue(value));
}

QCoro::Task<void> FilePreferenceStore::setInt(QString key, qint64 value) {
    return change(std::move(key), boost::json::value(static_cast<std::int64_t>(value)));
}

QCoro::Task<void> FilePreferenceStore::remove(QString key) {
    return change(std::move(key), std::nullopt);
}

QCoro::Task<void> FilePreferenceStore::change(QString key, std::optional<boost::json::value> value) {
    const auto self = shared_from_this();
    if (value) values_.insert(key, *value);
    else values_.remove(key);
    pending_.insert(key, std::move(value));

    const bool startBatch = !nextBatch_;
    if (startBatch) nextBatch_ = std::make_shared<Batch>();
    const auto batch = nextBatch_;
    async::Promise<bool> written;
    batch->waiters.push_back(written);
    if (startBatch) writeBatch(batch);  // runs on by itself; its callers await `written`
    co_await written;
}

QCoro::Task<void> FilePreferenceStore::writeBatch(std::shared_ptr<Batch> batch) {
    const auto self = shared_from_this();
    co_await takeTurn();
    // From here on new changes belong to the next batch.
    if (nextBatch_ == batch) nextBatch_.reset();
    const Changes changes = std::exchange(pending_, {});

    auto writing = offUiThread([path = path_, changes, view = values_] {
        applyToPrefsFile(path, changes, view);
        return true;
    });
    const auto written = co_await writing;
    const std::exception_ptr error = written.error;
    if (error) {
        // Still this store's values: the next batch carries them, unless newer
        // changes of the same keys came meanwhile.
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            if (!pending_.contains(it.key())) pending_.insert(it.key(), it.value());
    }
    endTurn();
    for (auto& waiter : batch->waiters) {
        if (error) waiter.reject(error);
        else waiter.resolve(true);
    }
}

QCoro::Task<void> FilePreferenceStore::reload() {
    const auto self = shared_from_this();
    co_await takeTurn();
    auto reading = offUiThread([path = path_] { return loadPrefsFile(path); });
    auto read = co_await reading;
    if (read.value) {
        LoadedFile& loaded = *read.value;
        // Changes made while reading are not on disk yet; they still hold here.
        for (auto it = pending_.cbegin(); it != pending_.cend(); ++it) {
            if (it.value()) loaded.values.insert(it.key(), *it.value());
            else loaded.values.remove(it.key());
        }
        values_ = std::move(loaded.values);
        if (loaded.brokenCopy) brokenCopy_ = loaded.brokenCopy;
    }
    endTurn();
    if (read.error) std::rethrow_exception(read.error);
}

QCoro::Task<void> FilePreferenceStore::takeTurn() {
    if (!busy_) {
        busy_ = true;
        co_return;
    }
    async::Promise<bool> turn;
    turns_.push_back(turn);
    co_await turn;  // endTurn hands the turn over without clearing busy_
}

void FilePreferenceStore::endTurn() {
    if (turns_.empty()) {
        busy_ = false;
        return;
    }
    auto next = turns_.front();
    turns_.pop_front();
    next.resolve(true);
}

}  // namespace prefs
