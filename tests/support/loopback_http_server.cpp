/*
 * Serves scripted HTTP/1.1 answers over loopback for tests. Server accepts each socket and creates
 * a Connection. For TLS, the Connection first peeks the ClientHello's server name. It then buffers
 * bytes, parses one whole request at a time, records it on the owner and asks answerFor for the
 * response. Answers can be delayed, chunked, cut short or dropped. While one is being written, the
 * connection parses nothing more, so pipelined requests are answered in order. Routes are keyed by
 * method plus decoded path.
 */
#include "tests/support/loopback_http_server.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QPointer>
#include <QSslConfiguration>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace testsupport {

// Header names compare case-insensitively and the first match wins, so later values of a repeated
// header are not returned.
std::optional<QByteArray> RecordedRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

ScriptedAnswer ScriptedAnswer::json(QByteArray body, int status) {
    ScriptedAnswer a;
    a.status = status;
    // Starts with only the JSON content type. The length is added when the response head is
    // written.
    a.headers = {{"Content-Type", "application/json"}};
    a.body = std::move(body);
    return a;
}

TestCertificate TestCertificate::make(const QStringList& dnsNames, const QStringList& ipAddresses) {
    // A 2048-bit RSA key and a certificate valid from an hour ago to a day ahead, so small clock
    // differences do not reject it.
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    // Version value 2 means X.509 v3, which the subjectAltName extension needs.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), long(QDateTime::currentMSecsSinceEpoch() % 1000000000));
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    // The common name is the first DNS name, or test when none is given.
    const QByteArray common = (dnsNames.isEmpty() ? u"test"_s : dnsNames.first()).toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common.constData()),
                               -1, -1, 0);
    // Issuer equals subject, and the certificate is signed below with its own key, making it
    // self-signed.
    X509_set_issuer_name(cert, name);
    QStringList alt;
    for (const auto& d : dnsNames) alt << u"DNS:"_s + d;
    for (const auto& ip : ipAddresses) alt << u"IP:"_s + ip;
    if (!alt.isEmpty()) {
        // One config string such as DNS:localhost,IP:127.0.0.1. If it cannot be turned into an
        // extension, the certificate is still built, just without alternative names.
        const QByteArray value = alt.join(u',').toUtf8();
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, value.constData())) {
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
    }
    X509_sign(cert, key, EVP_sha256());

    BIO* certBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certBio, cert);
    BIO* keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    // Copies the PEM text out of a memory BIO before the BIOs are freed below.
    const auto drain = [](BIO* bio) {
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        return QByteArray(data, n);
    };
    TestCertificate out;
    out.certificate = QSslCertificate(drain(certBio), QSsl::Pem);
    out.key = QSslKey(drain(keyBio), QSsl::Rsa, QSsl::Pem);
    out.digest = QCryptographicHash::hash(out.certificate.toDer(), QCryptographicHash::Sha256).toHex();
    BIO_free(certBio);
    BIO_free(keyBio);
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

