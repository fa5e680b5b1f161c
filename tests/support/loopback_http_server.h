#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <optional>

namespace testsupport {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct RecordedRequest {
    QByteArray method;
    QString path;       // decoded
    QByteArray target;  // the request line's target as it came, still encoded
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;
    QString serverName;  // the TLS server name the client sent, if any

    std::optional<QByteArray> header(QByteArrayView name) const;
};

// What the server does with one request.
struct ScriptedAnswer {
    int status = 200;
    HeaderList headers;
    QByteArray body;
    int headDelayMs = 0;                // wait before the response head
    int bodyDelayMs = 0;                // wait between the head and the body
    std::optional<qsizetype> cutAfter;  // announce the whole body, send this many bytes, then close
    bool chunked = false;               // send the body chunked, chunkSize bytes at a time
    qsizetype chunkSize = 1024;
    int chunkDelayMs = 0;         // wait between chunks
    bool dropConnection = false;  // close without any answer

    static ScriptedAnswer json(QByteArray body, int status = 200);
};

// A self-signed certificate for tests, with its DER digest as the client pins it.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    QByteArray digest;  // SHA-256 of the DER bytes, lower-case hex

    static TestCertificate make(const QStringList& dnsNames, const QStringList& ipAddresses = {});
};

// An HTTP/1.1 server on 127.0.0.1 with a free port, plain or TLS, that answers per route
// (method and path) from a script and records every request.
class LoopbackHttpServer : public QObject {
public:
    using Handler = std::function<ScriptedAnswer(const RecordedRequest&)>;

    explicit LoopbackHttpServer(std::optional<TestCertificate> tls = std::nullopt);
    ~LoopbackHttpServer() override;

    quint16 port() const;
    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;  // http(s)://127.0.0.1:port/...

    // The same answer to every matching request.
    void on(const QByteArray& method, const QString& path, ScriptedAnswer answer);
    void on(const QByteArray& method, const QString& path, Handler handler);
    // Answers in order; the last one repeats.
    void queue(const QByteArray& method, const QString& path, QList<ScriptedAnswer> answers);

    const QList<RecordedRequest>& requests() const { return requests_; }
    QList<RecordedRequest> requestsTo(const QString& path) const;
    int connectionsAccepted() const { return connections_; }

private:
    class Server;
    class Connection;
    friend class Connection;

    ScriptedAnswer answerFor(const RecordedRequest& request);

    std::unique_ptr<Server> server_;
    std::optional<TestCertificate> tls_;
    QHash<QString, Handler> routes_;
    QHash<QString, QList<ScriptedAnswer>> queues_;
    QList<RecordedRequest> requests_;
    int connections_ = 0;
};

}  // namespace testsupport
