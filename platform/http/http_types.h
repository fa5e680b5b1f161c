#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace http {

using Headers = QList<QPair<QByteArray, QByteArray>>;
using Millis = std::chrono::milliseconds;

// Each limit is separate; an absent one does not apply.
struct Limits {
    std::optional<Millis> connect;  // TCP and TLS together
    std::optional<Millis> head;     // from the request being sent to the whole response head
    std::optional<Millis> stall;    // longest pause between two pieces of the body
    std::optional<Millis> body;     // from the whole head to the end of the body
    std::optional<Millis> total;    // the whole call
};

enum class Limit { connect, head, stall, total, body };

enum class FailureKind {
    couldNotConnect,  // name lookup, refused or unreachable
    tlsRefused,       // handshake failed or the certificate was not accepted
    timedOut,         // see HttpError::limit
    cancelled,
    connectionLost,  // the connection broke while sending or receiving
    badResponse,     // not HTTP, a body that cannot be decoded, a body cut short
    fileError,       // the download file cannot be written
    bodyError,       // the request body source failed
    tooLarge,        // the body went past Request::maxBodyBytes
};

class HttpError : public std::runtime_error {
public:
    HttpError(FailureKind kind, QString detail, std::optional<Limit> limit = std::nullopt);
    FailureKind kind() const { return kind_; }
    std::optional<Limit> limit() const { return limit_; }
    const QString& detail() const { return detail_; }

private:
    FailureKind kind_;
    QString detail_;
    std::optional<Limit> limit_;
};

// Cancels one call at any point; copies share the state. Cancelling before the call
// starts makes the call fail at once.
class CancelToken {
public:
    CancelToken();
    void cancel() const;
    bool isCancelled() const;
    // Runs when cancelled (at once when already cancelled); returns an id for unwatch.
    int watch(std::function<void()> onCancel) const;
    void unwatch(int id) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// A request body read piece by piece (files, generated content). Called on the event
// loop thread while the call runs.
class BodySource {
public:
    virtual ~BodySource() = default;
    virtual std::optional<qint64> size() const = 0;  // nullopt: unknown, sent chunked
    // Fills up to max bytes; 0 at the end; -1 on failure.
    virtual qint64 read(char* into, qint64 max) = 0;
};

struct Request {
    QByteArray method = "GET";
    QUrl url;
    // The path's segments are names (ids, state keys): one of only "." or ".." goes encoded, so
    // that no proxy on the way takes it for a step. QUrl itself keeps no such encoding.
    bool dotSegmentsAreNames = false;
    Headers headers;
    QByteArray body;  // sent when bodySource is empty
    std::shared_ptr<BodySource> bodySource;
    Limits limits;
    // The most body bytes, once decoded, kept in memory (Response::body): a compressed answer
    // can grow a thousandfold. A longer body fails the call with FailureKind::tooLarge. What a
    // download writes to its file does not count; pieces handed to a stream's caller neither.
    std::optional<qint64> maxBodyBytes;
    CancelToken cancel;
    std::function<void(qint64 sent, qint64 total)> onUploadProgress;
    std::function<void(qint64 received, qint64 total)> onDownloadProgress;
    // Called once the whole response head is there, before any of the body (a caller that only
    // needs the status cancels here).
    std::function<void(int status, const Headers& headers)> onHead;
};

struct Response {
    int status = 0;
    Headers headers;
    QByteArray body;

    // Case-insensitive; the first of repeated headers.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

}  // namespace http
