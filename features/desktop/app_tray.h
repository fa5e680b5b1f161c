#pragma once

// The app's icon in the desktop's notification area: a drawn logo whose accent dot turns red
// while unread messages wait, a tooltip, a menu, and events for clicks and menu choices. The
// host decides what it shows; NoAppTray is the twin where there is none.

#include "features/desktop/host_rules.h"
#include "platform/async/stream.h"
#include "platform/providers/provider.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QMenu;
class QSystemTrayIcon;

struct TrayItem {
    QString key;  // "open", "hide", "notifications-on", "notifications-off", "quit"
    QString label;
    bool operator==(const TrayItem&) const = default;
};

class AppTray {
public:
    virtual ~AppTray() = default;
    virtual async::Stream<std::monostate> clicks() = 0;
    virtual async::Stream<QString> choices() = 0;
    // Whether the desktop shows tray icons at all; where it does not, nothing may hide into one.
    virtual bool available() const = 0;
    virtual void show(const desktop::UnreadBadge& badge, const QString& tooltip) = 0;
    virtual void setMenu(const QList<TrayItem>& items) = 0;
    virtual void remove() = 0;
};

class NoAppTray final : public AppTray {
public:
    async::Stream<std::monostate> clicks() override { return {}; }
    async::Stream<QString> choices() override { return {}; }
    bool available() const override { return false; }
    void show(const desktop::UnreadBadge&, const QString&) override {}
    void setMenu(const QList<TrayItem>&) override {}
    void remove() override {}
};

namespace tray_icon {

// The red dot of a badge that counts and is not muted.
std::optional<QColor> accentOf(const desktop::UnreadBadge& badge);
// The logo on a 16 × 16 grid scaled to size: white on a dark panel, black at 89 % on a light one.
QImage trayImage(int size, bool dark, std::optional<QColor> accent);
// The logo at 16, 20, 24 and 32 pixels.
QIcon trayIcon(bool dark, std::optional<QColor> accent);

}  // namespace tray_icon

class SystemAppTray final : public QObject, public AppTray {
    Q_OBJECT

public:
    // darkPanel tells whether the panel behind the icon is dark; asked once.
    explicit SystemAppTray(std::function<bool()> darkPanel = {});
    ~SystemAppTray() override;

    async::Stream<std::monostate> clicks() override { return clicks_.stream(); }
    async::Stream<QString> choices() override { return choices_.stream(); }
    bool available() const override;
    void show(const desktop::UnreadBadge& badge, const QString& tooltip) override;
    void setMenu(const QList<TrayItem>& items) override;
    void remove() override;

    // What was set last: the icon's look and the tooltip (none after remove()), and the menu.
    std::optional<std::optional<QColor>> shownAccent() const { return shownAccent_; }
    std::optional<QString> shownTooltip() const { return shownTooltip_; }
    int iconSets() const { return iconSets_; }
    QMenu* menu() const { return menu_.get(); }
    void choose(const QString& key);

private:
    std::function<bool()> darkPanel_;
    std::optional<bool> dark_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
    QList<TrayItem> items_;
    std::optional<std::optional<QColor>> shownAccent_;
    std::optional<QString> shownTooltip_;
    int iconSets_ = 0;
    async::StreamController<std::monostate> clicks_;
    async::StreamController<QString> choices_;
};

namespace app_tray {
extern const prov::Provider<std::shared_ptr<AppTray>> appTrayProvider;  // NoAppTray by default
}
