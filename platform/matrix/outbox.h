#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

namespace matrix {

// The bytes of files being sent, kept under the outbox folder until their send finished, so an
// unsent file survives a restart. Names are made here (never from outside input).
class OutboxFiles {
public:
    explicit OutboxFiles(QString folder);

    QString folder() const { return folder_; }
    // Stores the bytes (or a copy of the file) under a new name; answers the stored path.
    // Throws ClientError::storeFailed when the file cannot be written.
    QString put(const QByteArray& bytes, const QString& suffix = {});
    QString putCopy(const QString& sourcePath);
    // Removes a stored file; a path outside the folder is refused (false).
    bool remove(const QString& storedPath);
    // Removes stored files last changed longer ago than maxAge; answers how many.
    int removeOlderThan(std::chrono::hours maxAge = std::chrono::hours(24 * 7));

private:
    QString folder_;
};

}  // namespace matrix
