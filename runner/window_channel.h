#pragma once

#include "platform/engine/method_channel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Watchdog;

// What the window channel acts on; the program's implementation uses the main window and
// the desktop, tests use a recording one.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual void setDarkFrame(bool dark) = 0;
    virtual void activate() = 0;
    virtual void flash() = 0;
    virtual bool shellOpen(const QString& path) = 0;
    // Both answer later (they wait on the desktop's services), through `done`, exactly once.
    virtual void openWith(const QString& path, std::function<void(bool)> done) = 0;
    virtual void showInFolder(const QString& path, std::function<void(bool)> done) = 0;
    virtual bool playSound(const QString& path, bool loop) = 0;
    virtual void stopSound() = 0;
    virtual int smallIconSize() = 0;
    virtual void setBadge(QByteArray overlay, QByteArray icon, QString text) = 0;
};

class MainWindow;
std::unique_ptr<WindowHost> makeSystemWindowHost(MainWindow& window);

// com.ravlen.chat/window: every call from app is answered exactly once, with the result,
// "bad-args" and its fixed message, or not-implemented for an unknown method.
class WindowChannel {
public:
    WindowChannel(engine::BinaryMessenger& messenger, WindowHost& host, Watchdog& watchdog);
    ~WindowChannel();

    void handle(const engine::MethodCall& call, const engine::MethodReply& reply);
    // Tells app the command line of a later start ("commandLine", a list of texts); it may
    // carry a sign-in callback, so nothing here logs it.
    void commandLine(const QStringList& arguments) const;

private:
    engine::MethodChannel channel_;
    WindowHost& host_;
    Watchdog& watchdog_;
};
