#pragma once

// Starting the program with the desktop session, on and off. The live implementation keeps
// an XDG autostart entry for the running program; NoAutostart stands in where none was
// installed. The desktop settings screen shows the switch.

#include "platform/providers/provider.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

// Turning autostart on failed.
class AutostartException : public std::runtime_error {
public:
    explicit AutostartException(const QString& message)
        : std::runtime_error(QString(u"AutostartException: " + message).toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

class Autostart {
public:
    virtual ~Autostart() = default;
    virtual QCoro::Task<bool> isOn() = 0;
    // Turning on throws AutostartException when the entry cannot be written; turning off never fails.
    virtual QCoro::Task<void> setOn(bool on) = 0;
};

// Off, and switching does nothing.
class NoAutostart final : public Autostart {
public:
    QCoro::Task<bool> isOn() override;
    QCoro::Task<void> setOn(bool on) override;
};

// The entry in the autostart folder (xdg_autostart::autostartFolder() unless given), whose
// Exec line starts `programPath` with --autostart.
class XdgAutostart final : public Autostart {
public:
    explicit XdgAutostart(QString programPath, QString folder = {});

    QCoro::Task<bool> isOn() override;
    QCoro::Task<void> setOn(bool on) override;

    const QString& folder() const { return folder_; }

private:
    QString programPath_;
    QString folder_;
};

namespace autostart {
// NoAutostart until the entry point installs the live one.
extern const prov::Provider<std::shared_ptr<Autostart>> autostartProvider;
}  // namespace autostart
