#pragma once

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QWidget>
#include <QDBusVariant>
#include <optional>

// The program's one top-level window, in which app puts its screens. Created hidden;
// app shows it when it is ready. A real close ends the run.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    MainWindow();

    // Forces the frame colour; from then on the desktop's own setting is no longer followed.
    void setDarkFrame(bool dark);
    void activate();
    // Asks the desktop to draw attention to the window unless it is in front already.
    void flash();
    // The badge as app sends it: PNG bytes for the overlay and the icon, a description.
    void setBadge(QByteArray overlay, QByteArray icon, QString text);
    void applyBadge();

    // The program's own icon at the given size.
    static QIcon programIcon();

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyFrame();
    void followDesktopScheme();
    Q_SLOT void desktopSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

    bool forcedFrame_ = false;
    bool hasForcedFrame_ = false;
    std::optional<bool> desktopDark_;
    QByteArray overlay_;
    QByteArray icon_;
    QString badgeText_;
};

// Window origin and size in pixels for logical (10, 10) and 800 × 600 at the given DPI.
QRect scaledMainWindowGeometry(double dpi);
