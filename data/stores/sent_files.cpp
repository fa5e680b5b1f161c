/*
 * Remembers finished uploads by a hash of the file's content, so the same file can be sent again
 * by its address instead of being uploaded a second time. sentFileKey hashes a file on a worker
 * thread. lookup, remember and forgetUrl each start by awaiting load, which reads and decodes the
 * JSON file once and keeps the list in entries_. remember and forgetUrl change that list and then
 * call save. save encodes the list at that moment and hands a worker-thread write to writes_; the
 * write goes to a ".tmp" file that is then renamed over the real one.
 */
#include "data/stores/sent_files.h"

#include "data/model/chat_error.h"
#include "platform/json/json.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <filesystem>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

std::optional<SentMedia> SentMedia::fromContent(const bj::object& content, qint64 at) {
    const auto* url = content.if_contains("url");
    const auto* msgtype = content.if_contains("msgtype");
    if (!url || !url->is_string() || !msgtype || !msgtype->is_string()) return std::nullopt;
    SentMedia media;
    media.url = json::toQString(url->get_string());
    if (!media.url.startsWith(u"mxc://"_s)) return std::nullopt;
    media.msgtype = json::toQString(msgtype->get_string());
    if (const auto* info = content.if_contains("info"); info && info->is_object()) media.info = info->get_object();
    media.at = at;
    return media;
}

// This is the stored form, and unlike content() it carries "at", which decode reads back to order
// entries by age.
bj::object SentMedia::toJson() const {
    bj::object o;
    o["msgtype"] = json::toValue(msgtype);
    o["url"] = json::toValue(url);
    o["info"] = info;
    o["at"] = at;
    return o;
}

// Both "body" and "filename" get the file name given here, not a stored one. "at" stays out
// because it is only bookkeeping.
bj::object SentMedia::content(const QString& fileName) const {
    bj::object o;
    o["msgtype"] = json::toValue(msgtype);
    o["body"] = json::toValue(fileName);
    o["filename"] = json::toValue(fileName);
    o["url"] = json::toValue(url);
    o["info"] = info;
    return o;
}

namespace sent_files {

// Entries come back in the JSON object's key order. A value that is not an object, or that
// fromContent rejects, is skipped. An "at" that is missing or not an int64 becomes 0, which makes
// that entry the oldest when remember trims the list.
QList<std::pair<QString, SentMedia>> decode(const QByteArray& text) {
    QList<std::pair<QString, SentMedia>> entries;
    auto object = json::parseObject(text);
    if (!object) return entries;
    for (const auto& item : *object) {
        if (!item.value().is_object()) continue;
        const auto& entry = item.value().get_object();
        const auto* at = entry.if_contains("at");
        const qint64 time = at && at->is_int64() ? at->as_int64() : 0;
        if (auto media = SentMedia::fromContent(entry, time))
            entries.append({json::toQString(item.key()), std::move(*media)});
    }
    return entries;
}

// Each entry becomes one key of a single object; if a key appears twice, the later entry's value
// wins.
QByteArray encode(const QList<std::pair<QString, SentMedia>>& entries) {
    bj::object object;
    for (const auto& entry : entries) object[json::fromQString(entry.first)] = entry.second.toJson();
    return json::writeBytes(object);
}

namespace {

struct Hashed {
    QString hex;
    QString error;  // empty on success
};

// The file is read in pieces of 1 MiB, so memory use does not grow with file size. An open or read
// failure returns the QFile error text and no hash. An empty file hashes as empty content.
Hashed hashFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {{}, file.errorString()};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        // QFile::read returns -1 on an error, and 0 only at the end of the file.
        if (got < 0) return {{}, file.errorString()};
        if (got == 0) break;
        hash.addData(QByteArrayView(buffer.constData(), got));
    }
    return {QString::fromLatin1(hash.result().toHex()), {}};
}

