#pragma once

// The desktop's store of secrets: small texts under a name, kept encrypted by the
// system. Secrets never go to the preference store; where no secret store is
// available a caller keeps the secret in memory for the run only.

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace secrets {

// The secret store cannot be reached or refused the request. The message never holds the secret.
class SecretStoreError : public std::runtime_error {
public:
    explicit SecretStoreError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // None when nothing is kept under the name; throws SecretStoreError when the store cannot answer.
    virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    virtual QCoro::Task<void> write(QString name, QString secret) = 0;
    // Removing a name that holds nothing succeeds.
    virtual QCoro::Task<void> remove(QString name) = 0;
};

// Keeps secrets for the life of the object: the store of tests, and of a run without a system store.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString secret) override;
    QCoro::Task<void> remove(QString name) override;

private:
    QHash<QString, QString> secrets_;
};

}  // namespace secrets
