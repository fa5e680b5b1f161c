#pragma once

#include <QString>
#include <QStringList>
#include <boost/json/fwd.hpp>
#include <optional>

// Where this build talks to: the maker's hosts and server domain. Read from
// data/deployment.json beside the program, or the file RAVLEN_DEPLOYMENT names.
struct Deployment {
    QString homeserver;    // base address of the Matrix client-server API
    QString webApiBase;    // base address of the maker's web API
    QString serverDomain;  // the Matrix server name in user ids ("@a:domain")
    QString signInHost;    // host of the web sign-in page
    QString chatHost;      // host of the app's own web links
    QStringList gifMediaHosts;
    QString telegramMediaHost;  // the server name under which the Telegram bridge serves media; may be empty
    QString gifApiHost;         // the GIF service's public API host, when the web API names none; may be empty
    QString translateHost;  // host of the public translation endpoint; may be empty (then only the web API translates)

    bool operator==(const Deployment&) const = default;
    [[nodiscard]] static std::optional<Deployment> fromJson(const boost::json::value& v, QString* error = nullptr);
    boost::json::object toJson() const;
};

namespace deployment {

// The values in force; until install() runs, those of the built-in test deployment.
const Deployment& current();
void install(Deployment values);

// RAVLEN_DEPLOYMENT when set, else data/deployment.json beside the program.
QString defaultPath();
std::optional<Deployment> load(const QString& path, QString* error = nullptr);

}  // namespace deployment
