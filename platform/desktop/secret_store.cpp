/*
 * Keeps secrets in a hash in memory; each coroutine finishes without suspending, writing a name
 * again replaces its value, and removing an absent name does nothing.
 */
#include "platform/desktop/secret_store.h"

namespace secrets {

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString name) {
    auto found = secrets_.constFind(name);
    if (found == secrets_.constEnd()) co_return std::nullopt;
    co_return *found;
}

QCoro::Task<void> MemorySecretStore::write(QString name, QString secret) {
    secrets_.insert(name, secret);
    co_return;
}

QCoro::Task<void> MemorySecretStore::remove(QString name) {
    secrets_.remove(name);
    co_return;
}

}  // namespace secrets
