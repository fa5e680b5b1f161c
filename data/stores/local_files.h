#pragma once

// Keeping the local cache folders bounded. The time of last use of a cached file is
// its modification time, moved at most once a day when the file is read; trimming
// removes the files used longest ago. None of these follows a symbolic link: a
// link inside a cleared folder is removed as a link, and its target is never
// touched or counted. Paths compare by their canonical form.
//
// File-system errors are swallowed: what cannot be read, set or deleted stays.

#include <QDateTime>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace local_files {

// Sets the modification time to now unless it was set less than 24 hours ago.
QCoro::Task<void> markUsed(QString file, QDateTime now);

// Deletes every entry directly in `folder` (folders with all below them) except the kept paths.
QCoro::Task<void> clearDirectory(QString folder, QSet<QString> keep);

// Deletes files older than `maxAge`, and the oldest-used while the total is above
// `maxBytes`; then the folders that became empty, never `folder` itself. A ".part"
// file written to within a day is still being written and is left out. Returns the
// bytes freed.
QCoro::Task<qint64> trimDirectory(QString folder, std::optional<std::chrono::milliseconds> maxAge,
                                  std::optional<qint64> maxBytes, QDateTime now);

// The path in canonical form without resolving its last part (a link names itself);
// the cleaned absolute path when its folder does not exist.
QString comparablePath(const QString& path);

}  // namespace local_files
