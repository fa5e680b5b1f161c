/*
 * Drives libcurl's multi interface from Qt's event loop, with one instance per thread. curl
 * reports through onSocket which sockets to watch and through onTimer when it next needs a
 * time-out. Qt socket notifiers and a single-shot timer then call act, which lets curl make
 * progress and then runs collectFinished to pass each finished transfer its result. add and remove
 * keep running_, the map from easy handle to its done callback, in step with the handles
 * registered with curl.
 */
#include "platform/http/curl_multi.h"

#include <QSocketNotifier>
#include <memory>
#include <mutex>

namespace http::detail {

struct CurlMulti::Watch {
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
};

struct ThreadMulti {
    CurlMulti* multi = nullptr;
    ~ThreadMulti() { delete multi; }
};

// curl's global set-up runs once per process; each thread then lazily gets its own instance, which
// the thread_local holder deletes when the thread ends.
CurlMulti& CurlMulti::forThisThread() {
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    thread_local ThreadMulti holder;
    if (!holder.multi) holder.multi = new CurlMulti();
    return *holder.multi;
}

CurlMulti::CurlMulti() : multi_(curl_multi_init()) {
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti() {
    // Handles still running are detached without their done callbacks being called.
    for (auto it = running_.begin(); it != running_.end(); ++it) curl_multi_remove_handle(multi_, it.key());
    curl_multi_cleanup(multi_);
}

void CurlMulti::add(CURL* easy, Done done) {
    running_.insert(easy, std::move(done));
    curl_multi_add_handle(multi_, easy);
}

void CurlMulti::remove(CURL* easy) {
    // Only a handle still in running_ is detached, so a second remove, or one after the transfer
    // finished, does nothing.
    if (running_.remove(easy)) curl_multi_remove_handle(multi_, easy);
}

int CurlMulti::onSocket(CURL*, curl_socket_t socket, int what, void* selfPtr, void* watchPtr) {
    auto* self = static_cast<CurlMulti*>(selfPtr);
    auto* watch = static_cast<Watch*>(watchPtr);
    if (what == CURL_POLL_REMOVE) {
        if (watch) {
            // The notifier may be the one whose signal is running now.
            for (auto* notifier : {watch->read.release(), watch->write.release()}) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
            delete watch;
        }
        // Clearing the assignment lets a later socket with the same number start with a fresh
        // Watch.
        curl_multi_assign(self->multi_, socket, nullptr);
        return 0;
    }
    // On the first notice for this socket, curl_multi_assign stores the Watch, so later calls
    // receive it as watchPtr.
    if (!watch) {
        watch = new Watch;
        watch->read = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
        watch->write = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
        QObject::connect(watch->read.get(), &QSocketNotifier::activated, self,
                         [self, socket] { self->act(socket, CURL_CSELECT_IN); });
        QObject::connect(watch->write.get(), &QSocketNotifier::activated, self,
                         [self, socket] { self->act(socket, CURL_CSELECT_OUT); });
        curl_multi_assign(self->multi_, socket, watch);
    }
    // For example, CURL_POLL_OUT enables only the write notifier, while CURL_POLL_INOUT enables
    // both.
    watch->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    return 0;
}

int CurlMulti::onTimer(CURLM*, long timeoutMs, void* selfPtr) {
    auto* self = static_cast<CurlMulti*>(selfPtr);
    // A negative time-out means curl needs no timer. Zero starts a timer that fires on the next
    // pass of the event loop.
    if (timeoutMs < 0) self->timer_.stop();
    else self->timer_.start(int(timeoutMs));
    return 0;
}

void CurlMulti::act(curl_socket_t socket, int events) {
    int running = 0;
    curl_multi_socket_action(multi_, socket, events, &running);
    collectFinished();
}

void CurlMulti::collectFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        // The callback is taken out of running_ before it runs, so a remove() from code it
        // triggers finds nothing and does not detach the handle twice.
        auto done = running_.take(easy);
        curl_multi_remove_handle(multi_, easy);
        if (done) done(result);
    }
}

}  // namespace http::detail
