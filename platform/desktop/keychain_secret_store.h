#pragma once

// Secrets in the desktop's system store (Secret Service, Keychain, Credential
// Manager) through QtKeychain. Never falls back to a clear-text file: when the
// system store is missing every call throws SecretStoreError.

#include "platform/desktop/secret_store.h"

#include <chrono>

namespace secrets {

class KeychainSecretStore final : public SecretStore {
public:
    // `service` groups this program's secrets in the system store.
    explicit KeychainSecretStore(QString service, std::chrono::milliseconds patience = std::chrono::seconds(10))
        : service_(std::move(service)), patience_(patience) {}

    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString secret) override;
    QCoro::Task<void> remove(QString name) override;

private:
    QString service_;
    // A system store that does not answer (a locked keyring waiting for the user, a
    // stuck bus) counts as missing after this long.
    std::chrono::milliseconds patience_;
};

}  // namespace secrets
