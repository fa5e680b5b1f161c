/*
 * Uploads a source in parts through a resumable upload API. runUpload() reuses the upload
 * remembered for the resume key, or creates a new one. transfer() then loops on the server's
 * reported state: it sends missing parts with several workers sharing one Pass, asks to finish
 * when nothing is missing, and polls until the state is done or failed. Every retried request goes
 * through steady(), which repeats network trouble and passing answers until a shared patience runs
 * out. That patience is counted from the run's last definite answer. close() drops the HTTP
 * client, so later sends fail as stopped.
 */
#include "data/web/part_uploader.h"

#include "data/model/deployment.h"
#include "platform/async/promise.h"
#include "platform/async/sleep.h"
#include "platform/json/json.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <deque>
#include <vector>

using namespace Qt::StringLiterals;
using Millis = std::chrono::milliseconds;

namespace part_uploader {

// Gives the enumerator's own name, used by problemText() and PartUploadFailed::toString(); a value
// outside the enum gives an empty name.
QString problemName(PartUploadProblem problem) {
    switch (problem) {
    case PartUploadProblem::tooLarge: return u"tooLarge"_s;
    case PartUploadProblem::busy: return u"busy"_s;
    case PartUploadProblem::noRoom: return u"noRoom"_s;
    case PartUploadProblem::unavailable: return u"unavailable"_s;
    case PartUploadProblem::refused: return u"refused"_s;
    case PartUploadProblem::stopped: return u"stopped"_s;
    }
    return {};
}

QString problemText(PartUploadProblem problem) {
    return u"PartUploadProblem."_s + problemName(problem);
}

// Trailing slashes are removed before the suffix is added, so a base path "/x/" gives
// "/x/api/upload/v1" without a double slash.
QUrl defaultPartUploadUri() {
    QUrl url(deployment::current().webApiBase);
    QString path = url.path();
    while (path.endsWith(u'/')) path.chop(1);
    url.setPath(path + u"/api/upload/v1"_s);
    return url;
}

}  // namespace part_uploader

// The message text is computed once, at construction, from problem and detail, and kept in what_.
PartUploadFailed::PartUploadFailed(PartUploadProblem problem, std::optional<QString> detail)
    : problem_(problem), detail_(std::move(detail)), what_(toString().toUtf8()) {}

// A missing detail prints as null, e.g. PartUploadFailed(busy, null).
QString PartUploadFailed::toString() const {
    return u"PartUploadFailed("_s + part_uploader::problemName(problem_) + u", "_s + detail_.value_or(u"null"_s) + u')';
}

// id, state, part_size and parts are required, and part_size and parts must be at least 1. The
// missing ranges are expanded into single part numbers; a range that is not a two-element array of
// integers is skipped.
std::optional<Upload> Upload::of(const boost::json::value& value) {
    const auto* o = value.if_object();
    if (!o) return std::nullopt;
    const auto id = json::readString(*o, "id");
    const auto state = json::readString(*o, "state");
    const auto partSize = json::readInt(*o, "part_size");
    const auto parts = json::readInt(*o, "parts");
    if (!id.ok() || !state.ok() || !partSize.ok() || !parts.ok() || *partSize.value < 1 || *parts.value < 1)
        return std::nullopt;
    Upload upload;
    upload.id = *id.value;
    upload.state = *state.value;
    upload.partSize = *partSize.value;
    const qint64 count = *parts.value;
    if (const auto* ranges = json::readArray(*o, "missing")) {
        for (const auto& range : *ranges) {
            const auto* pair = range.if_array();
            if (!pair || pair->size() != 2) continue;
            const auto first = json::readInt(&(*pair)[0]);
            const auto last = json::readInt(&(*pair)[1]);
            if (!first.ok() || !last.ok()) continue;
            // Ranges are clipped to 0..parts-1. With parts 4, a range [-2, 9] gives parts 0, 1, 2
            // and 3, and a range whose first number is above its last adds nothing.
            const qint64 to = std::min(*last.value, count - 1);
            for (qint64 n = std::max<qint64>(*first.value, 0); n <= to; ++n) upload.missing.append(n);
        }
    }
    // received is a count of parts, clamped to 0..parts; a missing value counts as 0.
    upload.received = std::clamp<qint64>(json::readInt(*o, "received").valueOr(0), 0, count);
    upload.contentUri = json::readString(*o, "content_uri").value;
    upload.error = json::readString(*o, "error").value;
    return upload;
}

// Only a path to an existing regular file opens. Its size is read here and handed to the new
// source.
std::shared_ptr<FilePartSource> FilePartSource::open(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) throw PartSourceError("upload: no such file");
    return std::shared_ptr<FilePartSource>(new FilePartSource(path, info.size()));
}

