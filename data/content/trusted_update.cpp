/*
 * Validates an update announcement from the maker's bot and picks the download for each platform.
 * trustedUpdate first checks the sender against makerBotId, then reads the announcement object.
 * fileOf serves the top-level Android file as well as the optional windows and macos objects, so
 * all three pass the same url, digest and size checks. newestUpdate filters announcements through
 * fileFor and keeps the greatest build. The bot id and the allowed host both come from
 * deployment::current().
 */
#include "data/content/trusted_update.h"

#include "data/model/deployment.h"
#include "platform/json/json.h"

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace update_announcement {

namespace {

// An integer, or a finite real number without a fraction (3.0 counts as 3); above 0.
std::optional<qint64> positiveWhole(const bj::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    if (!v) return std::nullopt;
    std::optional<qint64> n;
    // A uint64 above qint64's maximum is rejected. A double must be finite, whole, positive and
    // below 9e18 so the cast fits, so 3.0 reads as 3. The final check also drops 0 and negative
    // integers.
    if (v->is_int64()) n = v->as_int64();
    else if (v->is_uint64() && v->as_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
        n = static_cast<qint64>(v->as_uint64());
    else if (v->is_double()) {
        const double d = v->as_double();
        if (std::isfinite(d) && std::trunc(d) == d && d > 0 && d < 9.0e18) n = static_cast<qint64>(d);
    }
    if (n && *n > 0) return n;
    return std::nullopt;
}

std::optional<QUrl> downloadUrl(const bj::object& o) {
    auto text = json::stringOf(o, "url");
    if (!text) return std::nullopt;
    // The text is trimmed, parsed in strict mode, and must use the https scheme.
    const QUrl url(text->trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https"_s) return std::nullopt;
    // The host must equal the chat host ignoring case; an empty host is refused even when the chat
    // host is empty too.
    if (url.host().compare(deployment::current().chatHost, Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return std::nullopt;
    // port(443) returns 443 when no port is given, so both no port and an explicit :443 pass, and
    // any other port fails. Any user info is refused.
    if (!url.userInfo().isEmpty() || url.port(443) != 443) return std::nullopt;
    return url;
}

std::optional<QString> digest(const bj::object& o) {
    // \A and \z anchor the whole string: exactly 64 hex digits. The digest is returned lowercased
    // so that comparisons do not depend on case.
    static const QRegularExpression pattern(u"\\A[0-9a-fA-F]{64}\\z"_s);
    auto text = json::stringOf(o, "sha256");
    if (!text || !pattern.match(*text).hasMatch()) return std::nullopt;
    return text->toLower();
}

std::optional<UpdateFile> fileOf(const bj::object& o) {
    auto url = downloadUrl(o);
    auto sha = digest(o);
    auto size = positiveWhole(o, "size");
    // A file needs all three fields; if any one fails, there is no file at all.
    if (!url || !sha || !size) return std::nullopt;
    return UpdateFile{*url, *sha, *size};
}

std::optional<UpdateFile> platformFile(const bj::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    if (!v || !v->is_object()) return std::nullopt;
    return fileOf(v->get_object());
}

}  // namespace

QString makerBotId() {
    return u"@ravlen=bot:"_s + deployment::current().serverDomain;
}

QUrl updatePageUrl() {
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(deployment::current().chatHost);
    return url;
}

std::optional<UpdateAnnouncement> trustedUpdate(const QString& senderId, const bj::object& content) {
    // The sender must match the bot id exactly, with no case folding.
    if (senderId != makerBotId()) return std::nullopt;
    const auto* value = content.if_contains(contentKey);
    if (!value || !value->is_object()) return std::nullopt;
    const auto& o = value->get_object();

    auto version = json::stringOf(o, "version");
    auto build = positiveWhole(o, "build");
    auto file = fileOf(o);
    // The version must be non-blank after trimming, the build positive and the top-level file
    // valid; otherwise the whole announcement is dropped.
    if (!version || version->trimmed().isEmpty() || !build || !file) return std::nullopt;

    UpdateAnnouncement update;
    update.version = version->trimmed();
    update.build = *build;
    update.url = file->url;
    update.sha256 = file->sha256;
    update.size = file->size;
    // Optional text fields never reject the announcement. Blank intros are dropped, and so are
    // non-string or blank notes.
    if (auto intro = json::stringOf(o, "intro"); intro && !intro->trimmed().isEmpty()) update.intro = intro->trimmed();
    if (const auto* notes = o.if_contains("notes"); notes && notes->is_array()) {
        for (const auto& note : notes->get_array()) {
            if (!note.is_string()) continue;
            const QString text = json::toQString(note.get_string()).trimmed();
            if (!text.isEmpty()) update.notes.append(text);
        }
    }
    // The date is kept verbatim, without trimming or parsing.
    if (auto date = json::stringOf(o, "date"); date && !date->isEmpty()) update.date = *date;
    // A missing or failing platform object only leaves that platform without a file.
    update.windows = platformFile(o, "windows");
    update.macos = platformFile(o, "macos");
    return update;
}

UpdateFile apk(const UpdateAnnouncement& update) {
    return {update.url, update.sha256, update.size};
}

std::optional<UpdateFile> fileFor(const UpdateAnnouncement& update, UpdatePlatform platform) {
    switch (platform) {
    case UpdatePlatform::android: return apk(update);
    case UpdatePlatform::windows: return update.windows;
    case UpdatePlatform::macos: return update.macos;
    case UpdatePlatform::ios: return std::nullopt;
    }
    // Reached only for a value outside the listed enumerators.
    return std::nullopt;
}

std::optional<UpdateAnnouncement> newestUpdate(const QList<UpdateAnnouncement>& updates, UpdatePlatform platform) {
    const UpdateAnnouncement* best = nullptr;
    for (const auto& update : updates) {
        if (!fileFor(update, platform)) continue;
        // The strict comparison keeps the earlier of equal builds: builds 5, 7, 7 give the first
        // 7. Announcements without a file for the platform never compete.
        if (!best || update.build > best->build) best = &update;
    }
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace update_announcement
