#pragma once

// Where the access token is kept: never in matrix.sqlite, whose pages and journals are copied by
// backups and read by tools. The program keeps it in the desktop's secret store; the library's
// own keeper is a file of its own that only the user can read.

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace matrix {

// Small secrets under a name. Failures throw; messages never hold a secret.
class TokenKeeper {
public:
    virtual ~TokenKeeper() = default;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    [[nodiscard]] virtual QCoro::Task<void> write(QString name, QString token) = 0;
    // Removing a name that holds nothing succeeds.
    [[nodiscard]] virtual QCoro::Task<void> remove(QString name) = 0;
};

// One file (mode 0600, written beside itself and renamed) of name and token pairs; the file goes
// when its last name is removed. The disk work runs on a worker. Failures throw
// ClientError::storeFailed.
class FileTokenKeeper final : public TokenKeeper {
public:
    explicit FileTokenKeeper(QString path) : path_(std::move(path)) {}
    // A store's keeper when nobody gives another: beside it, as its journals are.
    static QString besideStore(const QString& storePath) { return storePath + QStringLiteral("-token"); }

    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString token) override;
    QCoro::Task<void> remove(QString name) override;

private:
    QString path_;
};

}  // namespace matrix