namespace {

// The server name from a TLS ClientHello, read without consuming it.
QString peekServerName(qintptr descriptor) {
    // A zero timeout makes poll only check readiness. If nothing is readable yet, there is no
    // name.
    pollfd p{int(descriptor), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return {};
    unsigned char buf[4096];
    // MSG_PEEK leaves the bytes queued, so the TLS socket later reads the full handshake.
    const ssize_t n = ::recv(int(descriptor), buf, sizeof buf, MSG_PEEK);
    // A peek shorter than 43 bytes (the offset of the session id length computed below) or with
    // other type bytes is not parsed.
    if (n < 43 || buf[0] != 0x16 || buf[5] != 0x01) return {};
    // Reads past the peeked bytes give -1 instead of touching memory beyond n.
    auto at = [&](ssize_t i) -> int { return i < n ? buf[i] : -1; };
    ssize_t i = 5 + 4 + 2 + 32;           // record head, handshake head, version, random
    i += 1 + at(i);                       // session id
    i += 2 + ((at(i) << 8) | at(i + 1));  // cipher suites
    i += 1 + at(i);                       // compression methods
    // end marks where the extensions block stops, taken from its two-byte length.
    const ssize_t end = i + 2 + ((at(i) << 8) | at(i + 1));
    i += 2;
    while (i + 4 <= end && i + 4 <= n) {
        const int type = (at(i) << 8) | at(i + 1);
        const int length = (at(i + 2) << 8) | at(i + 3);
        i += 4;
        // Inside extension type 0, bytes i+3 and i+4 hold the name length and the name starts at
        // i+5. A name cut off by the peek gives nothing.
        if (type == 0 && i + 5 <= n) {
            const int nameLength = (at(i + 3) << 8) | at(i + 4);
            if (i + 5 + nameLength <= n)
                return QString::fromLatin1(reinterpret_cast<const char*>(buf + i + 5), nameLength);
            return {};
        }
        i += length;
    }
    return {};
}

}  // namespace

// Only hands each accepted descriptor to a new Connection. It has no QObject parent; the owner
// holds it through unique_ptr.
class LoopbackHttpServer::Server : public QTcpServer {
public:
    explicit Server(LoopbackHttpServer* owner) : owner_(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    LoopbackHttpServer* owner_;
};

class LoopbackHttpServer::Connection : public QObject {
public:
    // Connections are QObject children of the owner, so the owner's destructor can delete the ones
    // still open.
    Connection(LoopbackHttpServer* owner, qintptr descriptor) : QObject(owner), owner_(owner) {
        if (!owner->tls_) {
            socket_ = new QTcpSocket(this);
            socket_->setSocketDescriptor(descriptor);
            watch();
            return;
        }
        // Wait for the ClientHello without blocking the loop the client may run on, read its
        // server name, then hand the socket to TLS.
        auto* hello = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        // The notifier is disabled and deleted on its first activation, so the ClientHello is
        // peeked once.
        QObject::connect(hello, &QSocketNotifier::activated, this, [this, hello, descriptor] {
            hello->setEnabled(false);
            hello->deleteLater();
            serverName_ = peekServerName(descriptor);
            auto* ssl = new QSslSocket(this);
            ssl->setSocketDescriptor(descriptor);
            auto config = ssl->sslConfiguration();
            config.setLocalCertificate(owner_->tls_->certificate);
            config.setPrivateKey(owner_->tls_->key);
            // The client presents no certificate check; only the server side authenticates.
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->setSslConfiguration(config);
            socket_ = ssl;
            // Signals are connected before the handshake starts, so no readyRead or error from it
            // is missed.
            watch();
            ssl->startServerEncryption();
        });
    }

private:
    void watch() {
        QObject::connect(socket_, &QIODevice::readyRead, this, [this] { readSome(); });
        // Deleting the Connection also deletes its socket, which is its child.
        QObject::connect(socket_, &QAbstractSocket::disconnected, this, [this] { deleteLater(); });
        QObject::connect(socket_, &QAbstractSocket::errorOccurred, this, [this] {
            // Only errors that leave the socket disconnected end the connection.
            if (socket_->state() != QAbstractSocket::ConnectedState) deleteLater();
        });
    }

    void readSome() {
        buffer_ += socket_->readAll();
        // While busy_ is set no parsing happens. Bytes wait in buffer_ until done schedules
        // readSome again.
        while (!busy_ && parseOne()) {}
    }

    // Takes one whole request off the buffer and answers it; false when more bytes are needed.
    bool parseOne() {
        const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
        if (headEnd < 0) return false;
        // Lines split on LF and are trimmed, so each CRLF's CR is dropped. The request line splits
        // on spaces into method and target.
        const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        // target keeps the raw bytes, while path holds the decoded URL path and query its parsed
        // query.
        const QUrl target(QString::fromUtf8(first.value(1)));
        request.path = target.path();
        request.query = QUrlQuery(target);
        request.serverName = serverName_;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Header lines without a colon, or starting with one, are skipped.
            if (colon > 0) request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        qsizetype pos = headEnd + 4;
        // Chunked wins over Content-Length. Sizes are hex with any ;extension ignored, e.g. 1a;x=y
        // means 26 bytes.
        if (request.header("transfer-encoding").value_or("").toLower().contains("chunked")) {
            QByteArray body;
            while (true) {
                const qsizetype lineEnd = buffer_.indexOf("\r\n", pos);
                if (lineEnd < 0) return false;
                bool ok = false;
                const qsizetype size =
                    buffer_.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok) return false;
                // A chunk not fully arrived, trailing CRLF included, makes the whole request wait.
                // Nothing has been removed yet, so the retry parses from the head again.
                if (lineEnd + 2 + size + 2 > buffer_.size()) return false;
                body += buffer_.mid(lineEnd + 2, size);
                pos = lineEnd + 2 + size + 2;
                // The zero-size chunk ends the body, leaving pos just past its empty line.
                if (size == 0) break;
            }
            request.body = body;
        } else {
            // Without Content-Length the body is empty, so a GET completes at the blank line.
            const qsizetype length = request.header("content-length").value_or("0").toLongLong();
            if (buffer_.size() < pos + length) return false;
            request.body = buffer_.mid(pos, length);
            pos += length;
        }
        // Only the finished request is removed, so bytes of a pipelined next request stay
        // buffered.
        buffer_.remove(0, pos);
        owner_->requests_.append(request);
        // A HEAD gets only the head, which announces the full body's length.
        answer(owner_->answerFor(request), request.method == "HEAD");
        return true;
    }

    void answer(ScriptedAnswer a, bool headOnly) {
        // Set before any delay and cleared in done, so the next pipelined request waits for this
        // answer to finish.
        busy_ = true;
        if (a.dropConnection) {
            socket_->abort();
            deleteLater();
            return;
        }
        later(a.headDelayMs, [this, a, headOnly] {
            QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " Scripted\r\n";
            bool hasLength = false;
            for (const auto& [k, v] : a.headers) {
                head += k + ": " + v + "\r\n";
                if (k.compare("content-length", Qt::CaseInsensitive) == 0) hasLength = true;
            }
            // Chunked responses carry no length. Otherwise a scripted Content-Length is kept;
            // failing that, the full body size is announced, even when cutAfter sends fewer bytes.
            if (a.chunked) head += "Transfer-Encoding: chunked\r\n";
            else if (!hasLength) head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
            head += "\r\n";
            socket_->write(head);
            if (headOnly) {
                done();
                return;
            }
            later(a.bodyDelayMs, [this, a] { sendBody(a, 0); });
        });
    }

