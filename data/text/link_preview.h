#pragma once

// Link previews: the link of a text worth previewing, the preview record built from Open
// Graph properties (the homeserver's URL preview or what a bridge attaches to a bridged
// message) and the site name of a link. Pure functions, no network.

#include <QString>
#include <boost/json/fwd.hpp>
#include <chrono>
#include <optional>

// Equal by value over all ten fields.
struct LinkPreview {
    QString url;                         // as found, trimmed
    std::optional<QString> siteName;     // "og:site_name"
    std::optional<QString> title;        // "og:title"
    std::optional<QString> description;  // "og:description"
    std::optional<QString> image;        // "og:image", a content (mxc) address only
    std::optional<int> imageWidth;       // only with an image, 1 or more
    std::optional<int> imageHeight;
    std::optional<QString> type;  // "og:type", lower-cased
    bool isVideo = false;
    std::optional<std::chrono::seconds> videoDuration;

    bool operator==(const LinkPreview&) const = default;

    // The bubble shows the image small for these page types (apps, profiles, articles, chats).
    bool smallImage() const;
    // The site name, else the link's host without a leading "www.".
    QString site() const;
    // "LinkPreview(url, site name, title)".
    QString toString() const;
};

namespace link_preview {

// The first link of the text worth previewing: trailing punctuation cut, "https://" put
// before a bare "www." link, and a host with a dot (no bare machine names).
std::optional<QString> firstLinkOf(const QString& text);

// The preview a bridge attached under "com.beeper.linkpreviews", the first that gives one.
std::optional<LinkPreview> bridgedLinkPreviewOf(const boost::json::object& content);

// Nothing when the map has no title, no description and no usable image.
std::optional<LinkPreview> linkPreviewOf(const QString& url, const boost::json::object& properties);

// The link's host without one leading "www."; "" when it does not parse or has no host.
QString linkSiteOf(const QString& url);

}  // namespace link_preview
