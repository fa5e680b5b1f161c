/*
 * Runs HTTP requests through libcurl on the calling thread's event loop and delivers each answer
 * as a coroutine result. Client::send, stream and download each build a Transfer with a different
 * sink for the body: kept in memory, handed out piece by piece, or written to a file. runTransfer
 * then owns that Transfer for the whole call. Transfer::run applies the factory's route, sets the
 * curl options and callbacks, arms its timers and cancel watch, registers the easy handle with the
 * thread's CurlMulti and waits on a promise. Whichever of fail and finished comes first settles
 * that promise, and later calls return early.
 */
#include "platform/http/http_client.h"

#include "platform/async/promise.h"
#include "platform/http/curl_multi.h"
#include "platform/http/tls_pin.h"

#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace http {
namespace {

// Rebuilds the encoded URL with each whole path segment "." or ".." percent-encoded, so that for
// example /keys/../x becomes /keys/%2E%2E/x and reaches the server as a name. The query is kept
// and the fragment is dropped.
QByteArray withDotSegmentsEncoded(const QUrl& url) {
    QByteArrayList segments = url.path(QUrl::FullyEncoded).toLatin1().split('/');
    for (auto& segment : segments) {
        if (segment == "." || segment == "..") segment = QByteArray("%2E").repeated(segment.size());
    }
    QByteArray out = url.toEncoded(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment) + segments.join('/');
    if (url.hasQuery()) out += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    return out;
}

using detail::CurlMulti;

enum class Sink { whole, pieces, file };

// Gives curl's text for the code, followed by the error buffer's detail when curl filled it in.
QString curlText(CURLcode code, const char* detail) {
    const QString base = QString::fromUtf8(curl_easy_strerror(code));
    return detail && *detail ? base + u": "_s + QString::fromUtf8(detail) : base;
}

// Sorts curl's codes into the caller's failure kinds; any code not listed counts as a bad
// response.
FailureKind kindOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return FailureKind::couldNotConnect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED: return FailureKind::tlsRefused;
    case CURLE_OPERATION_TIMEDOUT: return FailureKind::timedOut;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: return FailureKind::connectionLost;
    default: return FailureKind::badResponse;
    }
}

// One call from start to answer. Owned by the coroutine that awaits it; curl's
// callbacks reach it through the easy handle's private pointer.
class Transfer {
public:
    Transfer(Request request, Sink sink) : request_(std::move(request)), sink_(sink), easy_(curl_easy_init()) {}

    // Detaching first stops curl from calling back into a Transfer that is going away, and remove
    // does nothing if the transfer already finished or failed.
    ~Transfer() {
        CurlMulti::forThisThread().remove(easy_);
        if (cancelWatch_) request_.cancel.unwatch(cancelWatch_);
        curl_easy_cleanup(easy_);
        curl_slist_free_all(headerList_);
        curl_slist_free_all(connectTo_);
    }

    // Used only by the pieces sink and set before run.
    std::function<void(QByteArrayView)> onPiece;
    QString filePath;
    // Used only by the file sink; openFile may lower it to the file's current size.
    qint64 resumeFrom = 0;

    QCoro::Task<Response> run(const ConnectionFactory& factory) {
        // A request cancelled before it starts never touches the network or the file.
        if (request_.cancel.isCancelled()) throw HttpError(FailureKind::cancelled, u"cancelled"_s);
        if (sink_ == Sink::file) openFile();
        configure(factory);

        // The timer slots and the queued cancel are bound to context_, so none of them runs after
        // the Transfer is destroyed.
        context_ = std::make_unique<QObject>();
        // The head timer starts once connected, the stall timer once the head is in.
        const auto arm = [this](QTimer& timer, Limit which) {
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, context_.get(), [this, which] { failLimit(which); });
        };
        arm(totalTimer_, Limit::total);
        arm(headTimer_, Limit::head);
        arm(stallTimer_, Limit::stall);
        arm(bodyTimer_, Limit::body);
        // Only the total limit starts here; onConnected and headReceived start the others.
        if (request_.limits.total) totalTimer_.start(*request_.limits.total);
        cancelWatch_ = request_.cancel.watch([this] {
            // Never stop curl inside one of its own callbacks: the caller may be in one.
            QMetaObject::invokeMethod(
                context_.get(), [this] { fail(HttpError(FailureKind::cancelled, u"cancelled"_s)); },
                Qt::QueuedConnection);
        });

