/*
 * Serves the window channel. handle() checks each call's method and argument type, passes the call
 * to a WindowHost, the Watchdog or the process counters, and answers through the reply.
 * SystemWindowHost is the host the running program uses: it forwards to the main window, the
 * desktop helpers and the shared SoundPlayer. commandLine() works in the other direction and
 * pushes a later start's arguments to app as a notification.
 */
#include "runner/window_channel.h"

#include "platform/desktop/file_manager.h"
#include "runner/main_window.h"
#include "runner/sound_player.h"
#include "runner/watchdog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// These compare the exact stored type with no conversion, so an int is not taken for a bool and a
// string is not taken for bytes.
bool isString(const QVariant& v) {
    return v.metaType().id() == QMetaType::QString;
}
bool isBool(const QVariant& v) {
    return v.metaType().id() == QMetaType::Bool;
}
bool isMap(const QVariant& v) {
    return v.metaType().id() == QMetaType::QVariantMap;
}
bool isBytes(const QVariant& v) {
    return v.metaType().id() == QMetaType::QByteArray;
}

class SystemWindowHost final : public WindowHost {
public:
    explicit SystemWindowHost(MainWindow& window) : window_(window) {}

    void setDarkFrame(bool dark) override { window_.setDarkFrame(dark); }
    void activate() override { window_.activate(); }
    void flash() override { window_.flash(); }
    bool shellOpen(const QString& path) override {
        const QUrl url(path);
        // A path opens as a file; a text with a scheme (a link) opens as itself.
        const bool link = !QFileInfo(path).isAbsolute() && url.isValid() && url.scheme().size() > 1;
        return QDesktopServices::openUrl(link ? url : QUrl::fromLocalFile(path));
    }
    void openWith(const QString& path, std::function<void(bool)> done) override {
        // A path that is not a file answers false at once, which keeps the rule that done is
        // called once.
        if (!QFileInfo(path).isFile()) return done(false);
        desktop::openWith(path, window_.winId(), std::move(done));
    }
    void showInFolder(const QString& path, std::function<void(bool)> done) override {
        desktop::showInFolder(path, std::move(done));
    }
    bool playSound(const QString& path, bool loop) override { return SoundPlayer::instance().playFile(path, loop); }
    void stopSound() override { SoundPlayer::instance().stop(); }
    int smallIconSize() override { return window_.style()->pixelMetric(QStyle::PM_SmallIconSize); }
    void setBadge(QByteArray overlay, QByteArray icon, QString text) override {
        window_.setBadge(std::move(overlay), std::move(icon), std::move(text));
    }

private:
    MainWindow& window_;
};

}  // namespace

std::unique_ptr<WindowHost> makeSystemWindowHost(MainWindow& window) {
    return std::make_unique<SystemWindowHost>(window);
}

WindowChannel::WindowChannel(engine::BinaryMessenger& messenger, WindowHost& host, Watchdog& watchdog)
    : channel_(messenger, u"com.ravlen.chat/window"_s), host_(host), watchdog_(watchdog) {
    // The handler captures this, so the destructor clears it; no later call can then reach a
    // destroyed channel.
    channel_.setCallHandler([this](const engine::MethodCall& call, engine::MethodReply reply) { handle(call, reply); });
}

WindowChannel::~WindowChannel() {
    channel_.setCallHandler({});
}

void WindowChannel::commandLine(const QStringList& arguments) const {
    QVariantList list;
    // The texts go into a QVariantList, the form that the channel carries.
    for (const auto& a : arguments) list.append(a);
    channel_.notify(u"commandLine"_s, list);
}

void WindowChannel::handle(const engine::MethodCall& call, const engine::MethodReply& reply) {
    const QString& m = call.method;
    const QVariant& a = call.arguments;
    auto badArgs = [&](const QString& message) { reply.error(u"bad-args"_s, message); };
    if (m == u"darkFrame"_s) {
        if (!isBool(a)) return badArgs(u"darkFrame takes a bool"_s);
        host_.setDarkFrame(a.toBool());
        reply.success();
    } else if (m == u"activate"_s) {
        host_.activate();
        reply.success();
    } else if (m == u"flash"_s) {
        host_.flash();
        reply.success();
    } else if (m == u"shellOpen"_s || m == u"openWith"_s || m == u"showInFolder"_s) {
        if (!isString(a)) return badArgs(u"a path"_s);
        const QString path = a.toString();
        // shellOpen answers at once with the host's result; openWith and showInFolder answer from
        // their callbacks.
        if (m == u"shellOpen"_s) return void(reply.success(host_.shellOpen(path)));
        // The file manager and the portal answer later; the loop goes on meanwhile.
        auto answer = [reply](bool ok) { reply.success(ok); };
        if (m == u"openWith"_s) host_.openWith(path, answer);
        else host_.showInFolder(path, answer);
    } else if (m == u"playSound"_s) {
        // toMap() of a non-map gives an empty map, and the isMap check rejects such a call before
        // the map is used.
        const QVariantMap map = a.toMap();
        if (!isMap(a) || !isString(map.value(u"path"_s))) return badArgs(u"playSound takes a path"_s);
        const QVariant loop = map.value(u"loop"_s);
        // A missing or non-bool loop value plays the sound once.
        reply.success(host_.playSound(map.value(u"path"_s).toString(), isBool(loop) && loop.toBool()));
    } else if (m == u"stopSound"_s) {
        host_.stopSound();
        reply.success();
    } else if (m == u"alive"_s) {
        watchdog_.ping();
        reply.success();
    } else if (m == u"watchdogStart"_s) {
        if (!isString(a)) return badArgs(u"watchdogStart takes a folder"_s);
        // The folder is turned into the file system's byte encoding before it reaches the POSIX
        // calls.
        watchdog_.start(QFile::encodeName(a.toString()).toStdString());
        // This first ping gives look() a time to measure from; with no ping, look() skips every
        // check.
        watchdog_.ping();
        reply.success();
    } else if (m == u"watchdogStop"_s) {
        // Only the first disarm is written, so a later stop() leaves app-stop as the recorded
        // reason.
        watchdog_.disarm(Watchdog::appStopReason);
        reply.success();
    } else if (m == u"processCounters"_s) {
        const ProcessCounters c = readProcessCounters();
        // ping_age and look_age are -1 before the first ping or the first look.
        reply.success(QVariantMap{
            {u"ws"_s, qint64(c.ws)},
            {u"peak_ws"_s, qint64(c.peakWs)},
            {u"private"_s, qint64(c.privateBytes)},
            {u"handles"_s, qint64(c.handles)},
            {u"gdi"_s, qint64(c.gdi)},
            {u"user"_s, qint64(c.user)},
            {u"threads"_s, qint64(c.threads)},
            {u"ping_age"_s, qint64(watchdog_.pingAge())},
            {u"look_age"_s, qint64(watchdog_.lookAge())},
        });
    } else if (m == u"smallIconSize"_s) {
        reply.success(qint32(host_.smallIconSize()));
    } else if (m == u"badge"_s) {
        if (!isMap(a)) return badArgs(u"badge takes a map"_s);
        const QVariantMap map = a.toMap();
        const QVariant overlay = map.value(u"overlay"_s), icon = map.value(u"icon"_s), text = map.value(u"text"_s);
        // A missing or wrongly typed field reaches the host as an empty value, not as an error.
        host_.setBadge(isBytes(overlay) ? overlay.toByteArray() : QByteArray(),
                       isBytes(icon) ? icon.toByteArray() : QByteArray(), isString(text) ? text.toString() : QString());
        reply.success();
    } else {
        reply.notImplemented();
    }
}
