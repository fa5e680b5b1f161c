#pragma once

// The access token in the desktop's secret store. Where none answers (no Secret Service on the
// bus, a store that refuses), the token goes to the file keeper instead: a file of its own that
// only the user can read, never the database and never a log.

#include "platform/desktop/secret_store.h"
#include "platform/matrix/token_keeper.h"

#include <memory>

class SystemTokenKeeper final : public matrix::TokenKeeper {
public:
    SystemTokenKeeper(std::shared_ptr<secrets::SecretStore> system, std::shared_ptr<matrix::TokenKeeper> file)
        : system_(std::move(system)), file_(std::move(file)) {}

    // The secret store's copy first; the file's when the store has none or cannot answer.
    QCoro::Task<std::optional<QString>> read(QString name) override;
    // Into the secret store, and the file's copy goes; into the file when the store cannot take it.
    QCoro::Task<void> write(QString name, QString token) override;
    QCoro::Task<void> remove(QString name) override;

private:
    std::shared_ptr<secrets::SecretStore> system_;
    std::shared_ptr<matrix::TokenKeeper> file_;
};