// The folder is created first. A short write or a failed flush removes the temporary file and
// returns false. Only a finished temporary file is renamed, so the target file holds either the
// old text or the new text, never part of one. A rename error also returns false.
bool writeReplacing(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString temporary = path + u".tmp"_s;
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (out.write(text) != text.size() || !out.flush()) {
        out.close();
        QFile::remove(temporary);
        return false;
    }
    out.close();
    std::error_code error;
    std::filesystem::rename(temporary.toStdString(), path.toStdString(), error);  // replaces at once
    return !error;
}

}  // namespace

// For example, kind "m.image" gives "m.image::" followed by 64 lower-case hex digits. The hashing
// runs on a worker thread while this coroutine waits.
QCoro::Task<QString> sentFileKey(QString path, QString kind) {
    auto hashing = QtConcurrent::run([path] { return hashFile(path); });
    const Hashed hashed = co_await hashing;
    if (!hashed.error.isEmpty())
        throw ChatException(ChatError::unknown, u"sent files: cannot read the file: "_s + hashed.error);
    co_return kind + u"::"_s + hashed.hex;
}

}  // namespace sent_files

// The list is loaded once; after that, every call returns at once. A missing or unreadable file
// reads as empty bytes, which decode turns into no entries.
QCoro::Task<void> SentFiles::load() {
    if (entries_) co_return;
    const QString path = path_;
    auto reading = QtConcurrent::run([path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return QByteArray();
        return file.readAll();
    });
    const QByteArray text = co_await reading;
    // Without this second check, a load that finished later would replace a list that remember or
    // forgetUrl had already changed in the meantime.
    if (entries_) co_return;  // a load that overlapped this one stored first
    entries_ = sent_files::decode(text);
}

// The shared_ptr keeps this object alive across the await. The scan is linear and returns the
// first entry with an equal key.
QCoro::Task<std::optional<SentMedia>> SentFiles::lookup(QString key) {
    auto self = shared_from_this();
    co_await load();
    for (const auto& entry : *entries_)
        if (entry.first == key) co_return entry.second;
    co_return std::nullopt;
}

// An existing entry with the same key is removed first, so each key appears once and the new entry
// goes to the end. The list is then trimmed and saved.
QCoro::Task<void> SentFiles::remember(QString key, SentMedia media) {
    auto self = shared_from_this();
    co_await load();
    entries_->removeIf([&](const auto& entry) { return entry.first == key; });
    entries_->append({key, std::move(media)});
    // The list is trimmed by age, not by position. The stable sort keeps insertion order among
    // equal "at" values. For example, with 501 entries, the single one with the smallest "at"
    // goes; if several share it, the earliest inserted goes.
    if (entries_->size() > limit) {
        auto byAge = *entries_;
        std::stable_sort(byAge.begin(), byAge.end(),
                         [](const auto& a, const auto& b) { return a.second.at < b.second.at; });
        QSet<QString> gone;
        // The count of entries to drop is size minus limit, read from entries_, which does not
        // change inside this loop.
        for (qsizetype i = 0; i < entries_->size() - limit; ++i) gone.insert(byAge[i].first);
        entries_->removeIf([&](const auto& entry) { return gone.contains(entry.first); });
    }
    co_await save();
}

// A save only happens when removeIf reports that at least one entry was removed.
QCoro::Task<void> SentFiles::forgetUrl(QString url) {
    auto self = shared_from_this();
    co_await load();
    const auto removed = entries_->removeIf([&](const auto& entry) { return entry.second.url == url; });
    if (removed > 0) co_await save();
}

namespace {
// A failed write is only logged and never thrown, so the caller of save does not see the failure.
QCoro::Task<void> writeStep(QString path, QByteArray text) {
    auto writing = QtConcurrent::run([path, text] { return sent_files::writeReplacing(path, text); });
    const bool ok = co_await writing;
    if (!ok) qWarning().noquote() << "sent files: the memory could not be written";
}
}  // namespace

QCoro::Task<void> SentFiles::save() {
    if (!entries_) co_return;
    // Encoded now, so later changes do not alter this write.
    auto step = [path = path_, text = sent_files::encode(*entries_)] { return writeStep(path, text); };
    co_await writes_.run(step);
}