namespace {

struct ReadOutcome {
    QByteArray bytes;
    bool failed = false;
};

// A short read at the end of the file is no failure. Failures are only a failed open, a failed
// seek, or a null result with a file error while bytes were wanted.
ReadOutcome readPart(const QString& path, qint64 offset, qint64 count) {
    ReadOutcome out;
    QFile file(path);  // closed when it goes, also after a failed read
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) {
        out.failed = true;
        return out;
    }
    out.bytes = file.read(std::max<qint64>(count, 0));
    if (out.bytes.isNull() && count > 0 && file.error() != QFileDevice::NoError) out.failed = true;
    return out;
}

}  // namespace

// The file is read on the global thread pool, and the outcome comes back through a queued call on
// the application object, so the awaiting coroutine resumes on that object's thread. Without an
// application object the read runs inline.
QCoro::Task<QByteArray> FilePartSource::read(qint64 offset, qint64 count) {
    async::Promise<ReadOutcome> done;
    auto* loop = QCoreApplication::instance();
    if (!loop) {
        done.resolve(readPart(path_, offset, count));
    } else {
        QThreadPool::globalInstance()->start([done, loop, path = path_, offset, count]() mutable {
            auto outcome = readPart(path, offset, count);
            QMetaObject::invokeMethod(
                loop, [done, outcome]() mutable { done.resolve(std::move(outcome)); }, Qt::QueuedConnection);
        });
    }
    const auto outcome = co_await done;
    if (outcome.failed) throw PartSourceError("upload: the file cannot be read");
    co_return outcome.bytes;
}

// Shared by the uploader and its running coroutines. remembered survives between upload() calls
// and is what lets a later call with the same key resume.
struct PartUploader::State {
    TokenRead token;
    Options options;
    QHash<QString, QString> remembered;  // resume key -> upload id

    // options.now replaces the steady clock when it is set, so timing can be driven from outside.
    Millis now() const {
        if (options.now) return options.now();
        return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
    }
    // Removes every key that names the id, since several keys may point at the same upload.
    void forget(const QString& id) {
        for (auto it = remembered.begin(); it != remembered.end();)
            it = it.value() == id ? remembered.erase(it) : std::next(it);
    }
};

namespace {

using StatePtr = std::shared_ptr<PartUploader::State>;

// One request of the upload API.
struct Call {
    QByteArray method;
    QString path;
    std::optional<boost::json::value> json;
    std::optional<QByteArray> bytes;
};

Call callOf(QByteArray method, QString path) {
    return Call{std::move(method), std::move(path), std::nullopt, std::nullopt};
}

// The call's path is appended to the base path after its trailing slashes are removed, as in
// defaultPartUploadUri().
http::Request requestOf(const PartUploader::State& s, const Call& call) {
    http::Request request;
    request.method = call.method;
    QUrl url = s.options.base;
    QString path = url.path();
    while (path.endsWith(u'/')) path.chop(1);
    url.setPath(path + call.path);
    request.url = url;
    // No local failure without a token: the server decides.
    if (const auto token = s.token ? s.token() : std::nullopt; token && !token->isEmpty())
        request.headers.append({QByteArray("authorization"), QByteArray("Bearer ") + token->toUtf8()});
    // A call carrying both kinds of body sends the JSON one.
    if (call.json) {
        request.headers.append({QByteArray("content-type"), QByteArray("application/json")});
        request.body = json::writeBytes(*call.json);
    } else if (call.bytes) {
        request.headers.append({QByteArray("content-type"), QByteArray("application/octet-stream")});
        request.body = *call.bytes;
    }
    // One timeout for the head, and again one for the body.
    const Millis timeout = s.options.timing.timeout;
    request.limits.connect = timeout;
    request.limits.head = timeout;
    request.limits.body = timeout;
    return request;
}

// Invalid UTF-8 gives nothing without any parse attempt.
std::optional<boost::json::value> jsonOf(const QByteArray& body) {
    if (!QUtf8StringView(body).isValidUtf8()) return std::nullopt;
    return json::parse(body);
}

// Worth another try: the server is busy or broken for now.
bool passingAnswer(const http::Response& response) {
    const int status = response.status;
    if (status == 500 || status == 502 || status == 503 || status == 504) return true;
    if (status != 429) return false;
    const auto body = jsonOf(response.body);
    const auto* o = body ? body->if_object() : nullptr;
    return !(o && json::readString(*o, "error").value == u"too_many"_s);
}

// Cancellation and body or file errors are rethrown by steady(); every other kind of HTTP failure
// is retried.
bool isNetworkTrouble(const http::HttpError& e) {
    return e.kind() != http::FailureKind::cancelled && e.kind() != http::FailureKind::bodyError &&
           e.kind() != http::FailureKind::fileError;
}

// What one upload shares between its steps and workers.
struct Run {
    PartUploader::StopTest stop;
    Millis gained{0};  // the last definite answer of any request of this upload

