#pragma once

// The desktop-only settings: the "Advanced" screen (the tray icon, starting with the system,
// starting minimised, the file-open confirmations) and the desktop rows at the top of the
// notifications and chat settings screens. Every row writes its setting at once and the
// views follow the settings.

#include "data/stores/app_settings.h"
#include "platform/providers/container.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// Rows built from the settings, built again after every change of them.
class FollowingRows final : public QWidget {
public:
    using Build = std::function<QList<QWidget*>(const AppSettings&)>;
    FollowingRows(prov::Container& container, Build build, QWidget* parent = nullptr);
    void rebuild();

private:
    prov::Container& container_;
    Build build_;
    QVBoxLayout* column_;
    QList<QPointer<QWidget>> rows_;
    prov::Listening listening_;
};

class DesktopSettingsScreen final : public QWidget {
public:
    DesktopSettingsScreen(prov::Container& container, std::function<void()> onBack = {}, QWidget* parent = nullptr);

    // None while the system has not answered (the switch then shows off).
    std::optional<bool> autostartOn() const { return autostartOn_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QList<QWidget*> rows(const AppSettings& settings);
    void readAutostart();
    void switchAutostart(bool on);

    prov::Container& container_;
    QWidget* page_ = nullptr;
    FollowingRows* body_ = nullptr;
    std::optional<bool> autostartOn_;
    quint64 reading_ = 0;
};

namespace desktop_settings_screen {

// A card of switch rows and a section gap, for the top of "Notifications and sounds".
QList<QWidget*> desktopNotificationRows(QWidget* context, prov::Container& container);

// A section header and two cards of choice rows, each followed by a gap, for the top of
// "Chat Settings".
QList<QWidget*> desktopMessageRows(QWidget* context, prov::Container& container);

}  // namespace desktop_settings_screen