        // From here the promise is settled by finished when curl is done, or by fail from a timer
        // or a cancel.
        CurlMulti::forThisThread().add(easy_, [this](CURLcode code) { finished(code); });
        co_return co_await done_;
    }

private:
    void openFile() {
        file_.setFileName(filePath);
        // ReadWrite keeps the existing bytes, which a resumed download builds on.
        if (!file_.open(QIODevice::ReadWrite)) throw HttpError(FailureKind::fileError, file_.errorString());
        file_.setPermissions(QFile::ReadOwner | QFile::WriteOwner);  // a received file is the user's alone
        if (resumeFrom > file_.size()) resumeFrom = file_.size();  // never leave a hole
        // The file is cut to the resume point and written from there. For example, a 1000-byte
        // file resumed from 600 loses its last 400 bytes, and the Range header then asks for byte
        // 600 onward.
        if (!file_.resize(resumeFrom) || !file_.seek(resumeFrom))
            throw HttpError(FailureKind::fileError, file_.errorString());
    }

    void configure(const ConnectionFactory& factory) {
        QUrl url = request_.url;
        // The factory is asked once per transfer. An empty Route leaves curl to connect directly
        // and verify normally.
        const Route route = factory.route(url);
        const bool https = url.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0;
        const int port = url.port(https ? 443 : 80);
        const QString host = url.host();
        QByteArray hostHeader;

        // With a relay, curl's CONNECT_TO rule sends the connection to connectHost while the URL
        // still names the target.
        if (route.connectHost) {
            QString tlsName = route.serverName.value_or(host);
            if (tlsName.isEmpty()) tlsName = host;
            if (https && tlsName != host) {
                // The TLS name differs from the real host: the address carries the TLS name and the
                // Host header keeps the real one.
                hostHeader = "Host: " + url.authority(QUrl::FullyEncoded).toUtf8();
                url.setHost(tlsName);
            }
            const QString target = url.host().contains(u':') ? u'[' + url.host() + u']' : url.host();
            const QByteArray rule = (target + u':' + QString::number(port) + u':' + *route.connectHost + u':' +
                                     QString::number(route.connectPort.value_or(port)))
                                        .toUtf8();
            connectTo_ = curl_slist_append(connectTo_, rule.constData());
            curl_easy_setopt(easy_, CURLOPT_CONNECT_TO, connectTo_);
        }
        // pin_ is a member, so the address handed to curl stays valid for the whole transfer.
        if (https && route.pinnedDigest) {
            pin_.serverName = url.host().toUtf8();
            // The digest is lower-cased to match certificateDigest's lower-case hex.
            pin_.pinnedDigest = route.pinnedDigest->toLower();
            curl_easy_setopt(easy_, CURLOPT_SSL_CTX_FUNCTION, &detail::installPinCheck);
            curl_easy_setopt(easy_, CURLOPT_SSL_CTX_DATA, &pin_);
            // The name is checked in the pin check, where the pinned certificate may stand in.
            curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 0L);
            curl_easy_setopt(easy_, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        }

        urlBytes_ = request_.dotSegmentsAreNames ? withDotSegmentsEncoded(url) : url.toEncoded();
        curl_easy_setopt(easy_, CURLOPT_URL, urlBytes_.constData());
        curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        // Redirects are not followed, so a 3xx answer reaches the caller as it is.
        curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
        // A segment "." or ".." is data (a state key, an id), not a step up the path.
        curl_easy_setopt(easy_, CURLOPT_PATH_AS_IS, 1L);
        // An empty string lets curl offer every encoding it supports and decode the body before
        // onWrite sees it.
        curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
        // HTTP/2 is tried only over TLS, and plain http stays on HTTP/1.1.
        curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
        if (request_.limits.connect)
            curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, long(request_.limits.connect->count()));

        method_ = request_.method.toUpper();
        // NOBODY, rather than a custom verb, keeps curl from waiting for a body after a HEAD.
        if (method_ == "HEAD") curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
        else if (method_ != "GET") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method_.constData());

        const bool hasBody = request_.bodySource || !request_.body.isEmpty() || (method_ != "GET" && method_ != "HEAD");
        // Every method other than GET and HEAD uploads, even with an empty body; a body given with
        // GET or HEAD is not sent.
        if (hasBody && method_ != "GET" && method_ != "HEAD") {
            curl_easy_setopt(easy_, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &Transfer::onRead);
            curl_easy_setopt(easy_, CURLOPT_READDATA, this);
            if (request_.bodySource) {
                // For a source of unknown size the length stays unset, and curl then sends the
                // body chunked.
                if (const auto size = request_.bodySource->size())
                    curl_easy_setopt(easy_, CURLOPT_INFILESIZE_LARGE, curl_off_t(*size));
            } else {
                curl_easy_setopt(easy_, CURLOPT_INFILESIZE_LARGE, curl_off_t(request_.body.size()));
            }
        }

        for (const auto& [name, value] : request_.headers) {
            // When the host was rewritten, the caller's own Host header gives way to the real one
            // built above.
            if (!hostHeader.isEmpty() && name.compare("host", Qt::CaseInsensitive) == 0) continue;
            // curl sends "Name;" as a header with an empty value, whereas "Name:" would remove the
            // header.
            const QByteArray line = value.isEmpty() ? QByteArray(name + ";") : QByteArray(name + ": " + value);
            headerList_ = curl_slist_append(headerList_, line.constData());
        }
        if (!hostHeader.isEmpty()) headerList_ = curl_slist_append(headerList_, hostHeader.constData());
        // Asked for by hand: curl's own resume refuses a server that answers 200 with the whole file.
        if (sink_ == Sink::file && resumeFrom > 0)
            headerList_ = curl_slist_append(
                headerList_, QByteArray("Range: bytes=" + QByteArray::number(resumeFrom) + "-").constData());
        headerList_ = curl_slist_append(headerList_, "Expect:");  // no 100-continue round trip
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);


        // The header, body, pre-request and progress callbacks all get this Transfer as their data
        // pointer.
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &Transfer::onConnected);
        curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
        // Turning progress on is what makes onProgress run, and onProgress is also where a
        // cancelled transfer is aborted.
        curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
        // errorText_ is a member, so curl can write its detail there for as long as the transfer
        // runs.
        curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
    }

    static int onConnected(void* self, char*, char*, int, int) {
        auto* t = static_cast<Transfer*>(self);
        // Runs before the request is sent on an established connection. The isActive check keeps a
        // second call from pushing the head deadline back.
        if (t->request_.limits.head && !t->headTimer_.isActive()) t->headTimer_.start(*t->request_.limits.head);
        return CURL_PREREQFUNC_OK;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t length = size * count;
        const QByteArray line = QByteArray(data, qsizetype(length)).trimmed();
        if (line.startsWith("HTTP/")) {
            // A new head (after 100 Continue or an interim answer) replaces what came before.
            t->response_.headers.clear();
            const auto parts = line.split(' ');
            // For example, "HTTP/1.1 206 Partial Content" gives 206, and a line with no space
            // gives 0.
            t->response_.status = parts.size() > 1 ? parts[1].toInt() : 0;
        } else if (line.isEmpty()) {
            // A blank line ends a head. An interim 1xx head is skipped, so headReceived runs only
            // for the final head.
            if (t->response_.status >= 200) t->headReceived();
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            // Lines without a colon, or starting with one, are ignored. Names and values keep
            // their case.
            t->response_.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // Returning less than length would make curl abort the transfer.
        return length;
    }

    void headReceived() {
        headDone_ = true;
        headTimer_.stop();
        if (request_.onHead) request_.onHead(response_.status, response_.headers);
        if (request_.limits.stall) stallTimer_.start(*request_.limits.stall);
        if (request_.limits.body) bodyTimer_.start(*request_.limits.body);
        if (sink_ == Sink::file) {
            // Only a 200 or 206 body goes into the file. Any other status keeps its body in
            // memory, under the same maxBodyBytes bound as the whole sink.
            writeToFile_ = response_.status == 200 || response_.status == 206;
            if (response_.status == 200 && file_.pos() > 0) {
                // The server sent the whole file, not the rest of it.
                file_.resize(0);
                file_.seek(0);
            }
        }
    }

    static size_t onWrite(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t length = size * count;
        // Returning 0 makes curl stop with a write error. finished then reports the cancel, or the
        // pending_ error set below, instead of curl's code.
        if (t->request_.cancel.isCancelled()) return 0;
        // Each piece of body restarts the stall timer.
        if (t->request_.limits.stall) t->stallTimer_.start(*t->request_.limits.stall);
        switch (t->sink_) {
        case Sink::whole:
            if (!t->keep(data, length)) return 0;
            break;
        case Sink::pieces:
            if (t->onPiece) t->onPiece(QByteArrayView(data, qsizetype(length)));
            break;
        case Sink::file:
            if (!t->writeToFile_) {
                if (!t->keep(data, length)) return 0;
            } else if (t->file_.write(data, qint64(length)) != qint64(length)) {
                t->pending_ = HttpError(FailureKind::fileError, t->file_.errorString());
                return 0;
            }
            break;
        }
        // Checked again because the piece callback may have cancelled the request.
        return t->request_.cancel.isCancelled() ? 0 : length;
    }

    bool keep(const char* data, size_t length) {
        const auto bound = request_.maxBodyBytes;
        // For example, with a bound of 100 and 90 bytes kept, a 20-byte piece makes 110, so the
        // call fails as tooLarge and none of the piece is kept.
        if (bound && response_.body.size() + qint64(length) > *bound) {
            pending_ = HttpError(FailureKind::tooLarge, u"the answer's body is larger than %1 bytes"_s.arg(*bound));
            return false;
        }
        response_.body.append(data, qsizetype(length));
        return true;
    }

    static size_t onRead(char* into, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const qint64 max = qint64(size * count);
        if (t->request_.bodySource) {
            // A negative count from the source aborts the upload, and 0 ends it.
            const qint64 n = t->request_.bodySource->read(into, max);
            if (n < 0) {
                t->pending_ = HttpError(FailureKind::bodyError, u"the request body could not be read"_s);
                return CURL_READFUNC_ABORT;
            }
            t->bodyOffset_ += n;
            return size_t(n);
        }
        // For example, a 10-byte body read with room for 4 bytes at a time yields 4, 4, 2 and then
        // 0, which tells curl the body is complete.
        const qint64 n = std::min(max, qint64(t->request_.body.size()) - t->bodyOffset_);
        memcpy(into, t->request_.body.constData() + t->bodyOffset_, size_t(n));
        t->bodyOffset_ += n;
        return size_t(n);
    }

    static int onProgress(void* self, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) {
        auto* t = static_cast<Transfer*>(self);
        // A nonzero return aborts the transfer, and finished then reports it as cancelled.
        if (t->request_.cancel.isCancelled()) return 1;
        // Counted from the body itself: curl's count includes the chunk framing of a body of unknown size.
        if (t->request_.onUploadProgress && upNow > 0 && t->bodyOffset_ != t->lastUp_) {
            t->lastUp_ = t->bodyOffset_;
            // A total of -1 tells the caller the size is unknown.
            const qint64 total =
                t->request_.bodySource ? t->request_.bodySource->size().value_or(-1) : qint64(t->request_.body.size());
            t->request_.onUploadProgress(t->bodyOffset_, total);
        }
        if (t->request_.onDownloadProgress && downNow != t->lastDown_) {
            t->lastDown_ = downNow;
            // A resumed download adds the bytes already on disk, so resuming from 1000 with 500
            // received reports 1500. The total is curl's own figure, or -1 when unknown.
            t->request_.onDownloadProgress(qint64(downNow) + (t->sink_ == Sink::file ? t->resumeFrom : 0),
                                           downTotal > 0 ? qint64(downTotal) : -1);
        }
        return 0;
    }

    void failLimit(Limit which) {
        static const char* names[] = {"connecting", "the response head", "a stalled body", "the whole call",
                                      "the body"};
        fail(HttpError(FailureKind::timedOut, u"timed out waiting for %1"_s.arg(QLatin1StringView(names[int(which)])),
                       which));
    }

    void fail(HttpError error) {
        // Only the first of fail and finished settles the promise.
        if (done_.isDone()) return;
        // Detaching here means curl's done callback is no longer called for this handle.
        CurlMulti::forThisThread().remove(easy_);
        stopTimers();
        done_.reject(std::make_exception_ptr(std::move(error)));
    }

    void finished(CURLcode code) {
        if (done_.isDone()) return;
        stopTimers();
        // The file is flushed so it holds every written byte, whether the call succeeded or
        // failed.
        if (file_.isOpen()) file_.flush();
        // A curl success resolves with the answer whatever its status, so a 404 comes back as a
        // Response, not an error.
        if (code == CURLE_OK) {
            done_.resolve(std::move(response_));
            return;
        }
        // The order picks the most specific cause: a cancel first, then an error a callback
        // recorded, then curl's own code.
        if (request_.cancel.isCancelled()) {
            done_.reject(std::make_exception_ptr(HttpError(FailureKind::cancelled, u"cancelled"_s)));
        } else if (pending_) {
            done_.reject(std::make_exception_ptr(*pending_));
        } else if (code == CURLE_OPERATION_TIMEDOUT && !headDone_) {
            done_.reject(
                std::make_exception_ptr(HttpError(FailureKind::timedOut, curlText(code, errorText_), Limit::connect)));
        } else {
            done_.reject(std::make_exception_ptr(HttpError(kindOf(code), curlText(code, errorText_))));
        }
    }

    void stopTimers() {
        totalTimer_.stop();
        headTimer_.stop();
        stallTimer_.stop();
        bodyTimer_.stop();
    }

    Request request_;
    Sink sink_;
    CURL* easy_;
    curl_slist* headerList_ = nullptr;
    curl_slist* connectTo_ = nullptr;
    QByteArray urlBytes_;
    QByteArray method_;
    detail::PinCheck pin_;
    Response response_;
    QFile file_;
    bool writeToFile_ = false;
    bool headDone_ = false;
    // Counts the request-body bytes handed to curl so far; onRead and the upload progress both use
    // it.
    qint64 bodyOffset_ = 0;
    // Starting at -1 keeps the first progress report from being skipped as unchanged.
    qint64 lastUp_ = -1;
    curl_off_t lastDown_ = -1;
    // Holds an error found inside a curl callback until finished can report it, since the callback
    // itself can only tell curl to stop.
    std::optional<HttpError> pending_;
    char errorText_[CURL_ERROR_SIZE] = {};
    std::unique_ptr<QObject> context_;
    QTimer totalTimer_, headTimer_, stallTimer_, bodyTimer_;
    int cancelWatch_ = 0;
    // Settled once, by fail or finished; run awaits it.
    async::Promise<Response> done_;
};

