#pragma once

// The memory of uploads: a file the user already sent can be sent again by its
// content address instead of being uploaded twice. At most 500 uploads, kept in
// sent_files.json in the media cache folder as one JSON object, file key ->
// {"msgtype", "url", "info", "at"}, written beside itself with ".tmp" and then
// renamed over the old file.
//
// A file key is kind + "::" + the SHA-256 of the file's whole content in lower-case
// hex, so two different files never share a remembered upload.

#include "platform/async/serial_chain.h"

#include <QList>
#include <QString>

#include <boost/json/object.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

// One remembered upload.
struct SentMedia {
    QString msgtype;           // "m.image", "m.video", "m.file", ...
    QString url;               // "mxc://" address of the upload
    boost::json::object info;  // the "info" of the sent content, as it came
    qint64 at = 0;             // when remembered, ms since the epoch

    bool operator==(const SentMedia&) const = default;

    // None unless "url" is an "mxc://" text and "msgtype" a text; "info" empty when not an object.
    static std::optional<SentMedia> fromContent(const boost::json::object& content, qint64 at);
    boost::json::object toJson() const;
    // The content that sends the upload again; the sender adds a caption and its own keys.
    boost::json::object content(const QString& fileName) const;
};

class SentFiles : public std::enable_shared_from_this<SentFiles> {
public:
    static constexpr int limit = 500;
    static inline const QString fileName = QStringLiteral("sent_files.json");

    // `path` is the memory's file; its folder is made on the first save.
    explicit SentFiles(QString path) : path_(std::move(path)) {}

    QCoro::Task<std::optional<SentMedia>> lookup(QString key);
    // Completes once the save is written (a failed write is only logged).
    QCoro::Task<void> remember(QString key, SentMedia media);
    // Forgets every upload at this address; writes only when something went.
    QCoro::Task<void> forgetUrl(QString url);

private:
    using Entries = QList<std::pair<QString, SentMedia>>;  // insertion order

    QCoro::Task<void> load();
    QCoro::Task<void> save();

    QString path_;
    std::optional<Entries> entries_;
    async::SerialChain writes_;
};

namespace sent_files {

// Hashes the whole file on a worker thread, reading it in pieces. Throws
// ChatException when the file cannot be opened or read.
QCoro::Task<QString> sentFileKey(QString path, QString kind);

// The memory's JSON text and its reading; a text that is not a JSON object is empty.
[[nodiscard]] QList<std::pair<QString, SentMedia>> decode(const QByteArray& text);
QByteArray encode(const QList<std::pair<QString, SentMedia>>& entries);

}  // namespace sent_files
