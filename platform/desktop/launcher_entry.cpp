#include "platform/desktop/launcher_entry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace desktop {

void setLauncherCount(const QString& desktopFile, qint64 count, bool visible) {
    auto signal =
        QDBusMessage::createSignal(u"/com/ravlen/chat/launcher"_s, u"com.canonical.Unity.LauncherEntry"_s, u"Update"_s);
    signal << QString(u"application://"_s + desktopFile)
           << QVariantMap{{u"count"_s, count}, {u"count-visible"_s, visible}};
    QDBusConnection::sessionBus().send(signal);
}

}  // namespace desktop
