/*
 * Keeps the bytes of outgoing files in one folder under random UUID names with a sanitized suffix,
 * readable and writable by the owner only. remove() refuses any path that does not resolve
 * directly into the folder, and removeOlderThan() clears files by their modification time.
 */
#include "platform/matrix/outbox.h"

#include "platform/matrix/matrix_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {
// Only letters and digits survive in a suffix: a name made here can never leave the folder.
QString cleanSuffix(const QString& suffix) {
    QString out;
    for (QChar c : suffix)
        if (c.isLetterOrNumber() && c.unicode() < 128) out += c;
    // Example: "tar.gz" becomes "targz", and "../é" becomes empty, which gives a name with no dot;
    // at most 16 characters stay.
    return out.left(16);
}
}  // namespace

OutboxFiles::OutboxFiles(QString folder) : folder_(std::move(folder)) {}

QString OutboxFiles::put(const QByteArray& bytes, const QString& suffix) {
    QDir().mkpath(folder_);
    const QString clean = cleanSuffix(suffix);
    const QString name = QUuid::createUuid().toString(QUuid::Id128) + (clean.isEmpty() ? QString() : u'.' + clean);
    const QString path = QDir(folder_).filePath(name);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // partial file under the final name.
    QSaveFile file(path);
    // The bytes of files being sent are the user's alone.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit())
        throw ClientError(ClientError::Kind::storeFailed, u"outbox: cannot write "_s + path);
    return path;
}

QString OutboxFiles::putCopy(const QString& sourcePath) {
    QDir().mkpath(folder_);
    const QString clean = cleanSuffix(QFileInfo(sourcePath).suffix());
    const QString name = QUuid::createUuid().toString(QUuid::Id128) + (clean.isEmpty() ? QString() : u'.' + clean);
    const QString path = QDir(folder_).filePath(name);
    if (!QFile::copy(sourcePath, path))
        throw ClientError(ClientError::Kind::storeFailed, u"outbox: cannot copy "_s + sourcePath);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);  // not the source's mode
    return path;
}

bool OutboxFiles::remove(const QString& storedPath) {
    const QString folder = QFileInfo(folder_).canonicalFilePath();
    const QFileInfo info(storedPath);
    // Canonical paths resolve links and "..", so only a file directly inside the folder matches. A
    // missing folder gives an empty canonical path and refuses everything.
    if (folder.isEmpty() || !info.exists() || info.canonicalPath() != folder) return false;
    return QFile::remove(info.canonicalFilePath());
}

int OutboxFiles::removeOlderThan(std::chrono::hours maxAge) {
    // Example: the default 168 hours moves the limit 604800 seconds back.
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-qint64(maxAge.count()) * 3600);
    int removed = 0;
    const auto files = QDir(folder_).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const auto& info : files)
        if (info.lastModified().toUTC() < limit && QFile::remove(info.absoluteFilePath())) ++removed;
    return removed;
}

}  // namespace matrix
