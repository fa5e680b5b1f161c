#pragma once

#include <QByteArray>
#include <curl/curl.h>

namespace http::detail {

// What one connection accepts: a certificate valid for serverName, or one whose
// DER digest equals pinnedDigest.
struct PinCheck {
    QByteArray serverName;
    QByteArray pinnedDigest;
    bool chainFailed = false;  // per handshake
};

// CURLOPT_SSL_CTX_FUNCTION for the OpenSSL backend; the data is a PinCheck*.
CURLcode installPinCheck(CURL* easy, void* sslContext, void* pinCheck);

}  // namespace http::detail
