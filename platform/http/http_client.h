#pragma once

#include "platform/http/connection_factory.h"
#include "platform/http/http_types.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace http {

// The one HTTP client of the process: libcurl's multi interface driven by the event
// loop of the thread that uses it. Connections are kept and reused across calls.
// Every call fails by throwing HttpError; an HTTP status is an answer, not a failure.
class Client {
public:
    // Uses the process's connection factory, read for every call.
    Client();
    // Uses this factory instead (a probe through one particular entry, a test).
    explicit Client(std::shared_ptr<const ConnectionFactory> factory);

    // The whole body in Response::body.
    QCoro::Task<Response> send(Request request) const;
    // The body in pieces as they arrive (server-sent events, long polls); Response::body stays empty.
    QCoro::Task<Response> stream(Request request, std::function<void(QByteArrayView piece)> onPiece) const;
    // The body into a file. With resumeFrom > 0 the file keeps its first resumeFrom bytes and
    // the rest is asked for with Range; a server that ignores Range rewrites the file whole.
    QCoro::Task<Response> download(Request request, QString filePath, qint64 resumeFrom = 0) const;

private:
    std::shared_ptr<const ConnectionFactory> factory_;
};

}  // namespace http
