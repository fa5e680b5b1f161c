#include "platform/matrix/media.h"

#include "platform/matrix/not_built.h"
#include "platform/matrix/store.h"

namespace matrix {

Media::Media(api::Transport transport, std::shared_ptr<Store> store)
    : transport_(std::move(transport)), store_(std::move(store)) {}

http::Request Media::uploadRequest(const QString& contentType, const QString& fileName) const {
    return api::uploadRequest(transport_, contentType, fileName);
}
QCoro::Task<QString> Media::upload(http::Request, QString, QString) { throw notBuilt("Media::upload"); }
http::Request Media::downloadRequest(const QString& mxcUri) const { return api::downloadRequest(transport_, mxcUri); }
http::Request Media::thumbnailRequest(const QString& mxcUri, int width, int height, const QString& method) const {
    return api::thumbnailRequest(transport_, mxcUri, width, height, method);
}
QCoro::Task<QByteArray> Media::download(QString) { throw notBuilt("Media::download"); }
QCoro::Task<void> Media::downloadToFile(QString, QString) { throw notBuilt("Media::downloadToFile"); }
QCoro::Task<QByteArray> Media::thumbnail(QString, int, int, QString) { throw notBuilt("Media::thumbnail"); }
QCoro::Task<api::MediaConfig> Media::config() { throw notBuilt("Media::config"); }
std::optional<api::MediaConfig> Media::cachedConfig() const { return std::nullopt; }

}  // namespace matrix
