/*
 * Wraps one account's transport for uploads and downloads, and keeps the server's media
 * configuration in the store under one key, together with the time it was fetched. config()
 * answers the stored value while it is younger than configLifetime, asks the server otherwise, and
 * stores each new answer. cachedConfig() only reads the store, so upload() checks a body's size
 * against a limit only once config() has stored one. Downloads read into memory are capped at
 * maxInMemoryBytes.
 */
#include "platform/matrix/media.h"

#include "platform/json/json.h"
#include "platform/matrix/matrix_error.h"
#include "platform/matrix/store.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace matrix {
namespace {

const QString configKey = QStringLiteral("media_config");

struct StoredConfig {
    api::MediaConfig config;
    qint64 fetchedAtMs = 0;
};

std::optional<StoredConfig> readStored(const std::shared_ptr<Store>& store) {
    if (!store) return std::nullopt;
    const auto value = store->value(configKey);
    const auto* o = value ? value->if_object() : nullptr;
    if (!o) return std::nullopt;
    StoredConfig stored;
    stored.fetchedAtMs = json::readInt(*o, "fetched_at").valueOr(0);
    // upload_size is copied only when it reads as a valid integer; otherwise the limit stays
    // unknown.
    if (const auto size = json::readInt(*o, "upload_size"); size.ok()) stored.config.uploadSize = size.value;
    return stored;
}

bool fresh(const StoredConfig& stored) {
    // A negative age, as after the clock is set back, counts as stale, so the config is fetched
    // again.
    const qint64 age = QDateTime::currentMSecsSinceEpoch() - stored.fetchedAtMs;
    return age >= 0 && age < std::chrono::duration_cast<std::chrono::milliseconds>(Media::configLifetime).count();
}

bj::value storedForm(const api::MediaConfig& config) {
    bj::object o;
    o["fetched_at"] = QDateTime::currentMSecsSinceEpoch();
    if (config.uploadSize) o["upload_size"] = *config.uploadSize;
    return o;
}

std::optional<qint64> bodySize(const http::Request& request) {
    if (request.bodySource) return request.bodySource->size();
    return request.body.size();
}

ClientError tooLarge(qint64 size, qint64 limit) {
    return ClientError(ClientError::Kind::fileTooLarge,
                       u"the file has %1 bytes, the server takes at most %2"_s.arg(size).arg(limit));
}

http::Request inMemory(http::Request request) {
    // Caps the body read for a request whose answer is held in memory.
    request.maxBodyBytes = Media::maxInMemoryBytes;
    return request;
}

}  // namespace

Media::Media(api::Transport transport, std::shared_ptr<Store> store)
    : transport_(std::move(transport)), store_(std::move(store)) {}

http::Request Media::uploadRequest(const QString& contentType, const QString& fileName) const {
    return api::uploadRequest(transport_, contentType, fileName);
}

QCoro::Task<QString> Media::upload(http::Request request, QString contentType, QString fileName) {
    // Refused here rather than after sending every byte to be told no.
    const auto size = bodySize(request);
    // The check runs only when a fresh cached limit and the body's size are both known. Example:
    // 60 MiB against a 50 MiB limit throws fileTooLarge before anything is sent; with no cached
    // config, the server decides.
    if (const auto known = cachedConfig(); known && known->uploadSize && size && *size > *known->uploadSize)
        throw tooLarge(*size, *known->uploadSize);
    co_return co_await api::upload(transport_, std::move(request), contentType, fileName);
}

http::Request Media::downloadRequest(const QString& mxcUri) const {
    return api::downloadRequest(transport_, mxcUri);
}

http::Request Media::thumbnailRequest(const QString& mxcUri, int width, int height, const QString& method) const {
    return api::thumbnailRequest(transport_, mxcUri, width, height, method);
}

QCoro::Task<QByteArray> Media::download(QString mxcUri) {
    const auto request = inMemory(downloadRequest(mxcUri));
    const auto response = co_await transport_.callRaw(request);
    co_return response.body;
}

QCoro::Task<void> Media::downloadToFile(QString mxcUri, QString filePath) {
    // Only an error answer is kept in memory.
    const auto request = inMemory(downloadRequest(mxcUri));
    co_await transport_.download(request, filePath);
}

QCoro::Task<QByteArray> Media::thumbnail(QString mxcUri, int width, int height, QString method) {
    const auto request = inMemory(thumbnailRequest(mxcUri, width, height, method));
    const auto response = co_await transport_.callRaw(request);
    co_return response.body;
}

QCoro::Task<api::MediaConfig> Media::config() {
    const auto stored = readStored(store_);
    if (stored && fresh(*stored)) co_return stored->config;
    api::MediaConfig config;
    try {
        config = co_await api::mediaConfig(transport_);
    } catch (...) {
        // An older answer is better than none while the server cannot be asked.
        if (stored) co_return stored->config;
        // With nothing stored, the failure passes on to the caller.
        throw;
    }
    // Without a store the answer is returned but kept nowhere, so every call asks the server
    // again.
    if (store_) {
        const auto value = storedForm(config);
        const auto keep = [value](StoreWriter& w) { w.setValue(configKey, value); };
        co_await store_->write(keep);
    }
    co_return config;
}

std::optional<api::MediaConfig> Media::cachedConfig() const {
    const auto stored = readStored(store_);
    if (!stored || !fresh(*stored)) return std::nullopt;
    return stored->config;
}

}  // namespace matrix
