#pragma once

// Which media the client fetches by itself, separately for mobile data and for
// Wi-Fi. Kept inside the settings record under "autoDownload".

#include "data/model/network_kind.h"

#include <QtGlobal>

#include <boost/json/fwd.hpp>

#include <optional>

struct AutoDownloadRule {
    bool enabled = true;  // when false nothing of this network kind is fetched by itself
    bool photos = true;
    bool videos = true;
    bool stories = true;  // stories are preloaded
    // The largest video fetched, in bytes; none means the network kind's built-in limit.
    // No operation sets it: it exists only when a stored text carries one.
    std::optional<qint64> videoLimit;

    bool operator==(const AutoDownloadRule&) const = default;

    // Keeps the video limit, so switching a flag back restores the earlier choice.
    AutoDownloadRule copyWith(std::optional<bool> enabled = std::nullopt, std::optional<bool> photos = std::nullopt,
                              std::optional<bool> videos = std::nullopt,
                              std::optional<bool> stories = std::nullopt) const;

    [[nodiscard]] static AutoDownloadRule fromJson(const boost::json::value& v);
    // "videoLimit" only when set.
    boost::json::object toJson() const;
};

struct AutoDownload {
    AutoDownloadRule mobile;  // mobile data and every kind other than Wi-Fi
    AutoDownloadRule wifi;

    bool operator==(const AutoDownload&) const = default;

    static constexpr qint64 wifiVideoLimit = 15728640;    // 15 MiB
    static constexpr qint64 mobileVideoLimit = 10485760;  // 10 MiB

    const AutoDownloadRule& ruleFor(NetworkKind kind) const { return kind == NetworkKind::wifi ? wifi : mobile; }
    qint64 videoLimit(NetworkKind kind) const;
    AutoDownload withRule(NetworkKind kind, const AutoDownloadRule& rule) const;

    [[nodiscard]] static AutoDownload fromJson(const boost::json::value& v);
    boost::json::object toJson() const;
};
