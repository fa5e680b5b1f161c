/*
 * Draws the app logo for the notification area in code and shows it through SystemAppTray. The
 * QSystemTrayIcon is created on the first show(); the accent and the tooltip set last are kept, so
 * repeated show() calls with equal values skip redrawing. setMenu builds a QMenu from TrayItems,
 * either before or after the icon exists, and both paths attach it. Clicks and menu choices reach
 * the host as streams.
 */
#include "features/desktop/app_tray.h"

#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

namespace tray_icon {

std::optional<QColor> accentOf(const desktop::UnreadBadge& badge) {
    // The accent needs at least one unread and no mute; otherwise the dot keeps the main colour.
    if (badge.count >= 1 && !badge.muted) return QColor::fromRgba(0xFFF23C34);
    return std::nullopt;
}

QImage trayImage(int size, bool dark, std::optional<QColor> accent) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing happens on a 16-unit grid; size 32 scales it by 2.
    p.scale(size / 16.0, size / 16.0);
    const QColor main = dark ? QColor(Qt::white) : QColor::fromRgba(0xE4000000);
    p.setPen(QPen(main, 0.9));
    // Two strokes leave the corner point, each ending in a dot; the corner dot is drawn last, over
    // the line ends, in the accent.
    const QPointF corner(3.32, 3.25), right(13.41, 3.25), bottom(8.08, 14.02);
    p.drawLine(corner, right);
    p.drawLine(corner, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(main);
    p.drawEllipse(right, 2.02, 2.02);
    p.drawEllipse(bottom, 1.46, 1.46);
    p.setBrush(accent.value_or(main));
    p.drawEllipse(corner, 2.75, 2.75);
    return image;
}

QIcon trayIcon(bool dark, std::optional<QColor> accent) {
    QIcon icon;
    // Each size is drawn at its own resolution and not scaled from one image.
    for (int size : {16, 20, 24, 32}) icon.addPixmap(QPixmap::fromImage(trayImage(size, dark, accent)));
    return icon;
}

}  // namespace tray_icon

SystemAppTray::SystemAppTray(std::function<bool()> darkPanel) : darkPanel_(std::move(darkPanel)) {}

SystemAppTray::~SystemAppTray() = default;

bool SystemAppTray::available() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemAppTray::show(const desktop::UnreadBadge& badge, const QString& tooltip) {
    // A panel's colour is asked once; most panels are dark, and so is the answer on failure.
    if (!dark_) dark_ = darkPanel_ ? darkPanel_() : true;
    // First show: the icon is created, its activation is connected once, and a menu set earlier is
    // attached.
    if (!icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>();
        connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Only a Trigger activation counts as a click; other activation reasons are ignored.
            if (reason == QSystemTrayIcon::Trigger) clicks_.add(std::monostate{});
        });
        if (menu_) icon_->setContextMenu(menu_.get());
    }
    const auto accent = tray_icon::accentOf(badge);
    // Nested optionals: "no look set yet" must differ from "the look without accent".
    if (!shownAccent_ || *shownAccent_ != accent) {
        icon_->setIcon(tray_icon::trayIcon(*dark_, accent));
        shownAccent_ = accent;
        // Counts only the real icon changes, not every show().
        ++iconSets_;
    }
    // After remove() the stored tooltip is none, so even an equal tooltip is set again.
    if (shownTooltip_ != tooltip) {
        icon_->setToolTip(tooltip);
        shownTooltip_ = tooltip;
    }
    if (!icon_->isVisible()) icon_->show();
}

void SystemAppTray::setMenu(const QList<TrayItem>& items) {
    // Equal items with an existing menu skip the rebuild; the first call always builds, even for
    // an empty list.
    if (items == items_ && menu_) return;
    items_ = items;
    if (!menu_) menu_ = std::make_unique<QMenu>();
    menu_->clear();
    for (const auto& item : items) {
        QAction* action = menu_->addAction(item.label);
        action->setObjectName(u"tray-"_s + item.key);
        // The key is captured by value, so a trigger reports the item it was built from.
        connect(action, &QAction::triggered, this, [this, key = item.key] { choose(key); });
    }
    // Without an icon yet, show() attaches the menu when it creates one.
    if (icon_) icon_->setContextMenu(menu_.get());
}

void SystemAppTray::choose(const QString& key) {
    // Only keys of the menu set last are reported.
    for (const auto& item : items_)
        if (item.key == key) return choices_.add(key);
}

// Clearing both caches makes the next show() set the look and tooltip again; the icon object is
// kept and only hidden.
void SystemAppTray::remove() {
    shownAccent_.reset();
    shownTooltip_.reset();
    if (icon_) icon_->hide();
}

namespace app_tray {
// By default the provider hands out NoAppTray.
const prov::Provider<std::shared_ptr<AppTray>> appTrayProvider{
    "appTrayProvider", [](prov::Ref) -> std::shared_ptr<AppTray> { return std::make_shared<NoAppTray>(); }};
}
