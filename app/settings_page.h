#pragma once

// The settings page of the main menu, opened in the chat pane: the rows of the settings
// screens that exist (the folders, the desktop's "Advanced" screen and the passcode lock), each opened
// in the pane with a way back here, and the account: who is signed in, the connection and
// "Log out".

#include "platform/providers/container.h"
#include "features/desktop/chat_pane.h"

#include <QWidget>

#include <functional>

class GroupedScaffold;
class InfoRow;

class SettingsPage final : public QWidget {
    Q_OBJECT

public:
    SettingsPage(prov::Container& container, std::function<void()> onBack, QWidget* parent = nullptr);

    // Runs a row's action, as a tap on it does: "settings-folders", "settings-desktop",
    // "settings-passcode", "settings-logout".
    void choose(const QString& key);
    // The connection as the account row shows it.
    const QString& statusLine() const { return status_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void open(const PaneStack::PageBuilder& build);
    void showStatus();

    prov::Container& container_;
    GroupedScaffold* page_ = nullptr;
    QWidget* account_ = nullptr;
    QString status_;
    prov::Listening statusListening_;
};

namespace settings_page {

// The menu's builder: the page for the container of the parent's scope (none without one).
// Its back button and the screens' back buttons step back in the pane.
QWidget* build(QWidget* parent);

}  // namespace settings_page
