#include "data/stores/downloads.h"

#include "data/model/chat_error.h"
#include "data/model/matrix_errors.h"
#include "platform/desktop/kept_mark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace downloads {

namespace {

[[noreturn]] void fail(const QString& message) {
    throw ChatException(ChatError::unknown, u"downloads: "_s + message);
}

// Characters that hide what a name is: C1 controls, DEL and the direction marks and
// overrides that can show "exe.pdf" for "fdp.exe".
bool hiding(char32_t c) {
    return c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x061c || c == 0xfeff;
}

QByteArray readAt(QFile& file, qint64 offset, qint64 length) {
    if (!file.seek(offset)) fail(u"cannot read "_s + file.fileName());
    QByteArray bytes = file.read(std::min(length, kCompareChunk));
    if (bytes.size() != std::min(length, kCompareChunk)) fail(u"cannot read "_s + file.fileName());
    return bytes;
}

qsizetype utf8Length(const QString& s) {
    return s.toUtf8().size();
}

}  // namespace

std::optional<QString> downloadsFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (base.isEmpty()) return std::nullopt;
    return QDir(base).filePath(kSubfolder.toString());
}

QString cleanName(const QString& name) {
    QString replaced;
    for (const char32_t c : name.toUcs4()) {
        if (hiding(c)) replaced += u'_';
        else replaced += QString::fromUcs4(&c, 1);
    }
    // The shared rule cuts to the last component, replaces controls and reserved
    // characters and fits the length.
    QString result = matrix_errors::safeFileName(replaced);
    qsizetype start = 0;
    while (start < result.size() && (result.at(start) == u'.' || result.at(start).isSpace())) ++start;
    result = result.mid(start);
    // An extension longer than the whole allowance is cut as well.
    while (utf8Length(result) > 200) result.chop(1);
    if (result.isEmpty()) return u"file"_s;
    return result;
}

QString candidateName(const QString& name, int n) {
    if (n == 0) return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype split = dot > 0 ? dot : name.size();
    return name.left(split) + u" ("_s + QString::number(n) + u')' + name.mid(split);
}

bool insideFolder(const QString& folder, const QString& path) {
    if (folder.isEmpty() || path.isEmpty()) return false;
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString full = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    if (QFileInfo(full).path() != root || full == root) return false;
    // A folder reached through a link is compared by where it really is.
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString realParent = QFileInfo(QFileInfo(full).path()).canonicalFilePath();
    return realRoot.isEmpty() || realRoot == realParent;
}

bool same(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly)) fail(u"cannot read "_s + a);
    if (!fb.open(QIODevice::ReadOnly)) fail(u"cannot read "_s + b);
    const qint64 length = fa.size();
    if (length != fb.size()) return false;
    if (length <= kWholeCompareLimit) {
        // Chunk by chunk: the same bytes as reading both whole, without holding 16 MiB.
        for (qint64 at = 0; at < length; at += kCompareChunk)
            if (readAt(fa, at, length - at) != readAt(fb, at, length - at)) return false;
        return true;
    }
    if (readAt(fa, 0, kCompareChunk) != readAt(fb, 0, kCompareChunk)) return false;
    const qint64 tail = length - kCompareChunk;
    return readAt(fa, tail, kCompareChunk) == readAt(fb, tail, kCompareChunk);
}

void markFromInternet(const QString& path) {
    kept_mark::mark(path, QByteArray(kInternetMark));
}

namespace {

// A received file never arrives ready to run.
constexpr auto kKeptMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

}  // namespace

QString keepIn(const QString& folder, const QString& source, const QString& name) {
    if (!QDir().mkpath(folder)) fail(u"cannot create "_s + folder);
    if (!QFileInfo(source).isFile()) fail(u"no file "_s + source);
    const QString kept = cleanName(name.isEmpty() ? QFileInfo(source).fileName() : name);
    const QDir dir(folder);
    // Far more than anyone keeps under one name; a bound instead of an endless walk.
    for (int n = 0; n < 10000; ++n) {
        const QString path = dir.filePath(candidateName(kept, n));
        if (!insideFolder(folder, path)) fail(u"a name outside the folder"_s);
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            const QString part = path + u".part"_s;
            QFile::remove(part);
            if (!QFile::copy(source, part)) fail(u"cannot copy to "_s + path);
            QFile::setPermissions(part, kKeptMode);
            if (!QFile::rename(part, path)) {
                QFile::remove(part);
                // Taken meanwhile: this name is compared again like any taken one.
                if (QFileInfo::exists(path)) {
                    --n;
                    continue;
                }
                fail(u"cannot copy to "_s + path);
            }
            markFromInternet(path);
            return path;
        }
        if (info.isFile() && !info.isSymLink() && same(path, source)) return path;
    }
    fail(u"no free name for "_s + kept);
}

// The pool hands back only its own exception type, so the failure travels as a value.
struct KeptOutcome {
    QString path;
    std::exception_ptr error;
};

QCoro::Task<QString> keepInLater(QString folder, QString source, QString name) {
    // Named before it is awaited: the compiler mishandles temporaries of co_await operands.
    QFuture<KeptOutcome> work = QtConcurrent::run([folder, source, name] {
        try {
            return KeptOutcome{keepIn(folder, source, name), nullptr};
        } catch (...) {
            return KeptOutcome{{}, std::current_exception()};
        }
    });
    const KeptOutcome outcome = co_await work;
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return outcome.path;
}

void saveCopy(const QString& source, const QString& target) {
    if (!QFileInfo(source).isFile()) fail(u"no file "_s + source);
    if (target.isEmpty()) fail(u"no place to save"_s);
    // Written beside the target and renamed over it: a failed copy leaves what was there.
    const QString part = target + u".part"_s;
    QFile::remove(part);
    if (!QFile::copy(source, part)) fail(u"cannot copy to "_s + target);
    QFile::setPermissions(part, kKeptMode);
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        fail(u"cannot copy to "_s + target);
    }
    markFromInternet(target);
}

QCoro::Task<void> saveCopyLater(QString source, QString target) {
    QFuture<std::exception_ptr> work = QtConcurrent::run([source, target]() -> std::exception_ptr {
        try {
            saveCopy(source, target);
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
    const std::exception_ptr error = co_await work;
    if (error) std::rethrow_exception(error);
}

}  // namespace downloads
