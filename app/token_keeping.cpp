/*
 * Keeps each token in the secret store, falling back to the file keeper. Only a SecretStoreError
 * leads to the file; any other exception from the store propagates to the caller.
 */
#include "app/token_keeping.h"

#include <QDebug>

QCoro::Task<std::optional<QString>> SystemTokenKeeper::read(QString name) {
    try {
        // Each task named before its await: GCC 12 destroys a temporary inside co_await twice.
        auto reading = system_->read(name);
        // An empty answer from the store also falls through to the file, not only a store error.
        if (auto kept = co_await std::move(reading)) co_return kept;
    } catch (const secrets::SecretStoreError& e) {
        qWarning().noquote() << "access token: the secret store did not answer, reading the file:" << e.message();
    }
    auto fromFile = file_->read(name);
    co_return co_await std::move(fromFile);
}

QCoro::Task<void> SystemTokenKeeper::write(QString name, QString token) {
    bool kept = false;
    try {
        auto writing = system_->write(name, token);
        co_await std::move(writing);
        kept = true;
    } catch (const secrets::SecretStoreError& e) {
        qWarning().noquote() << "access token: the secret store did not take it, keeping the file:" << e.message();
    }
    // When the store took the token, the file's copy is removed so no older second copy remains;
    // otherwise the token goes to the file.
    auto inFile = kept ? file_->remove(name) : file_->write(name, token);
    co_await std::move(inFile);
}

QCoro::Task<void> SystemTokenKeeper::remove(QString name) {
    try {
        auto removing = system_->remove(name);
        co_await std::move(removing);
    } catch (const secrets::SecretStoreError& e) {
        qWarning().noquote() << "access token: the secret store did not remove it:" << e.message();
    }
    // The file's copy is removed even when the store's removal failed, so both places are cleared
    // as far as each allows.
    auto fromFile = file_->remove(name);
    co_await std::move(fromFile);
}