    void sendBody(const ScriptedAnswer& a, qsizetype from) {
        // Writes the first cutAfter bytes, flushes them and closes gracefully without calling
        // done, so busy_ stays set.
        if (a.cutAfter) {
            socket_->write(a.body.left(*a.cutAfter));
            socket_->flush();
            socket_->disconnectFromHost();
            return;
        }
        if (!a.chunked) {
            socket_->write(a.body);
            done();
            return;
        }
        // After the last piece the terminating zero chunk follows, e.g. a 2500-byte body at
        // chunkSize 1024 goes out as 1024, 1024, 452, then 0.
        if (from >= a.body.size()) {
            socket_->write("0\r\n\r\n");
            done();
            return;
        }
        const QByteArray piece = a.body.mid(from, a.chunkSize);
        socket_->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        socket_->flush();
        // Each step captures the answer by copy plus the next offset. Timers bound to this
        // connection are dropped if it is deleted first.
        later(a.chunkDelayMs, [this, a, next = from + piece.size()] { sendBody(a, next); });
    }

    void done() {
        busy_ = false;
        // Bytes that arrived during the answer are parsed on a later event-loop turn, not from
        // inside the write path.
        if (!buffer_.isEmpty()) QTimer::singleShot(0, this, [this] { readSome(); });
    }

    template <typename F>
    void later(int ms, F f) {
        // A zero or negative delay runs the step immediately, within the same call.
        if (ms <= 0) f();
        else QTimer::singleShot(ms, this, std::move(f));
    }

    LoopbackHttpServer* owner_;
    QTcpSocket* socket_ = nullptr;
    QByteArray buffer_;
    QString serverName_;
    bool busy_ = false;
};

void LoopbackHttpServer::Server::incomingConnection(qintptr descriptor) {
    // Counts every accepted socket, including ones later dropped or failing the handshake.
    owner_->connections_ += 1;
    new Connection(owner_, descriptor);  // a child of the server object; ends with its socket
}

LoopbackHttpServer::LoopbackHttpServer(std::optional<TestCertificate> tls)
    : server_(std::make_unique<Server>(this)), tls_(std::move(tls)) {
    // Port 0 lets the system pick a free port, and port() reads back the chosen one.
    server_->listen(QHostAddress::LocalHost, 0);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Stops accepting first, so no new Connection appears while the children are deleted.
    server_->close();
    // Open connections go first, while what they answer from still exists.
    qDeleteAll(findChildren<QObject*>(Qt::FindDirectChildrenOnly));
}

quint16 LoopbackHttpServer::port() const {
    return server_->serverPort();
}

QUrl LoopbackHttpServer::url(const QString& pathAndQuery) const {
    return QUrl((tls_ ? u"https://127.0.0.1:"_s : u"http://127.0.0.1:"_s) + QString::number(port()) + pathAndQuery);
}

void LoopbackHttpServer::on(const QByteArray& method, const QString& path, ScriptedAnswer answer) {
    // The answer is copied into the handler and returned unchanged for each request.
    on(method, path, [answer](const RecordedRequest&) { return answer; });
}

void LoopbackHttpServer::on(const QByteArray& method, const QString& path, Handler handler) {
    // A route and a queue under the same key exclude each other: setting one removes the other.
    queues_.remove(QString::fromLatin1(method) + u' ' + path);
    routes_.insert(QString::fromLatin1(method) + u' ' + path, std::move(handler));
}

void LoopbackHttpServer::queue(const QByteArray& method, const QString& path, QList<ScriptedAnswer> answers) {
    routes_.remove(QString::fromLatin1(method) + u' ' + path);
    queues_.insert(QString::fromLatin1(method) + u' ' + path, std::move(answers));
}

QList<RecordedRequest> LoopbackHttpServer::requestsTo(const QString& path) const {
    QList<RecordedRequest> out;
    for (const auto& r : requests_)
        if (r.path == path) out.append(r);
    return out;
}

ScriptedAnswer LoopbackHttpServer::answerFor(const RecordedRequest& request) {
    const QString key = QString::fromLatin1(request.method) + u' ' + request.path;
    if (auto it = queues_.find(key); it != queues_.end() && !it->isEmpty())
        return it->size() > 1 ? it->takeFirst() : it->first();
    if (auto it = routes_.find(key); it != routes_.end()) return (*it)(request);
    // Any unscripted method and path gets a 404 with a JSON error body.
    return ScriptedAnswer::json(R"({"errcode":"M_UNRECOGNIZED","error":"no such route"})", 404);
}

}  // namespace testsupport
