#pragma once

// Sends one large local file to the maker's upload API in numbered parts, a few at a time,
// and answers the mxc address under which the server publishes the assembled file. Rides out
// network trouble by repeating requests, resumes an upload an earlier attempt left unfinished
// (by the caller's key, for the life of the uploader), and stops when the caller asks.

#include "platform/http/http_client.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <boost/json/fwd.hpp>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

// Why an upload ended without a file; only the names matter (they appear in the failure's text).
enum class PartUploadProblem { tooLarge, busy, noRoom, unavailable, refused, stopped };

namespace part_uploader {

// "tooLarge".
QString problemName(PartUploadProblem problem);
// "PartUploadProblem.tooLarge".
QString problemText(PartUploadProblem problem);

// The web API base with the path /api/upload/v1.
QUrl defaultPartUploadUri();

}  // namespace part_uploader

// The uploader's own failure. Callers show toString() as the failure's message.
class PartUploadFailed : public std::exception {
public:
    explicit PartUploadFailed(PartUploadProblem problem, std::optional<QString> detail = std::nullopt);
    PartUploadProblem problem() const { return problem_; }
    const std::optional<QString>& detail() const { return detail_; }
    // "PartUploadFailed(refused, part 400)"; the word null without a detail.
    QString toString() const;
    const char* what() const noexcept override { return what_.constData(); }

private:
    PartUploadProblem problem_;
    std::optional<QString> detail_;
    QByteArray what_;
};

// The server's description of one upload.
struct Upload {
    QString id;
    QString state;          // "receiving", "done", "failed"; any other word: the server is still working
    qint64 partSize = 0;    // bytes per part, at least 1
    QList<qint64> missing;  // part numbers not yet received, in the server's order
    qint64 received = 0;    // parts received so far, within 0 ... parts
    std::optional<QString> contentUri;
    std::optional<QString> error;

    bool operator==(const Upload&) const = default;

    // Nothing for a value that is no object, lacks or mistypes a required key, or has a
    // "part_size" or "parts" below 1.
    static std::optional<Upload> of(const boost::json::value& value);
};

// A failed read of the file being uploaded.
class PartSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the uploader reads from.
class PartSource {
public:
    virtual ~PartSource() = default;
    virtual qint64 length() const = 0;
    // Up to count bytes from offset; fewer at the end.
    [[nodiscard]] virtual QCoro::Task<QByteArray> read(qint64 offset, qint64 count) = 0;
    virtual void close() = 0;
};

// A local file, opened for each read only (off the event loop's thread), so nothing stays open.
class FilePartSource : public PartSource {
public:
    // Throws PartSourceError when the file cannot be found or is no regular file.
    static std::shared_ptr<FilePartSource> open(const QString& path);

    qint64 length() const override { return length_; }
    [[nodiscard]] QCoro::Task<QByteArray> read(qint64 offset, qint64 count) override;
    void close() override {}

private:
    FilePartSource(QString path, qint64 length) : path_(std::move(path)), length_(length) {}
    QString path_;
    qint64 length_;
};

class PartUploader {
public:
    // Lets go of the connection; later calls fail as closed (in-flight ones finish).
    void close();
    using TokenRead = std::function<std::optional<QString>()>;
    using Progress = std::function<void(qint64 sent, qint64 total)>;
    using StopTest = std::function<bool()>;
    // A monotonic clock.
    using Clock = std::function<std::chrono::milliseconds()>;

    struct Timing {
        int workers = 4;                              // parts in flight at once
        std::chrono::milliseconds pause{2000};        // between two tries, and before a repeated finish
        std::chrono::milliseconds patience{600000};   // longest time without a definite answer
        std::chrono::milliseconds poll{1000};         // between two state requests while the server works
        std::chrono::milliseconds deadline{2400000};  // longest transfer phase
        std::chrono::milliseconds timeout{60000};     // for the head of each answer, and again for its body
    };

    struct Options {
        QUrl base = part_uploader::defaultPartUploadUri();
        Timing timing;
        Clock now;                             // the steady clock when empty
        std::shared_ptr<http::Client> client;  // one of its own when empty
    };

    explicit PartUploader(TokenRead token);
    PartUploader(TokenRead token, Options options);
    ~PartUploader();
    PartUploader(const PartUploader&) = delete;
    PartUploader& operator=(const PartUploader&) = delete;

    // The largest file the server takes, or nothing on any trouble. Never fails.
    [[nodiscard]] QCoro::Task<std::optional<qint64>> maxSize();

    // The mxc address of the finished file. Fails with PartUploadFailed, or with what reading
    // the source raised. An upload that ended unavailable is resumed by a later call with the
    // same key.
    [[nodiscard]] QCoro::Task<QString> upload(std::shared_ptr<PartSource> source, QString type, QString name,
                                              Progress progress, QString key, StopTest stop);

    struct State;

private:
    std::shared_ptr<State> state_;
};
