/*
 * Keeps cache folders bounded by running the file-system work on a QtConcurrent worker and
 * awaiting it from coroutines. `markUsed` advances a file's modification time, which trimming then
 * reads as its last use. `trimNow` walks the canonical root without following links and sorts
 * regular files oldest first. It deletes each one that is past the age limit, or while the running
 * total exceeds the byte limit, then removes folders left empty. `clearDirectory` deletes the
 * top-level entries of a folder except the kept paths, which are compared through
 * `comparablePath`.
 */
#include "data/stores/local_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace local_files {

namespace {

// One day in milliseconds, 24 × 60 × 60 × 1000 = 86 400 000, used both as the mark interval and as
// the grace for ".part" files.
constexpr qint64 dayMs = 24LL * 60 * 60 * 1000;

// Caching is switched off so each query reads the file system afresh.
QFileInfo unresolved(const QString& path) {
    QFileInfo info(path);
    info.setCaching(false);
    return info;
}

// Removes an entry without following links: a link is removed as a link, a folder
// with everything below it.
void removeEntry(const QFileInfo& entry) {
    // A link to a folder is both a link and a folder; testing the link first removes only the link
    // and never descends into its target.
    if (entry.isSymLink() || !entry.isDir()) {
        QFile::remove(entry.absoluteFilePath());
        return;
    }
    QDir dir(entry.absoluteFilePath());
    // Hidden and system entries are listed too, so they cannot keep the final rmdir from
    // succeeding; rmdir fails quietly when a child stayed.
    const auto children = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const auto& child : children) removeEntry(child);
    QDir().rmdir(entry.absoluteFilePath());
}

// Appending the slash stops a sibling sharing the prefix from matching: with root "/c/cache",
// "/c/cache2/x" fails while "/c/cache/x" passes.
bool inside(const QString& canonicalFile, const QString& canonicalRoot) {
    return canonicalFile.startsWith(canonicalRoot.endsWith(u'/') ? canonicalRoot : canonicalRoot + u'/');
}

struct Cached {
    QString path;
    qint64 size = 0;
    qint64 lastUse = 0;
};

// Returns 0 when the folder has no canonical path, which happens when it does not exist, or when
// it is not a folder.
qint64 trimNow(const QString& folder, std::optional<qint64> maxAgeMs, std::optional<qint64> maxBytes, qint64 now) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir()) return 0;
    QList<Cached> records;
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);  // links are not followed
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Only regular files count; links are skipped even when they point at files, so their
        // targets are neither summed nor deleted.
        if (info.isSymLink() || !info.isFile()) continue;
        // A folder replaced by a link during the walk must not lead outside.
        if (!inside(info.canonicalFilePath(), root)) continue;
        const qint64 modified = info.lastModified().toMSecsSinceEpoch();
        // A ".part" file modified less than a day ago stays out of both the total and deletion,
        // while an older one is treated like any file.
        if (info.fileName().endsWith(u".part"_s) && now - modified < dayMs) continue;
        records.append({info.absoluteFilePath(), info.size(), modified});
    }
    // The sort is stable, so files with equal times keep their walk order.
    std::stable_sort(records.begin(), records.end(),
                     [](const Cached& a, const Cached& b) { return a.lastUse < b.lastUse; });
    qint64 total = 0;
    for (const auto& r : records) total += r.size;
    qint64 freed = 0;
    QStringList emptied;
    for (const auto& r : records) {
        // Both tests run per file, oldest first. Example: limit 100 and files of 60, 50 and 40
        // bytes give a total of 150. Removing the 60 leaves 90, so the 50 and 40 stay unless they
        // are too old.
        const bool tooOld = maxAgeMs && now - r.lastUse > *maxAgeMs;
        const bool tooBig = maxBytes && total > *maxBytes;
        if (!tooOld && !tooBig) continue;
        // A file that cannot be removed keeps its size in the total, so the size test stays true
        // for the next, newer files.
        if (!QFile::remove(r.path)) continue;
        total -= r.size;
        freed += r.size;
        // Only direct parents of removed files are queued, so an outer folder emptied this way
        // stays.
        const QString parent = QFileInfo(r.path).absolutePath();
        if (!emptied.contains(parent)) emptied.append(parent);
    }
    for (const auto& dir : emptied) {
        // Root is compared through `comparablePath`, so it survives even when trimming emptied it.
        if (comparablePath(dir) == comparablePath(root)) continue;
        QDir().rmdir(dir);  // only when empty
    }
    return freed;
}

void clearNow(const QString& folder, const QSet<QString>& keep) {
    QSet<QString> kept;
    // Kept paths are normalised once so that they match entries however they were written.
    for (const auto& path : keep) kept.insert(comparablePath(path));
    const QDir dir(folder);
    // A missing folder is no error and nothing is done.
    if (!dir.exists()) return;
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const auto& entry : entries) {
        if (kept.contains(comparablePath(entry.absoluteFilePath()))) continue;
        removeEntry(entry);
    }
}

}  // namespace

// The path is cleaned and its folder canonicalised, then the file name is appended unresolved, so
// a final link keeps its own name; an empty canonical folder means it does not exist.
QString comparablePath(const QString& path) {
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent.isEmpty()) return info.absoluteFilePath();
    return QDir::cleanPath(parent + u'/' + info.fileName());
}

// The check and the write run on a worker thread, and the time moves only when the last
// modification is a day or more before `now`, so repeated reads within a day cause no writes.
QCoro::Task<void> markUsed(QString file, QDateTime now) {
    auto marking = QtConcurrent::run([file, now] {
        const QFileInfo info = unresolved(file);
        // Links are skipped so their targets' times never change; a missing file is ignored.
        if (!info.exists() || info.isSymLink()) return;
        const QDateTime modified = info.lastModified();
        if (!modified.isValid() || now.toMSecsSinceEpoch() - modified.toMSecsSinceEpoch() < dayMs) return;
        QFile target(file);
        // ExistingOnly keeps the open from creating a file removed since the check, and a failed
        // open is ignored.
        if (target.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            target.setFileTime(now, QFileDevice::FileModificationTime);
    });
    co_await marking;
}

QCoro::Task<void> clearDirectory(QString folder, QSet<QString> keep) {
    // `folder` and `keep` are captured by value, so the worker holds its own copies while the
    // coroutine waits.
    auto clearing = QtConcurrent::run([folder, keep] { clearNow(folder, keep); });
    co_await clearing;
}

QCoro::Task<qint64> trimDirectory(QString folder, std::optional<std::chrono::milliseconds> maxAge,
                                  std::optional<qint64> maxBytes, QDateTime now) {
    // With neither limit set nothing is walked, and 0 bytes are reported freed.
    if (!maxAge && !maxBytes) co_return 0;
    std::optional<qint64> ageMs;
    // The duration and the time are turned into millisecond counts before being handed to the
    // worker.
    if (maxAge) ageMs = maxAge->count();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    auto trimming =
        QtConcurrent::run([folder, ageMs, maxBytes, nowMs] { return trimNow(folder, ageMs, maxBytes, nowMs); });
    co_return co_await trimming;
}

}  // namespace local_files
