#include "platform/matrix/api/media.h"

#include "platform/matrix/not_built.h"

namespace matrix::api {

QCoro::Task<MediaConfig> mediaConfig(const Transport&) { throw notBuilt("api::mediaConfig"); }
QCoro::Task<QString> upload(const Transport&, http::Request, QString, QString) { throw notBuilt("api::upload"); }
http::Request uploadRequest(const Transport& t, QString, QString) { return t.request("POST", {}); }
http::Request downloadRequest(const Transport& t, QString) { return t.request("GET", {}); }
http::Request thumbnailRequest(const Transport& t, QString, int, int, QString, bool) { return t.request("GET", {}); }

}  // namespace matrix::api
