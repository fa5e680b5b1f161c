/*
 * Keeps one process-wide connection factory, which by default routes every request directly, and
 * computes the certificate digests used for pinning.
 */
#include "platform/http/connection_factory.h"

#include <QCryptographicHash>

namespace http {
namespace {

class DirectFactory final : public ConnectionFactory {
public:
    // An empty Route means no relay, no other server name and no pin.
    Route route(const QUrl&) const override { return {}; }
};

std::shared_ptr<const ConnectionFactory>& installed() {
    static std::shared_ptr<const ConnectionFactory> factory = std::make_shared<DirectFactory>();
    return factory;
}

}  // namespace

void installProcessConnectionFactory(std::shared_ptr<const ConnectionFactory> factory) {
    // A null factory puts the direct default back, so processConnectionFactory never returns null.
    installed() = factory ? std::move(factory) : std::make_shared<DirectFactory>();
}

std::shared_ptr<const ConnectionFactory> processConnectionFactory() {
    return installed();
}

QByteArray certificateDigest(const QByteArray& der) {
    return QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex();
}

}  // namespace http
