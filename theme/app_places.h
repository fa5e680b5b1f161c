#pragma once

// Where the application keeps its files. On Linux the folders are the XDG homes that
// QStandardPaths names; the base folder is the application's data home, because it holds
// the Matrix database, unsent files and remembered notifications, which a cleaned cache
// home would lose.

#include <QString>

// The platform's folders of the application.
struct AppFolders {
    QString dataHome;    // XDG_DATA_HOME/<app>: kept state, the base of AppPlaces
    QString cacheHome;   // XDG_CACHE_HOME/<app>: what may be thrown away
    QString configHome;  // XDG_CONFIG_HOME/<app>

    bool operator==(const AppFolders&) const = default;

    // Asks the platform; creates nothing.
    static AppFolders find();
};

struct AppPlaces {
    QString base;
    QString database;          // matrix.sqlite
    QString telegramContacts;  // telegram_contacts.json
    QString cache;             // cache/
    QString outbox;            // cache/outbox: the Matrix client's file storage
    QString media;             // cache/media: the chat service's media files
    QString push;              // push/: hand-over files of the push reader
    QString wallpapers;        // wallpapers/
    QString notifications;     // notifications.json

    bool operator==(const AppPlaces&) const = default;

    // The places inside `base`; creates nothing.
    static AppPlaces in(const QString& base);
    // The places inside the platform's base folder; creates nothing.
    static AppPlaces find();
};
