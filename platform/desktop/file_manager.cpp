#include "platform/desktop/file_manager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace desktop {

namespace {
constexpr int callTimeoutMs = 3000;
}

bool showInFolder(const QString& path) {
    const QFileInfo item(path);
    if (path.isEmpty() || !item.exists()) return false;
    auto call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
                                               u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    call << QStringList{QUrl::fromLocalFile(item.absoluteFilePath()).toString()} << QString();
    const auto answer = QDBusConnection::sessionBus().call(call, QDBus::Block, callTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage) return true;
    // Without the interface the folder is at least opened.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(item.absolutePath()));
}

bool openWith(const QString& path, quint64 parentWindow) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    QDBusUnixFileDescriptor file(fd);  // keeps its own duplicate
    ::close(fd);
    auto call =
        QDBusMessage::createMethodCall(u"org.freedesktop.portal.Desktop"_s, u"/org/freedesktop/portal/desktop"_s,
                                       u"org.freedesktop.portal.OpenURI"_s, u"OpenFile"_s);
    const QString parent = parentWindow ? u"x11:%1"_s.arg(parentWindow, 0, 16) : QString();
    call << parent << QVariant::fromValue(file) << QVariantMap{{u"ask"_s, true}};
    const auto answer = QDBusConnection::sessionBus().call(call, QDBus::Block, callTimeoutMs);
    return answer.type() == QDBusMessage::ReplyMessage;
}

}  // namespace desktop
