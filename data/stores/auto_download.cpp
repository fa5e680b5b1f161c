/*
 * Turns the per-network auto-download rules to and from JSON and gives the video size limit for a
 * network kind. Each rule is read field by field, so a missing or malformed field takes its
 * default instead of failing the whole record. AutoDownload uses the Wi-Fi rule for Wi-Fi and the
 * mobile rule for every other kind.
 */
#include "data/stores/auto_download.h"

#include "platform/json/json.h"

AutoDownloadRule AutoDownloadRule::copyWith(std::optional<bool> enabled, std::optional<bool> photos,
                                            std::optional<bool> videos, std::optional<bool> stories) const {
    auto next = *this;
    // An absent argument keeps the current flag; videoLimit is not touched, and the copy of *this
    // carries it over.
    next.enabled = enabled.value_or(this->enabled);
    next.photos = photos.value_or(this->photos);
    next.videos = videos.value_or(this->videos);
    next.stories = stories.value_or(this->stories);
    return next;
}

AutoDownloadRule AutoDownloadRule::fromJson(const boost::json::value& v) {
    const auto* o = v.if_object();
    if (!o) return {};
    AutoDownloadRule rule;
    rule.enabled = json::readBool(*o, "enabled").valueOr(true);
    rule.photos = json::readBool(*o, "photos").valueOr(true);
    rule.videos = json::readBool(*o, "videos").valueOr(true);
    rule.stories = json::readBool(*o, "stories").valueOr(true);
    // A limit below 1 or a non-integer is dropped, so the rule uses the built-in limit:
    // {"videoLimit": 0} reads as none.
    if (const auto limit = json::readInt(*o, "videoLimit"); limit.ok() && *limit.value >= 1)
        rule.videoLimit = *limit.value;
    return rule;
}

boost::json::object AutoDownloadRule::toJson() const {
    boost::json::object o{{"enabled", enabled}, {"photos", photos}, {"videos", videos}, {"stories", stories}};
    if (videoLimit) o["videoLimit"] = *videoLimit;
    return o;
}

qint64 AutoDownload::videoLimit(NetworkKind kind) const {
    const bool onWifi = kind == NetworkKind::wifi;
    const auto& rule = onWifi ? wifi : mobile;
    if (rule.videoLimit) return *rule.videoLimit;
    // A rule's own limit wins; otherwise a Wi-Fi rule falls back to 15 MiB and any other kind to
    // 10 MiB.
    return onWifi ? wifiVideoLimit : mobileVideoLimit;
}

AutoDownload AutoDownload::withRule(NetworkKind kind, const AutoDownloadRule& rule) const {
    // The braces fill mobile, then wifi, so the Wi-Fi case keeps mobile and swaps in the new rule.
    if (kind == NetworkKind::wifi) return {mobile, rule};
    return {rule, wifi};
}

AutoDownload AutoDownload::fromJson(const boost::json::value& v) {
    const auto* o = v.if_object();
    if (!o) return {};
    AutoDownload rules;
    if (const auto* m = o->if_contains("mobile")) rules.mobile = AutoDownloadRule::fromJson(*m);
    if (const auto* w = o->if_contains("wifi")) rules.wifi = AutoDownloadRule::fromJson(*w);
    return rules;
}

boost::json::object AutoDownload::toJson() const {
    return {{"mobile", mobile.toJson()}, {"wifi", wifi.toJson()}};
}
