/*
 * Records and reads back a byte mark for a file, first as a user extended attribute and, when
 * setting one fails, as a percent-encoded line appended to a side record beside the file. mark
 * tries the attribute, then the record, and reports which one took. markOf reads the attribute
 * first and falls back to the record, so an attribute wins over a record line for the same file.
 */
#include "platform/desktop/kept_mark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/xattr.h>


using namespace Qt::StringLiterals;

namespace kept_mark {

namespace {

// The side record lives in the same folder as the file, so all files of one folder share one
// record.
QString recordPath(const QString& path) {
    const QFileInfo info(path);
    return info.dir().filePath(kSideRecordName.toString());
}

// One line per mark: the percent-encoded file name, a space, the percent-encoded text, so
// that neither a name nor the text can break the line apart.
QByteArray recordLine(const QString& name, const QByteArray& text) {
    // Percent-encoding leaves no spaces or newlines in either part, so the first space splits the
    // line; a name "a b.txt" is written as "a%20b.txt".
    return QUrl::toPercentEncoding(name) + ' ' + text.toPercentEncoding() + '\n';
}

}  // namespace

bool setAttribute(const QString& path, const QByteArray& text) {
    const QByteArray file = QFile::encodeName(path);
    // Flags 0: create the attribute, or replace an earlier value.
    return ::setxattr(file.constData(), kAttribute, text.constData(), size_t(text.size()), 0) == 0;
}

std::optional<QByteArray> attributeOf(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    // A first call with no buffer asks only for the value's size; a missing attribute gives -1 and
    // so no value, and values over 64 KiB are refused.
    const ssize_t size = ::getxattr(file.constData(), kAttribute, nullptr, 0);
    if (size < 0 || size > 64 * 1024) return std::nullopt;
    QByteArray value(size, Qt::Uninitialized);
    // The value may change between the two calls, so this read may fail or return fewer bytes; the
    // array is cut to what it actually returned.
    const ssize_t read = ::getxattr(file.constData(), kAttribute, value.data(), size_t(value.size()));
    if (read < 0) return std::nullopt;
    value.truncate(read);
    return value;
}

bool addToSideRecord(const QString& path, const QByteArray& text) {
    QFile record(recordPath(path));
    // Append mode creates the record when missing and never rewrites earlier lines, so marking the
    // same file again adds a second line.
    if (!record.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    const QByteArray line = recordLine(QFileInfo(path).fileName(), text);
    return record.write(line) == line.size() && record.flush();
}

std::optional<QByteArray> sideRecordOf(const QString& path) {
    QFile record(recordPath(path));
    if (!record.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray name = QUrl::toPercentEncoding(QFileInfo(path).fileName());
    std::optional<QByteArray> found;
    // Every line for the name is read and the last one kept, so the latest mark wins; lines
    // without a space, or starting with one, are skipped.
    while (!record.atEnd()) {
        const QByteArray line = record.readLine().trimmed();
        const qsizetype space = line.indexOf(' ');
        if (space > 0 && line.left(space) == name) found = QByteArray::fromPercentEncoding(line.mid(space + 1));
    }
    return found;
}

Where mark(const QString& path, const QByteArray& text) {
    // Only regular files are marked; a folder or a missing path gets no mark in either place.
    if (!QFileInfo(path).isFile()) return Where::nowhere;
    if (setAttribute(path, text)) return Where::attribute;
    if (addToSideRecord(path, text)) return Where::sideRecord;
    return Where::nowhere;
}

std::optional<QByteArray> markOf(const QString& path) {
    if (auto value = attributeOf(path)) return value;
    return sideRecordOf(path);
}

}  // namespace kept_mark
