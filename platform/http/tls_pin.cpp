/*
 * Installs an OpenSSL verify callback in curl's TLS context, so that a connection accepts either a
 * chain the system trusts for the expected name or a leaf whose digest equals the pinned one.
 * installPinCheck stores the PinCheck on the SSL_CTX under one ex-data slot and clears
 * chainFailed. verify reads the PinCheck back through the SSL object, notes failures below the
 * leaf, and decides only at depth 0.
 */
#include "platform/http/tls_pin.h"

#include "platform/http/connection_factory.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace http::detail {
namespace {

int pinIndex() {
    // Allocated once per process; every context keeps its PinCheck under this same slot.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

bool nameMatches(X509* cert, const QByteArray& name) {
    unsigned char address[16];
    // An IP literal must match an IP entry of the certificate; anything else is checked as a host
    // name.
    if (inet_pton(AF_INET, name.constData(), address) == 1 || inet_pton(AF_INET6, name.constData(), address) == 1)
        return X509_check_ip_asc(cert, name.constData(), 0) == 1;
    return X509_check_host(cert, name.constData(), size_t(name.size()), 0, nullptr) == 1;
}

QByteArray derOf(X509* cert) {
    const int length = i2d_X509(cert, nullptr);
    if (length <= 0) return {};
    QByteArray der(length, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(cert, &out);
    return der;
}

// Validation runs as usual; only at the leaf is the outcome decided, so that a chain
// the system does not trust can still be accepted for the pinned certificate alone.
int verify(int ok, X509_STORE_CTX* store) {
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* pin = ssl ? static_cast<PinCheck*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), pinIndex())) : nullptr;
    if (!pin) return ok;
    // Errors on certificates above the leaf are cleared so the handshake gets to the leaf, and
    // chainFailed carries them to the decision made there.
    if (X509_STORE_CTX_get_error_depth(store) > 0) {
        if (!ok) pin->chainFailed = true;
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    X509* leaf = X509_STORE_CTX_get_current_cert(store);
    if (!leaf) return 0;
    if (ok && !pin->chainFailed && nameMatches(leaf, pin->serverName)) return 1;
    if (!pin->pinnedDigest.isEmpty() && certificateDigest(derOf(leaf)) == pin->pinnedDigest) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    return 0;
}

}  // namespace

CURLcode installPinCheck(CURL*, void* sslContext, void* pinCheck) {
    auto* context = static_cast<SSL_CTX*>(sslContext);
    auto* pin = static_cast<PinCheck*>(pinCheck);
    pin->chainFailed = false;
    SSL_CTX_set_ex_data(context, pinIndex(), pin);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, verify);
    return CURLE_OK;
}

}  // namespace http::detail
