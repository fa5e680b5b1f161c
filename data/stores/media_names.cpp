/*
 * Builds file names for outside references by hashing them, and checks that a name or a path stays
 * within a folder by path text alone, without resolving links.
 */
#include "data/stores/media_names.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace media_names {

QString fileNameOf(const QString& reference, const QString& suffix) {
    const QByteArray digest = QCryptographicHash::hash(reference.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(digest) + suffix;
}

std::optional<QString> pathInside(const QString& folder, const QString& name) {
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\') ||
        name.contains(QChar(0)))
        return std::nullopt;
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString path = QDir::cleanPath(root + u'/' + name);
    // The clean path must still be one level below the folder.
    if (QFileInfo(path).absolutePath() != root) return std::nullopt;
    return path;
}

bool isInside(const QString& folder, const QString& path) {
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added slash keeps "/m/avatars2/x" from counting as inside "/m/avatars", and cleaning
    // strips a trailing slash, so the folder itself never passes.
    return cleaned.startsWith(root + u'/') && cleaned.size() > root.size() + 1;
}

}  // namespace media_names
