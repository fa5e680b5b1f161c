/*
 * Bridges two desktop requests to session-bus services with asynchronous calls. showInFolder asks
 * the file manager interface to show an item; openWith hands an open file descriptor to the
 * desktop portal's open-with chooser. Both go through send, which fires the call with a timeout
 * and reports only whether a reply without error came back. Every early refusal goes through
 * answerLater, so each caller's callback always runs later from the event loop and never inside
 * the call that started it.
 */
#include "platform/desktop/file_manager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace desktop {

namespace {

// Bounds each bus call in milliseconds; a service that has not answered by then counts as an
// error.
constexpr int callTimeoutMs = 3000;

// Sends the call and hands its outcome to `answered` once the bus replies or gives up.
void send(const QDBusMessage& call, std::function<void(bool replied)> answered) {
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, callTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answered = std::move(answered)](QDBusPendingCallWatcher* w) {
                         // The watcher is still in use while it emits finished, so it is deleted
                         // later rather than at once; an error reply and a timeout both report
                         // false.
                         w->deleteLater();
                         answered(!w->isError());
                     });
}

// A refusal known before any call still answers after the caller returned, like a reply.
void answerLater(Answer done, bool value) {
    // A zero-delay single shot runs the callback on the next pass of the event loop, never before
    // the caller returns.
    QTimer::singleShot(0, [done = std::move(done), value] { done(value); });
}

}  // namespace

void showInFolder(const QString& path, Answer done) {
    const QFileInfo item(path);
    if (path.isEmpty() || !item.exists()) return answerLater(std::move(done), false);
    auto call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
                                               u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    // ShowItems takes a list of file URIs and a second string; the list holds the one absolute
    // item and the second string is left empty.
    call << QStringList{QUrl::fromLocalFile(item.absoluteFilePath()).toString()} << QString();
    const QString folder = item.absolutePath();
    send(call, [done = std::move(done), folder](bool replied) {
        // Without the interface the folder is at least opened.
        done(replied || QDesktopServices::openUrl(QUrl::fromLocalFile(folder)));
    });
}

void openWith(const QString& path, quint64 parentWindow, Answer done) {
    // The portal takes an open descriptor rather than a path; O_CLOEXEC keeps it out of any child
    // process started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return answerLater(std::move(done), false);
    QDBusUnixFileDescriptor file(fd);  // keeps its own duplicate
    ::close(fd);
    auto call =
        QDBusMessage::createMethodCall(u"org.freedesktop.portal.Desktop"_s, u"/org/freedesktop/portal/desktop"_s,
                                       u"org.freedesktop.portal.OpenURI"_s, u"OpenFile"_s);
    // The parent takes the form "x11:" plus the window id in lowercase hex, so 255 gives "x11:ff";
    // zero gives an empty string.
    const QString parent = parentWindow ? u"x11:%1"_s.arg(parentWindow, 0, 16) : QString();
    // The ask option makes the portal offer its chooser; true from done means only that the call
    // was answered without error.
    call << parent << QVariant::fromValue(file) << QVariantMap{{u"ask"_s, true}};
    send(call, std::move(done));
}

}  // namespace desktop
