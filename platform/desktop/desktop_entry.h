#pragma once

// Exec lines of the desktop entries the program writes (autostart, the URL handler).

#include <QString>

#include <optional>

namespace desktop_entry {

// The Exec value as written in the file: the program path in double quotes (with the quoting
// of the desktop entry rules), then the key-file escapes (a backslash twice, a percent sign
// twice), then a space and `rest` as given ("%u", "--autostart"). None for a path that no Exec
// line can hold: a control character (a newline would start a line of its own).
std::optional<QString> execValue(const QString& programPath, const QString& rest);

}  // namespace desktop_entry
