#pragma once

// The desktop entry through which the desktop hands "com.ravlen.chat:" addresses (the
// sign-in callback) to the program: a hidden entry for the URL scheme under the user's XDG
// data home, made the default handler of the scheme in the user's mimeapps.list. A second
// start with such an address hands it to the running instance.

#include <QString>

#include <optional>

namespace url_handler {

inline constexpr QStringView entryName = u"ravlenchat-url.desktop";
inline constexpr QStringView mimeType = u"x-scheme-handler/com.ravlen.chat";

// The entry's text for the program at `programPath`; none for a path no Exec line can hold.
std::optional<QString> desktopEntry(const QString& programPath);
// The Exec value: the program path escaped as the desktop entry format asks, then "%u".
std::optional<QString> execValue(const QString& programPath);
// mimeapps.list with the scheme's default set to the entry, every other line kept.
QString withDefaultHandler(const QString& mimeapps);

// Writes the entry and the default when they differ from what is there (each file beside
// itself, then renamed). False when a file could not be written or the path cannot be.
bool install(const QString& programPath, const QString& dataHome, const QString& configHome);
// With the XDG homes of the user.
bool installForUser(const QString& programPath);

}  // namespace url_handler
