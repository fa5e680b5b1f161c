#include "app/token_keeping.h"

#include <QDebug>

QCoro::Task<std::optional<QString>> SystemTokenKeeper::read(QString name) {
    try {
        if (auto kept = co_await system_->read(name)) co_return kept;
    } catch (const secrets::SecretStoreError& e) {
        qWarning().noquote() << "access token: the secret store did not answer, reading the file:" << e.message();
    }
    co_return co_await file_->read(name);
}

QCoro::Task<void> SystemTokenKeeper::write(QString name, QString token) {
    bool kept = false;
    try {
        co_await system_->write(name, token);
        kept = true;
    } catch (const secrets::SecretStoreError& e) {
        qWarning().noquote() << "access token: the secret store did not take it, keeping the file:" << e.message();
    }
    if (kept) co_await file_->remove(name);
    else co_await file_->write(name, token);
}

QCoro::Task<void> SystemTokenKeeper::remove(QString name) {
    try {
        co_await system_->remove(name);
    } catch (const secrets::SecretStoreError& e) {
        qWarning().noquote() << "access token: the secret store did not remove it:" << e.message();
    }
    co_await file_->remove(name);
}
