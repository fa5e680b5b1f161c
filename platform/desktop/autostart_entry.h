#pragma once

// Starting the program with the desktop session: an XDG autostart entry, a desktop entry file
// in $XDG_CONFIG_HOME/autostart whose Exec line starts the program with --autostart.

#include <QString>

#include <optional>
#include <stdexcept>

namespace xdg_autostart {

// The entry could not be written; the message says why.
class AutostartEntryError : public std::runtime_error {
public:
    explicit AutostartEntryError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// The file name of the entry inside the autostart folder.
inline constexpr QStringView kEntryName = u"ravlenchat.desktop";

// $XDG_CONFIG_HOME/autostart; ~/.config/autostart when the variable is unset, empty or not
// an absolute path (the base directory rules ignore relative ones).
QString autostartFolder();

// The Exec value as written in the file: the program path in double quotes (with the
// quoting and the key-file escapes of the desktop entry rules), a space and "--autostart".
// None for a path that no Exec line can hold (control characters).
std::optional<QString> execValue(const QString& programPath);

// The whole entry for the program; throws AutostartEntryError when execValue has none.
QString entryText(const QString& programPath);

// On when the folder holds the entry, its Exec value is exactly this program's, and the
// desktop was not told to skip it (Hidden=true or X-GNOME-Autostart-enabled=false).
bool isOn(const QString& folder, const QString& programPath);

// Writes the entry beside itself and renames it into place, creating the folder.
void writeEntry(const QString& folder, const QString& programPath);

// Removes the entry; a missing entry is no failure.
void removeEntry(const QString& folder);

}  // namespace xdg_autostart
