#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>
#include <curl/curl.h>
#include <functional>

namespace http::detail {

// libcurl's multi handle on the event loop of one thread: socket notifiers for the
// sockets curl watches and one timer for its time-outs. No extra thread.
class CurlMulti : public QObject {
public:
    using Done = std::function<void(CURLcode)>;

    static CurlMulti& forThisThread();

    void add(CURL* easy, Done done);
    // Stops a transfer without its done callback running. Never call from inside a curl callback.
    void remove(CURL* easy);

private:
    CurlMulti();
    ~CurlMulti() override;

    struct Watch;
    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* watch);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void act(curl_socket_t socket, int events);
    void collectFinished();

    CURLM* multi_;
    QTimer timer_;
    QHash<CURL*, Done> running_;
    friend struct ThreadMulti;
};

}  // namespace http::detail
