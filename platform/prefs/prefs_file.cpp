/*
 * Reads, repairs and replaces the preference file. Reading parses without a turn and takes one
 * only when that parse fails; it then either finds a readable file or moves the broken one aside.
 * Applying changes takes the turn (the in-process mutex, then the lock file), parses the file as
 * it is now, lays the changes over it and writes a complete ".part" file that is renamed over the
 * original. The FileTurn lives across the whole read, merge and rename, so no other writer's
 * change can land between the read and the rename.
 */
#include "platform/prefs/prefs_file.h"

#include "platform/json/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace prefs {

namespace {

// Writers in one process take turns here as well: the lock file alone is meant
// for other processes.
QMutex& writersInProcess() {
    static QMutex mutex;
    return mutex;
}

// Five seconds of waiting for the lock file before a writer gives up with PrefsError.
constexpr int lockWaitMs = 5000;
// Caps the search for a free name: ".broken", then ".broken.2" up to ".broken.100".
constexpr int maxBrokenCopies = 100;

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

class FileTurn {
public:
    // Members are built in declaration order, so the in-process mutex is held before the lock file
    // is tried; when tryLock fails, the throw unwinds the already-built locker and the mutex is
    // released.
    explicit FileTurn(const QString& path) : inProcess_(&writersInProcess()), lock_(path + u".lock"_s) {
        if (!lock_.tryLock(lockWaitMs)) throw PrefsError(u"prefs: %1 is locked by another writer"_s.arg(path));
    }

private:
    QMutexLocker<QMutex> inProcess_;
    QLockFile lock_;
};

struct Parsed {
    bool exists = false;
    std::optional<Values> values;  // none: cannot be read or parsed
};

Parsed parseFile(const QString& path) {
    const QFileInfo info(path);
    // A dangling symbolic link counts as present rather than missing; it then fails isFile and
    // reads as broken.
    if (!info.exists() && !info.isSymLink()) return {false, Values{}};
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) return {true, std::nullopt};
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) return {true, std::nullopt};
    const auto object = json::parseObject(text);
    if (!object) return {true, std::nullopt};
    Values values;
    // Each member of the top-level object becomes one entry, whatever its JSON kind.
    for (const auto& member : *object) values.insert(json::toQString(member.key()), member.value());
    return {true, std::move(values)};
}

QString setAside(const QString& path) {
    for (int n = 1; n <= maxBrokenCopies; ++n) {
        const QString target = n == 1 ? path + u".broken"_s : path + u".broken.%1"_s.arg(n);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) continue;
        // rename(2) would replace a copy that appeared meanwhile; link-then-unlink
        // cannot, but fails for folders, which only rename can move.
        const QByteArray from = QFile::encodeName(path), to = QFile::encodeName(target);
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return target;
        }
        // EEXIST means the name was taken since the check, so the next number is tried; any other
        // link failure falls back to rename.
        if (errno == EEXIST) continue;
        if (::rename(from.constData(), to.constData()) == 0) return target;
        throw PrefsError(u"prefs: cannot keep the broken %1 aside: %2"_s.arg(path, systemError()));
    }
    throw PrefsError(u"prefs: cannot keep the broken %1 aside: too many broken copies"_s.arg(path));
}

// Flushes the folder entry so the rename survives a crash; a folder that cannot be opened is
// skipped silently.
void syncFolder(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: the rename itself is already atomic
    ::close(fd);
}

QByteArray encode(const Values& values) {
    boost::json::object object;
    // The object is filled in the map's sorted key order.
    for (auto it = values.cbegin(); it != values.cend(); ++it) object[json::fromQString(it.key())] = it.value();
    return json::writeBytes(object);
}

void writeReplacing(const QString& path, const QByteArray& text, const std::function<bool()>& beforeRename) {
    const QString partPath = path + u".part"_s;
    QFile part(partPath);
    // Truncate drops whatever an earlier failed or abandoned write left in the ".part" file.
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw PrefsError(u"prefs: cannot write %1: %2"_s.arg(partPath, part.errorString()));
    // Every failure after the open closes and deletes the partial file before throwing, so the
    // original file is never touched.
    const auto fail = [&](const QString& why) {
        part.close();
        QFile::remove(partPath);
        throw PrefsError(u"prefs: cannot write %1: %2"_s.arg(partPath, why));
    };
    // The settings are the user's alone, also where an older version left them readable.
    part.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (part.write(text) != text.size() || !part.flush()) fail(part.errorString());
    // The bytes must be on disk before the rename makes them the file; otherwise a crash after the
    // rename could leave a short file.
    if (::fsync(part.handle()) != 0) fail(systemError());
    part.close();
    // Closing can itself report a write error.
    if (part.error() != QFileDevice::NoError) fail(part.errorString());

    // An abandoned write leaves the complete ".part" file in place and the original unchanged.
    if (beforeRename && !beforeRename()) throw PrefsError(u"prefs: write of %1 interrupted"_s.arg(path));

    if (::rename(QFile::encodeName(partPath).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = systemError();
        QFile::remove(partPath);
        throw PrefsError(u"prefs: cannot replace %1: %2"_s.arg(path, why));
    }
    syncFolder(path);
}

}  // namespace

// Only a folder made here is restricted to its owner; an existing folder keeps its permissions. A
// path that exists as a non-folder also fails.
void makeFolderFor(const QString& path) {
    if (path.isEmpty()) throw PrefsError(u"prefs: no file name"_s);
    const QString folder = QFileInfo(path).absolutePath();
    const bool made = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw PrefsError(u"prefs: cannot make the folder %1"_s.arg(folder));
    if (made) QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

LoadedFile loadPrefsFile(const QString& path) {
    // Readers need no turn: a rename replaces the file whole.
    if (auto parsed = parseFile(path); parsed.values) return {std::move(*parsed.values), std::nullopt};
    // Look again while writers wait: one may have just replaced the broken file.
    FileTurn turn(path);
    // Still broken under the turn: it is moved aside while no writer can replace it.
    auto parsed = parseFile(path);
    if (parsed.values) return {std::move(*parsed.values), std::nullopt};
    return {Values{}, setAside(path)};
}

void applyToPrefsFile(const QString& path, const Changes& changes, const Values& whenBroken,
                      const std::function<bool()>& beforeRename) {
    // The turn spans read, merge and rename, so changes another writer landed before it are kept.
    FileTurn turn(path);
    auto parsed = parseFile(path);
    if (!parsed.values) {
        // If setAside throws, nothing is written; otherwise the changes go over the writer's own
        // view instead of an empty map.
        setAside(path);
        parsed.values = whenBroken;
    }
    Values values = std::move(*parsed.values);
    // Example: file {a:1, b:2} with changes {b: none, c:3} becomes {a:1, c:3}.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value()) values.insert(it.key(), *it.value());
        else values.remove(it.key());
    }
    writeReplacing(path, encode(values), beforeRename);
}

}  // namespace prefs
