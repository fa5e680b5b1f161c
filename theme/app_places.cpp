/*
 * Finds the platform's application folders through QStandardPaths and lays out fixed file and
 * folder paths under a base folder. find() joins the two, so every path hangs off the data home.
 * Nothing is created on disk.
 */
#include "theme/app_places.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

AppFolders AppFolders::find() {
    return AppFolders{
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation),
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
    };
}

AppPlaces AppPlaces::in(const QString& base) {
    const QDir root(base);
    // outbox and media are joined onto this cache path, so both sit under base/cache. For example,
    // base "/a" gives "/a/cache/outbox".
    const QString cache = root.filePath(u"cache"_s);
    const QDir cacheDir(cache);
    // Positional aggregate initialisation: these values must stay in the declaration order of
    // AppPlaces's fields.
    return AppPlaces{
        base,
        root.filePath(u"matrix.sqlite"_s),
        root.filePath(u"telegram_contacts.json"_s),
        cache,
        cacheDir.filePath(u"outbox"_s),
        cacheDir.filePath(u"media"_s),
        root.filePath(u"push"_s),
        root.filePath(u"wallpapers"_s),
        root.filePath(u"notifications.json"_s),
    };
}

AppPlaces AppPlaces::find() {
    return in(AppFolders::find().dataHome);
}