    bool stopping() const { return stop && stop(); }
};

// After close() the client is gone and this fails as stopped. That failure is not an HttpError, so
// steady() does not retry it.
QCoro::Task<http::Response> send(StatePtr s, Call call) {
    auto request = requestOf(*s, call);
    if (!s->options.client) throw PartUploadFailed(PartUploadProblem::stopped);
    co_return co_await s->options.client->send(std::move(request));
}

// Repeats the call over network trouble and passing answers, until a definite answer, a stop,
// or patience running out since the upload's last definite answer.
QCoro::Task<http::Response> steady(StatePtr s, std::shared_ptr<Run> run, Call call) {
    for (;;) {
        if (run->stopping()) throw PartUploadFailed(PartUploadProblem::stopped);
        bool answered = false;
        http::Response response;
        try {
            auto attempt = send(s, call);
            response = co_await std::move(attempt);
            answered = true;
        } catch (const http::HttpError& e) {
            if (!isNetworkTrouble(e)) throw;
        }
        if (answered && !passingAnswer(response)) {
            run->gained = s->now();
            co_return response;
        }
        // With patience 60 s and the last definite answer 50 s ago, a 503 waits one pause and
        // tries again; once 61 s have passed, it fails as unavailable.
        if (s->now() - run->gained > s->options.timing.patience) throw PartUploadFailed(PartUploadProblem::unavailable);
        co_await async::sleep(s->options.timing.pause);
    }
}

// Counts only the expected status with a body that Upload::of accepts; anything else gives
// nothing.
std::optional<Upload> uploadOf(const http::Response& response, int status) {
    if (response.status != status) return std::nullopt;
    const auto body = jsonOf(response.body);
    return body ? Upload::of(*body) : std::nullopt;
}

QString uploadPath(const QString& id) {
    return u"/uploads/"_s + id;
}
QString partPath(const QString& id, qint64 n) {
    return u"/uploads/"_s + id + u"/parts/"_s + QString::number(n);
}
QString finishPath(const QString& id) {
    return u"/uploads/"_s + id + u"/finish"_s;
}
QString partDetail(int status) {
    return u"part "_s + QString::number(status);
}

// The create request carries the total size, the name and the type as a JSON body.
Call createCall(qint64 total, const QString& name, const QString& type) {
    boost::json::object body;
    body["size"] = total;
    body["name"] = json::toValue(name);
    body["type"] = json::toValue(type);
    Call call = callOf("POST", u"/uploads"_s);
    call.json = boost::json::value(std::move(body));
    return call;
}

// Deletes the server's upload; every failure is ignored.
QCoro::Task<void> abandon(StatePtr s, QString id) {
    try {
        // Sent once through send(), not steady(), so a delete that fails is neither retried nor
        // reported.
        auto attempt = send(s, callOf("DELETE", uploadPath(id)));
        co_await std::move(attempt);
    } catch (...) {}
}

// One pass over the missing parts.
struct Pass {
    std::deque<qint64> queue;
    qint64 sent = 0;
    std::exception_ptr error;
};

// Copied into each worker; report() does nothing without a progress callback.
struct Parts {
    std::shared_ptr<PartSource> source;
    PartUploader::Progress progress;
    QString id;
    qint64 partSize = 0;
    qint64 total = 0;

