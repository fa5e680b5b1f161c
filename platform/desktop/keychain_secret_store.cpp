/*
 * Wraps QtKeychain's read, write and delete jobs as coroutines for the SecretStore interface. Each
 * method builds a job for its key under the service name, runs it through patiently with the
 * store's time limit, and turns the job's error into a result or a SecretStoreError. A missing
 * entry reads as none and removes as success; every other error, and a timeout, throws.
 */
#include "platform/desktop/keychain_secret_store.h"

#include "platform/async/promise.h"
#include "platform/async/timeout.h"

#include <qt6keychain/keychain.h>


using namespace Qt::StringLiterals;

namespace secrets {

namespace {

// What a finished job reported, copied out before the job deletes itself; secret stays empty
// except after a successful read.
struct Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString secret;
};

// Runs one job to its end; the job deletes itself when finished.
QCoro::Task<Outcome> run(QKeychain::Job* job, bool reads) {
    async::Promise<Outcome> done;
    job->setAutoDelete(true);
    job->setInsecureFallback(false);  // never a clear-text file
    // The job is the connection's context, so the handler goes away with the job; the cast to
    // ReadPasswordJob holds because reads is true only for read jobs.
    QObject::connect(job, &QKeychain::Job::finished, job, [done, reads](QKeychain::Job* finished) mutable {
        Outcome outcome{finished->error(), finished->errorString(), {}};
        if (reads && outcome.error == QKeychain::NoError)
            outcome.secret = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
        done.resolve(std::move(outcome));
    });
    job->start();
    co_return co_await done;
}

QCoro::Task<Outcome> patiently(QKeychain::Job* job, bool reads, std::chrono::milliseconds patience) {
    try {
        auto task = run(job, reads);
        // A job that has not finished within patience raises TimedOut, which becomes the same kind
        // of error a missing store gives.
        co_return co_await async::withTimeout(std::move(task), patience);
    } catch (const async::TimedOut&) {
        throw SecretStoreError(u"secret store: no answer"_s);
    }
}

[[noreturn]] void fail(const char* what, const Outcome& outcome) {
    // The text is built from the action name and the job's error string only, so the secret never
    // enters it.
    throw SecretStoreError(u"secret store: "_s + QString::fromUtf8(what) + u" failed: "_s + outcome.errorText);
}

}  // namespace

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString name) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(name);
    const Outcome outcome = co_await patiently(job, true, patience_);
    if (outcome.error == QKeychain::EntryNotFound) co_return std::nullopt;
    if (outcome.error != QKeychain::NoError) fail("reading", outcome);
    co_return outcome.secret;
}

QCoro::Task<void> KeychainSecretStore::write(QString name, QString secret) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(name);
    job->setTextData(secret);
    const Outcome outcome = co_await patiently(job, false, patience_);
    if (outcome.error != QKeychain::NoError) fail("writing", outcome);
}

QCoro::Task<void> KeychainSecretStore::remove(QString name) {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(name);
    const Outcome outcome = co_await patiently(job, false, patience_);
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) fail("removing", outcome);
}

}  // namespace secrets
