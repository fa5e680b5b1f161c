/*
 * Builds the program's single top-level window and keeps its frame colour and icon in step with
 * the desktop and with app. The constructor sizes the window from the DPI of the screen under
 * logical point (10, 10), reads the portal's colour scheme once over the session bus and
 * subscribes to later changes. applyFrame writes the X11 theme hint from either a forced choice or
 * the desktop's value, and it runs again whenever the native window changes or shows, because the
 * hint belongs to the native window. setBadge stores the badge and redraws the window icon and the
 * launcher count, and an accepted close disarms the watchdog and emits closed.
 */
#include "runner/main_window.h"

#include "platform/desktop/launcher_entry.h"
#include "platform/desktop/program_icon.h"
#include "runner/watchdog.h"
#include "runner/x11.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

const QString portalService = u"org.freedesktop.portal.Desktop"_s;
const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
const QString portalSettings = u"org.freedesktop.portal.Settings"_s;

std::optional<QImage> imageOf(const QByteArray& bytes) {
    if (bytes.isEmpty()) return std::nullopt;
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull()) return std::nullopt;
    return image;
}

// "color-scheme" of the appearance settings: 1 prefers dark, 2 prefers light.
std::optional<bool> darkOfScheme(const QVariant& value) {
    // Portal replies can wrap the value in one or more QDBusVariant layers, so the loop unwraps
    // until a plain value remains.
    QVariant v = value;
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok) return std::nullopt;
    // Any readable number other than 1, such as 0 or 2, gives a light frame. Only an unreadable
    // value leaves the setting unknown.
    return scheme == 1;
}

}  // namespace

QRect scaledMainWindowGeometry(double dpi) {
    // For example, 144 DPI gives a scale of 1.5, which places the origin at (15, 15) with a size
    // of 1200 × 900.
    const double scale = dpi / 96.0;
    return QRect(int(10 * scale), int(10 * scale), int(800 * scale), int(600 * scale));
}

QIcon MainWindow::programIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(program_icon::image(size)));
    return icon;
}

MainWindow::MainWindow() {
    setWindowTitle(u"Nolm by Ravlen"_s);
    // The window is sized for the screen where it will appear. Without any screen, 96 DPI (scale
    // 1) is used.
    QScreen* screen = QGuiApplication::screenAt(QPoint(10, 10));
    if (!screen) screen = QGuiApplication::primaryScreen();
    setGeometry(scaledMainWindowGeometry(screen ? screen->logicalDotsPerInch() : 96.0));
    setWindowIcon(programIcon());
    followDesktopScheme();
}

void MainWindow::followDesktopScheme() {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // The subscription is made before the read, so a change that arrives during the blocking call
    // is still delivered.
    bus.connect(portalService, portalPath, portalSettings, u"SettingChanged"_s, this,
                SLOT(desktopSettingChanged(QString, QString, QDBusVariant)));
    auto call = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, u"Read"_s);
    call << u"org.freedesktop.appearance"_s << u"color-scheme"_s;
    // This waits at most 1000 ms. A failed or empty reply leaves desktopDark_ unset, so the frame
    // stays untouched until a SettingChanged arrives.
    const auto answer = bus.call(call, QDBus::Block, 1000);
    if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
        desktopDark_ = darkOfScheme(answer.arguments().first());
}

void MainWindow::desktopSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != u"org.freedesktop.appearance"_s || key != u"color-scheme"_s) return;
    // A value that cannot be read keeps the last known state, but the frame is still applied
    // again.
    if (const auto dark = darkOfScheme(value.variant())) desktopDark_ = dark;
    applyFrame();
}

void MainWindow::applyFrame() {
    if (!testAttribute(Qt::WA_WState_Created)) return;  // applied at creation
    // A forced choice from setDarkFrame always wins over the desktop's setting.
    std::optional<bool> dark = hasForcedFrame_ ? std::optional(forcedFrame_) : desktopDark_;
    if (!dark) return;  // the desktop's setting is unknown: the frame stays as it is
    // The frame colour hint that X11 window managers read.
    x11::setStringProperty(windowHandle(), "_GTK_THEME_VARIANT", *dark ? "dark" : "light");
}

void MainWindow::setDarkFrame(bool dark) {
    // Repeating the same forced value skips the property write.
    if (hasForcedFrame_ && forcedFrame_ == dark) return;
    forcedFrame_ = dark;
    hasForcedFrame_ = true;
    applyFrame();
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The base class runs first, so the native window exists by the time the frame hint is
    // written.
    if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show) applyFrame();
    return handled;
}

void MainWindow::activate() {
    if (isMinimized()) showNormal();
    else if (isHidden()) show();
    raise();
    activateWindow();
}

void MainWindow::flash() {
    if (isActiveWindow()) return;
    // Ten flashes at the caret blink rate, as long as the desktop keeps the hint.
    const int blink = QApplication::cursorFlashTime();
    // For example, a blink time of 500 ms asks for a 5000 ms alert. A zero or negative blink time
    // falls back to 250 ms, which gives 2500 ms.
    QApplication::alert(this, 10 * (blink > 0 ? blink : 250));
}

void MainWindow::setBadge(QByteArray overlay, QByteArray icon, QString text) {
    overlay_ = std::move(overlay);
    icon_ = std::move(icon);
    badgeText_ = std::move(text);
    applyBadge();
}

void MainWindow::applyBadge() {
    // The badge icon is drawn at twice the small icon size.
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
    QIcon icon = programIcon();
    const auto small = imageOf(icon_);
    const auto overlay = imageOf(overlay_);
    if (small || overlay) {
        // X11 has no taskbar overlay: the overlay is drawn into the window icon's corner.
        QPixmap base =
            small ? QPixmap::fromImage(small->scaled(size * 2, size * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation))
                  : icon.pixmap(size * 2);
        if (overlay) {
            QPainter p(&base);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // The overlay fills the bottom-right quarter. On a 32-pixel base, that is a 16 × 16
            // square at (16, 16).
            const int side = base.width() / 2;
            p.drawImage(QRect(base.width() - side, base.height() - side, side, side), *overlay);
        }
        icon = QIcon(base);
    }
    setWindowIcon(icon);
    // The first run of digits in the description becomes the launcher count, so "12 unread" gives
    // 12 and text without digits gives 0. The flag passed with it tells whether the overlay
    // decoded.
    static const QRegularExpression number(u"\\d+"_s);
    const auto match = number.match(badgeText_);
    desktop::setLauncherCount(u"ravlenchat.desktop"_s, match.hasMatch() ? match.captured().toLongLong() : 0,
                              overlay.has_value());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // A close that was ignored returns early, leaving the watchdog armed and the run going.
    if (!event->isAccepted()) return;
    Watchdog::instance().disarm("window-destroyed");
    Q_EMIT closed();
}
