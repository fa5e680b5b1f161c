#pragma once

// An update offered by a chat message of the maker's bot. Reading it from a
// message and choosing the file for a platform live with the update logic.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

enum class UpdatePlatform { android, windows, macos, ios };

// One downloadable file of an update.
struct UpdateFile {
    QUrl url;         // passed the download rule when read
    QString sha256;   // 64 lower-case hex digits
    qint64 size = 0;  // bytes, above 0

    bool operator==(const UpdateFile&) const = default;
};

struct UpdateAnnouncement {
    std::optional<UpdateFile> windows;
    std::optional<UpdateFile> macos;
    QString version;   // trimmed, not empty
    qint64 build = 0;  // higher is newer
    QUrl url;          // the Android package
    QString sha256;    // of the Android package
    qint64 size = 0;   // of the Android package
    std::optional<QString> intro;
    QStringList notes;            // one per line, trimmed, none blank
    std::optional<QString> date;  // as the bot wrote it

    bool operator==(const UpdateAnnouncement&) const = default;
};
