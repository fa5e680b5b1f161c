/*
 * Keeps the contact document in one JSON file: open reads it on a pool thread and builds the store
 * around what it found, initial answers from that kept copy, and save or clear replace the copy at
 * once and queue a write. The Queue runs jobs one at a time in the order added, each on a pool
 * thread, and resolves a job's promise on the event loop's thread before starting the next, so a
 * later write always lands after an earlier one.
 */
#include "data/stores/file_telegram_contacts.h"

#include "platform/json/json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <filesystem>
#include <string>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

using Document = std::optional<boost::json::object>;

// Runs work on a worker and hands its result back on the event loop's thread.
template <typename R, typename F>
void runOnWorker(F work, std::function<void(R)> done) {
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)]() mutable {
        // The result sits behind a shared pointer so the queued lambda can carry it to the event
        // loop's thread.
        auto result = std::make_shared<R>(work());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = std::move(done), result] { done(std::move(*result)); },
            Qt::QueuedConnection);
    });
}

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

Document readDocument(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    // A read error after opening counts as no file; bytes that do not parse as an object also give
    // none.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return json::parseObject(bytes);
}

// Beside the target first, then renamed over it, so a crash leaves the old
// file or the new one, never half of one.
void writeDocument(const QString& path, const Document& document) {
    try {
        if (!document) {
            QFile::remove(path);
            return;
        }
        const std::string text = json::write(*document);
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QString part = path + u".part"_s;
        QFile file(part);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
        const bool written = file.write(text.data(), qint64(text.size())) == qint64(text.size()) && file.flush();
        file.close();
        std::error_code error;
        // With an error code, rename reports failure instead of throwing; the part file is then
        // removed and the old file stays.
        if (written) std::filesystem::rename(fsPath(part), fsPath(path), error);
        if (!written || error) QFile::remove(part);
    } catch (...) {
        // A failed write is dropped; the queue goes on.
    }
}

}  // namespace

struct FileTelegramContactsStore::Queue : std::enable_shared_from_this<Queue> {
    struct Job {
        QString path;
        Document document;
        async::Promise<void> done;
    };
    std::deque<std::shared_ptr<Job>> jobs;
    bool running = false;

    void pump() {
        // running keeps a second write from starting while one is on a worker.
        if (running || jobs.empty()) return;
        running = true;
        auto job = jobs.front();
        jobs.pop_front();
        // self keeps the queue alive until the callback runs, even if the store is gone.
        auto self = shared_from_this();
        runOnWorker<bool>(
            [job] {
                writeDocument(job->path, job->document);
                return true;
            },
            std::function<void(bool)>([self, job](bool) {
                // Cleared before resolving, so a waiter that enqueues while being resumed can
                // start its write; the pump after it then returns early.
                self->running = false;
                job->done.resolve();
                self->pump();
            }));
    }
};

FileTelegramContactsStore::FileTelegramContactsStore(QString path, Document kept)
    : path_(std::move(path)), kept_(std::move(kept)), queue_(std::make_shared<Queue>()) {}

QCoro::Task<std::shared_ptr<FileTelegramContactsStore>> FileTelegramContactsStore::open(QString path) {
    async::Promise<Document> read;
    runOnWorker<Document>([path] { return readDocument(path); },
                          std::function<void(Document)>([read](Document d) mutable { read.resolve(std::move(d)); }));
    Document kept = co_await read;
    // Plain new because the constructor is private.
    co_return std::shared_ptr<FileTelegramContactsStore>(new FileTelegramContactsStore(path, std::move(kept)));
}

TelegramContactBook FileTelegramContactsStore::initial(const QString& userId) const {
    return kept_ ? telegram_contacts::bookOf(*kept_, userId) : TelegramContactBook{};
}

async::Promise<void> FileTelegramContactsStore::enqueue(Document document) {
    auto job = std::make_shared<Queue::Job>(Queue::Job{path_, std::move(document), {}});
    queue_->jobs.push_back(job);
    queue_->pump();
    return job->done;
}

QCoro::Task<void> FileTelegramContactsStore::save(TelegramContactBook book, QString userId) {
    // An empty book is not kept at all: the file goes away.
    kept_ = book.isEmpty() ? Document() : Document(telegram_contacts::contactsJson(book, userId));
    auto done = enqueue(kept_);
    co_await done;
}

QCoro::Task<void> FileTelegramContactsStore::clear() {
    kept_.reset();
    auto done = enqueue(std::nullopt);
    co_await done;
}