// Free functions with parameters by value: the coroutine frame owns the transfer.
QCoro::Task<Response> runTransfer(std::unique_ptr<Transfer> transfer,
                                  std::shared_ptr<const ConnectionFactory> factory) {
    // The coroutine frame holds transfer and factory by value until the answer is in, so neither
    // is destroyed while curl can still call back.
    co_return co_await transfer->run(*factory);
}

}  // namespace

Client::Client() = default;
Client::Client(std::shared_ptr<const ConnectionFactory> factory) : factory_(std::move(factory)) {}

QCoro::Task<Response> Client::send(Request request) const {
    auto transfer = std::make_unique<Transfer>(std::move(request), Sink::whole);
    // A client's own factory wins; otherwise the process factory is read at the time of each call.
    return runTransfer(std::move(transfer), factory_ ? factory_ : processConnectionFactory());
}

QCoro::Task<Response> Client::stream(Request request, std::function<void(QByteArrayView)> onPiece) const {
    auto transfer = std::make_unique<Transfer>(std::move(request), Sink::pieces);
    transfer->onPiece = std::move(onPiece);
    return runTransfer(std::move(transfer), factory_ ? factory_ : processConnectionFactory());
}

QCoro::Task<Response> Client::download(Request request, QString filePath, qint64 resumeFrom) const {
    auto transfer = std::make_unique<Transfer>(std::move(request), Sink::file);
    transfer->filePath = std::move(filePath);
    // A negative resume point is treated as 0.
    transfer->resumeFrom = std::max<qint64>(0, resumeFrom);
    return runTransfer(std::move(transfer), factory_ ? factory_ : processConnectionFactory());
}

}  // namespace http