    void report(qint64 sent) const {
        if (progress) progress(sent, total);
    }
};

// Each worker takes part numbers from the front of the shared queue, one at a time. It ends when
// the queue is empty, when any worker has recorded an error, or when the run is stopping.
QCoro::Task<void> worker(StatePtr s, std::shared_ptr<Run> run, std::shared_ptr<Pass> pass, Parts parts) {
    while (!pass->queue.empty() && !pass->error) {
        if (run->stopping()) {
            pass->error = std::make_exception_ptr(PartUploadFailed(PartUploadProblem::stopped));
            co_return;
        }
        const qint64 n = pass->queue.front();
        pass->queue.pop_front();
        // With partSize 100 and total 250, part 2 starts at 200 and has 50 bytes, and a part 3
        // would have 0.
        const qint64 offset = n * parts.partSize;
        const qint64 count = std::max<qint64>(0, std::min(parts.partSize, parts.total - offset));
        try {
            auto reading = parts.source->read(offset, count);
            QByteArray bytes = co_await std::move(reading);
            const qint64 size = bytes.size();
            Call call = callOf("PUT", partPath(parts.id, n));
            call.bytes = std::move(bytes);
            auto sending = steady(s, run, std::move(call));
            const auto response = co_await std::move(sending);
            if (response.status == 200) {
                // sent counts the bytes actually read and is capped at total.
                pass->sent = std::min(pass->sent + size, parts.total);
                parts.report(pass->sent);
            } else if (response.status == 409) {
                // The server already has what it needs; the next state request decides.
                pass->queue.clear();
            } else {
                // A 404 counts as unavailable, which runUpload() keeps resumable. Any other status
                // is refused, with the status in the detail, e.g. "part 400".
                const auto problem =
                    response.status == 404 ? PartUploadProblem::unavailable : PartUploadProblem::refused;
                pass->error = std::make_exception_ptr(PartUploadFailed(problem, partDetail(response.status)));
            }
        } catch (...) {
            pass->error = std::current_exception();
            co_return;
        }
    }
}

// Progress restarts from the server's received count: partSize 100, received 2 and total 250
// reports 200. The worker count is the configured one, at least 1, but never more than the missing
// parts.
QCoro::Task<void> sendMissing(StatePtr s, std::shared_ptr<Run> run, Upload latest, Parts parts) {
    auto pass = std::make_shared<Pass>();
    pass->queue.assign(latest.missing.begin(), latest.missing.end());
    pass->sent = std::min(parts.partSize * latest.received, parts.total);
    parts.report(pass->sent);
    const auto count = std::min<qsizetype>(qsizetype(pass->queue.size()), std::max(1, s->options.timing.workers));
    std::vector<QCoro::Task<void>> workers;
    for (qsizetype i = 0; i < count; ++i) workers.push_back(worker(s, run, pass, parts));
    // Every worker is awaited, even after one fails, so none is left running when the error is
    // rethrown.
    for (auto& w : workers) co_await std::move(w);
    if (pass->error) std::rethrow_exception(pass->error);
}

// Only a strict URL with the mxc scheme counts as a finished upload's address.
bool isMxc(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == u"mxc";
}

// Sending, waiting, finishing and asking, until the server says done or failed.
QCoro::Task<QString> transfer(StatePtr s, std::shared_ptr<Run> run, Upload latest, Parts parts) {
    const Millis deadline = s->now() + s->options.timing.deadline;
    bool finishing = false;
    for (;;) {
        if (run->stopping()) throw PartUploadFailed(PartUploadProblem::stopped);
        if (latest.state == u"done") {
            const QString uri = latest.contentUri.value_or(QString());
            if (!isMxc(uri)) throw PartUploadFailed(PartUploadProblem::unavailable);
            parts.report(parts.total);
            // Any resume key for the upload is dropped, so a later upload() with that key creates
            // a new upload.
            s->forget(parts.id);
            abandon(s, parts.id);  // the server keeps the file; the upload record is no longer needed
            co_return uri;
        }
        if (latest.state == u"failed") throw PartUploadFailed(PartUploadProblem::refused, latest.error);
        // Receiving with nothing missing, and any other state, is a waiting step: a finish is
        // asked for while receiving, and then the state is polled after one poll interval.
        if (latest.state == u"receiving" && !latest.missing.isEmpty()) {
            auto sending = sendMissing(s, run, latest, parts);
            co_await std::move(sending);
        } else {
            if (s->now() > deadline) throw PartUploadFailed(PartUploadProblem::unavailable);
            if (latest.state == u"receiving") {
                parts.report(parts.total);
                // The first finish request goes out at once; each later one waits a pause first.
                if (finishing) co_await async::sleep(s->options.timing.pause);
                auto finish = steady(s, run, callOf("POST", finishPath(parts.id)));
                const auto answer = co_await std::move(finish);
                // Only 202 or 409 lets the loop go on polling; any other definite answer fails as
                // unavailable.
                if (answer.status != 202 && answer.status != 409)
                    throw PartUploadFailed(PartUploadProblem::unavailable);
                finishing = true;
            }
            co_await async::sleep(s->options.timing.poll);
        }
        // After every step the state is read anew, and it decides the next turn of the loop.
        auto asking = steady(s, run, callOf("GET", uploadPath(parts.id)));
        const auto answer = co_await std::move(asking);
        auto next = uploadOf(answer, 200);
        if (!next) throw PartUploadFailed(PartUploadProblem::unavailable);
        latest = std::move(*next);
    }
}

// Creates or resumes the upload, runs transfer(), and then settles the resume key and the server's
// record according to how the transfer ended.
QCoro::Task<QString> runUpload(StatePtr s, std::shared_ptr<PartSource> source, QString type, QString name,
                               PartUploader::Progress progress, QString key, PartUploader::StopTest stop) {
    const qint64 total = source->length();
    auto run = std::make_shared<Run>();
    run->stop = std::move(stop);
    // Patience starts at the beginning of the run, before any request.
    run->gained = s->now();

    std::optional<Upload> latest;
    if (const auto it = s->remembered.constFind(key); it != s->remembered.constEnd()) {
        auto asking = steady(s, run, callOf("GET", uploadPath(*it)));
        const auto answer = co_await std::move(asking);
        latest = uploadOf(answer, 200);
        // A remembered upload that failed, or whose state cannot be read, is replaced by a new
        // one, and its key is dropped.
        if (latest && latest->state == u"failed") latest.reset();
        if (!latest) s->remembered.remove(key);
    }
    if (!latest) {
        auto creating = steady(s, run, createCall(total, name, type));
        const auto answer = co_await std::move(creating);
        // Only these create statuses have their own problems; any other answer without a readable
        // 201 upload fails as unavailable.
        if (answer.status == 413) throw PartUploadFailed(PartUploadProblem::tooLarge);
        if (answer.status == 429) throw PartUploadFailed(PartUploadProblem::busy);
        if (answer.status == 507) throw PartUploadFailed(PartUploadProblem::noRoom);
        latest = uploadOf(answer, 201);
        if (!latest) throw PartUploadFailed(PartUploadProblem::unavailable);
    }
    // Remembered before the transfer, so a later call with the same key resumes if this run fails
    // as unavailable.
    s->remembered.insert(key, latest->id);

    Parts parts{source, std::move(progress), latest->id, latest->partSize, total};
    std::exception_ptr error;
    bool forgets = false;
    QString uri;
    try {
        auto moving = transfer(s, run, *latest, parts);
        uri = co_await std::move(moving);
    } catch (const PartUploadFailed& failed) {
        error = std::current_exception();
        // An unavailable server may come back: keep the key so that the next try resumes.
        forgets = failed.problem() != PartUploadProblem::unavailable;
    } catch (...) {
        error = std::current_exception();
    }
    // For other failures the upload is forgotten and its server record deleted before the error is
    // rethrown.
    if (forgets) {
        s->forget(parts.id);
        auto deleting = abandon(s, parts.id);
        co_await std::move(deleting);
    }
    // Once a transfer has been attempted, the source is closed whether it succeeded or failed.
    source->close();
    if (error) std::rethrow_exception(error);
    co_return uri;
}

// Any failure, any status other than 200, or a malformed or non-positive max_size gives nothing
// instead of an error. It goes through send(), so it is tried only once.
QCoro::Task<std::optional<qint64>> readMaxSize(StatePtr s) {
    try {
        auto asking = send(s, callOf("GET", u"/config"_s));
        const auto answer = co_await std::move(asking);
        if (answer.status != 200) co_return std::nullopt;
        const auto body = jsonOf(answer.body);
        const auto* o = body ? body->if_object() : nullptr;
        if (!o) co_return std::nullopt;
        const auto size = json::readInt(*o, "max_size");
        if (!size.ok() || *size.value < 1) co_return std::nullopt;
        co_return *size.value;
    } catch (...) {}
    co_return std::nullopt;
}

}  // namespace

PartUploader::PartUploader(TokenRead token) : PartUploader(std::move(token), Options{}) {}

// A missing client is replaced by a new one, so requests can be sent until close().
PartUploader::PartUploader(TokenRead token, Options options) : state_(std::make_shared<State>()) {
    state_->token = std::move(token);
    state_->options = std::move(options);
    if (!state_->options.client) state_->options.client = std::make_shared<http::Client>();
}

PartUploader::~PartUploader() = default;

QCoro::Task<std::optional<qint64>> PartUploader::maxSize() {
    return readMaxSize(state_);
}

QCoro::Task<QString> PartUploader::upload(std::shared_ptr<PartSource> source, QString type, QString name,
                                          Progress progress, QString key, StopTest stop) {
    return runUpload(state_, std::move(source), std::move(type), std::move(name), std::move(progress), std::move(key),
                     std::move(stop));
}

// Dropping the client makes every later send() fail as stopped, including the retries of uploads
// still running.
void PartUploader::close() {
    state_->options.client.reset();
}
