/*
 * Keeps name and token pairs as one JSON object in a single file. Each call runs a
 * read-modify-write of the whole file on a worker and rethrows the worker's failure at its await.
 * Writes go to a 0600 part file that is renamed over the target. An empty object deletes the file.
 */
#include "platform/matrix/token_keeper.h"

#include "platform/json/json.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

namespace bj = boost::json;

// The message holds only the path and the step that failed, never a token.
[[noreturn]] void fail(const QString& path, const char* what) {
    throw ClientError(ClientError::Kind::storeFailed, u"token file: "_s + QString::fromUtf8(what) + u' ' + path);
}

// A missing file reads as no names. A file that does not parse as a JSON object also reads as
// empty, so the next write replaces it.
bj::object readAll(const QString& path) {
    QFile file(path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) fail(path, "cannot read");
    const auto parsed = json::parse(file.readAll());
    return parsed && parsed->is_object() ? parsed->get_object() : bj::object{};
}

// open() makes the part file 0600 itself, so the token is never readable by others, not even for
// the moment before a chmod.
void writeAll(const QString& path, const bj::object& names) {
    // No names left means the file goes; removing a file that is already gone succeeds.
    if (names.empty()) {
        if (QFile::exists(path) && !QFile::remove(path)) fail(path, "cannot remove");
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) fail(folder, "cannot create");
    // The part file sits beside the target, so the rename stays within one folder and replaces the
    // old file in one step.
    const QByteArray part = QFile::encodeName(path + u".part"_s);
    const std::string bytes = bj::serialize(names);
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) fail(path, "cannot write");
    ::fchmod(fd, 0600);  // a part file a crash left keeps its old mode otherwise
    // A short write counts as failure, and fsync runs before the rename so the renamed file holds
    // the bytes.
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // On failure the part file is dropped and the old token file stays as it was.
    if (!written || ::rename(part.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(part.constData());
        fail(path, "cannot write");
    }
}

}  // namespace

QCoro::Task<std::optional<QString>> FileTokenKeeper::read(QString name) {
    const QString path = path_;
    // Named before the await: GCC 12 destroys a temporary inside a co_await expression twice.
    auto reading = detail::offThread([path, name]() -> std::optional<QString> {
        const auto names = readAll(path);
        const auto* found = names.if_contains(name.toStdString());
        if (!found || !found->is_string()) return std::nullopt;
        return json::toQString(found->get_string());
    });
    auto attempt = co_await reading;
    co_return attempt.take();
}

// The lambda returns true because offThread needs a value type for its Attempt.
QCoro::Task<void> FileTokenKeeper::write(QString name, QString token) {
    const QString path = path_;
    auto writing = detail::offThread([path, name, token] {
        auto names = readAll(path);
        names[name.toStdString()] = json::toValue(token);
        writeAll(path, names);
        return true;
    });
    auto attempt = co_await writing;
    attempt.take();
}

QCoro::Task<void> FileTokenKeeper::remove(QString name) {
    const QString path = path_;
    auto removing = detail::offThread([path, name] {
        auto names = readAll(path);
        // Only a name that was present causes a rewrite.
        if (names.erase(name.toStdString())) writeAll(path, names);
        return true;
    });
    auto attempt = co_await removing;
    attempt.take();
}

}  // namespace matrix
