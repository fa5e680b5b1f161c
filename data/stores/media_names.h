#pragma once

// Names of kept media files whose identity comes from outside (another user's avatar
// reference, a wallpaper photo): a name is a digest of the whole reference, so no part
// of the reference reaches the file system, and a path is only handed out when it stays
// inside its folder.

#include <QString>

#include <optional>

namespace media_names {

// 64 lower-case hexadecimal digits of SHA-256 over the reference's UTF-8, then `suffix`
// (for instance ".jpg"; empty for none). Two references differing anywhere differ.
QString fileNameOf(const QString& reference, const QString& suffix = QString());

// The absolute path of `name` in `folder` when it names a file directly inside it: no
// separators, not "." or "..", not empty; none otherwise.
std::optional<QString> pathInside(const QString& folder, const QString& name);

// Whether `path`, cleaned, lies strictly below `folder` (at any depth; the folder itself is not).
bool isInside(const QString& folder, const QString& path);

}  // namespace media_names
