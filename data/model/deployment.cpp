/*
 * Reads and writes the deployment settings as JSON and keeps the one set that is in force for the
 * process. fromJson requires the three base addresses as non-empty strings and takes every other
 * host as empty when it is absent or unreadable. toJson writes all nine fields under the same
 * keys. load opens a file, parses it and turns each failure into a sentence for the start-up
 * screen. install replaces the values that current() hands out.
 */
#include "data/model/deployment.h"

#include "platform/json/json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

// fail stores the reason only when the caller gave a place for it, and it always yields no
// deployment.
std::optional<Deployment> Deployment::fromJson(const boost::json::value& v, QString* error) {
    const auto fail = [error](const QString& why) -> std::optional<Deployment> {
        if (error) *error = why;
        return std::nullopt;
    };
    const auto* o = v.if_object();
    if (!o) return fail(u"it is not a JSON object"_s);
    Deployment d;
    // If any of these keys is absent, not a string or empty, the whole file is rejected, and the
    // message names the first such key in this order. For example, a missing web_api_base gives
    // "\"web_api_base\" is missing".
    const std::pair<std::string_view, QString*> required[] = {
        {"homeserver", &d.homeserver},
        {"web_api_base", &d.webApiBase},
        {"server_domain", &d.serverDomain},
    };
    for (const auto& [key, field] : required) {
        const auto read = json::readString(*o, key);
        if (!read.ok() || read.value->isEmpty())
            return fail(u"\"%1\" is missing"_s.arg(QLatin1StringView(key)));
        *field = *read.value;
    }
    // The optional hosts never fail the read: a missing or unreadable entry becomes empty.
    d.signInHost = json::readString(*o, "sign_in_host").valueOr({});
    d.chatHost = json::readString(*o, "chat_host").valueOr({});
    d.gifMediaHosts = json::readStringList(*o, "gif_media_hosts").valueOr({});
    d.telegramMediaHost = json::readString(*o, "telegram_media_host").valueOr({});
    d.gifApiHost = json::readString(*o, "gif_api_host").valueOr({});
    d.translateHost = json::readString(*o, "translate_host").valueOr({});
    return d;
}

boost::json::object Deployment::toJson() const {
    boost::json::object o;
    o["homeserver"] = json::toValue(homeserver);
    o["web_api_base"] = json::toValue(webApiBase);
    o["server_domain"] = json::toValue(serverDomain);
    o["sign_in_host"] = json::toValue(signInHost);
    o["chat_host"] = json::toValue(chatHost);
    boost::json::array hosts;
    for (const auto& h : gifMediaHosts) hosts.push_back(json::toValue(h));
    o["gif_media_hosts"] = std::move(hosts);
    o["telegram_media_host"] = json::toValue(telegramMediaHost);
    o["gif_api_host"] = json::toValue(gifApiHost);
    o["translate_host"] = json::toValue(translateHost);
    return o;
}

namespace deployment {
namespace {

// The static inside the function holds the built-in values from first use, before any install.
// current() returns a reference to this one object, so a later install also changes what earlier
// references see.
Deployment& installed() {
    static Deployment values{
        u"https://matrix.ravlen.test"_s,
        u"https://api.ravlen.test"_s,
        u"ravlen.test"_s,
        u"id.ravlen.test"_s,
        u"chat.ravlen.test"_s,
        {},
        {},
        {},
        {},
    };
    return values;
}

}  // namespace

const Deployment& current() {
    return installed();
}

void install(Deployment values) {
    installed() = std::move(values);
}

QString defaultPath() {
    // An environment variable that is set but empty counts as unset, so the path beside the
    // program is used.
    if (const QString path = qEnvironmentVariable("RAVLEN_DEPLOYMENT"); !path.isEmpty()) return path;
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"data/deployment.json"_s);
}

std::optional<Deployment> load(const QString& path, QString* error) {
    // The texts are shown on the start-up failure screen: each says what to do.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = u"The deployment file %1 cannot be read (%2). Put the deployment file there, or name one in "
                     u"RAVLEN_DEPLOYMENT, then press Retry."_s.arg(path, file.errorString());
        return std::nullopt;
    }
    QString why;
    std::optional<Deployment> values;
    // Parse failures and content failures both end up in why. Parse failures get a prefix, so the
    // message tells the two apart.
    if (const auto value = json::parse(file.readAll(), &why)) {
        values = Deployment::fromJson(*value, &why);
    } else {
        why = u"it is not JSON: "_s + why;
    }
    // error is filled only when no deployment came out, so a successful load leaves the caller's
    // text untouched.
    if (!values && error)
        *error = u"The deployment file %1 is broken: %2. Correct it, then press Retry."_s.arg(path, why);
    return values;
}

}  // namespace deployment
