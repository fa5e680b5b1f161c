// The local copies of sent files (see media.h): which copies are ours to delete, and the move
// of a sent copy into the media cache once the server has its message. Best effort throughout:
// what cannot be moved or deleted stays for the next start-up's clearing.

#include "data/matrix/media.h"
#include "data/stores/media_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

QString cleaned(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isPickerFolder(const QString& name) {
    static const QRegularExpression pattern(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_s);
    return pattern.match(name).hasMatch();
}

}  // namespace

bool Media::isSendCopy(const QString& path) const {
    return media_names::isInside(core_->cacheFolder, path) && !media_names::isInside(core_->mediaFolder, path) &&
           cleaned(path) != cleaned(core_->mediaFolder);
}

void Media::dropSendCopy(const QString& path) {
    if (isSendCopy(path) && QFileInfo(path).isFile()) QFile::remove(path);
}

void Media::dropEmptyParent(const QString& path) {
    const QString folder = QFileInfo(cleaned(path)).absolutePath();
    if (!media_names::isInside(core_->cacheFolder, folder)) return;  // the cache folder itself, or outside it
    QDir dir(folder);
    if (dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) QDir().rmdir(folder);
}

void Media::dropPickerOriginal(const QString& path) {
    const QFileInfo info(cleaned(path));
    if (!info.fileName().startsWith(u"scaled_"_s) || info.absolutePath() != cleaned(core_->cacheFolder)) return;
    const QString fullName = info.fileName().mid(7);
    if (fullName.isEmpty()) return;
    const QDir cache(core_->cacheFolder);
    for (const auto& entry : cache.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!isPickerFolder(entry.fileName())) continue;
        const QString candidate = QDir(entry.absoluteFilePath()).filePath(fullName);
        bool stillUsed = false;
        for (const auto& original : std::as_const(core_->localOriginals))
            if (cleaned(original) == cleaned(candidate)) stillUsed = true;
        if (stillUsed || !QFileInfo::exists(candidate)) continue;
        QFile::remove(candidate);
        dropEmptyParent(candidate);
    }
}

void Media::dropCopies(const QString& txid, const QString& path) {
    core_->localOriginals.remove(txid);
    dropSendCopy(path);
    dropEmptyParent(path);
    dropPickerOriginal(path);
}

void Media::delivered(const QString& txid, const QString& eventId, const QString& fileName) {
    // The library keeps no outbox copies of files: they are uploaded before their event is queued.
    const auto found = core_->localOriginals.find(txid);
    if (found == core_->localOriginals.end()) return;
    const QString path = *found;
    if (!isSendCopy(path)) return;  // the user's own file: shown from where it is
    const auto target = cacheFile(eventId, fileName);
    bool moved = false;
    if (target && QDir().mkpath(QFileInfo(*target).absolutePath())) {
        QFile::remove(*target);
        moved = QFile::rename(path, *target);
    }
    if (moved) {
        core_->localOriginals[txid] = *target;
    } else {
        core_->localOriginals.remove(txid);
        QFile::remove(path);
    }
    dropEmptyParent(path);
    dropPickerOriginal(path);
}

void Media::discardLocalCopies(const matrix::Event& event) {
    const QString txid = event.txnOrEventId();
    const auto found = core_->localOriginals.find(txid);
    if (found == core_->localOriginals.end()) return;
    const QString path = *found;
    dropCopies(txid, path);
}

void Media::dropPreparedCopy(const matrix_chat_service::Preparing& record) {
    dropCopies(record.txid, record.file.path);
}
