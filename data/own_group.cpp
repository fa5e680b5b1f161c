#include "data/own_group.h"

#include "data/deployment.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace own_group {
namespace {

bool isToken(const QString& text) {
    static const QRegularExpression form(u"^[A-Za-z0-9_-]{22}$"_s);
    return form.match(text).hasMatch();
}

}  // namespace

QString groupLinkOf(const QString& token) {
    return u"https://"_s + deployment::current().chatHost + u"/j/"_s + token;
}

std::optional<QString> groupLinkToken(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https") {
        if (url.host().toLower() != deployment::current().chatHost.toLower()) return std::nullopt;
        if (url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) return std::nullopt;
        if (url.port() != -1 && url.port() != 443) return std::nullopt;
        const QString path = url.path(QUrl::FullyDecoded);
        if (!path.startsWith(u"/j/"_s)) return std::nullopt;
        const QString token = path.mid(3);
        return isToken(token) ? std::optional(token) : std::nullopt;
    }
    if (scheme == u"com.ravlen.chat") {
        if (url.host() != u"join" || (url.path() != u"" && url.path() != u"/")) return std::nullopt;
        if (url.hasFragment() || !url.userInfo().isEmpty() || url.port() != -1) return std::nullopt;
        const QUrlQuery query(url);
        const auto items = query.queryItems(QUrl::FullyDecoded);
        if (items.size() != 1 || items.first().first != u"token") return std::nullopt;
        const QString token = items.first().second;
        return isToken(token) ? std::optional(token) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace own_group
