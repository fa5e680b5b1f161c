#pragma once

// Keeps the theme of a root view in step with the settings' theme mode: fixed light or
// dark, the system's brightness, or dark inside the night window, turning on time at the
// window's edges. A change of brightness blends the two themes over 200 ms.

#include "data/stores/app_settings.h"
#include "platform/providers/container.h"
#include "theme/theme_scope.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>
#include <optional>

namespace theme {

// The brightness the system asks for, read from the application palette.
Brightness systemBrightness();

// The brightness of the settings at `now`; `system` where the mode follows the system.
Brightness brightnessFor(const AppSettings& settings, const QDateTime& now, Brightness system);

// The next moment the scheduled theme turns (an edge of the night window), or none when
// the mode is not scheduled or the window is empty.
std::optional<QDateTime> nextTurn(const AppSettings& settings, const QDateTime& now);

}  // namespace theme

class ThemeHost final : public QObject {
    Q_OBJECT

public:
    struct Links {
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        std::function<Brightness()> system = theme::systemBrightness;
    };

    // Places the theme of `settings` on `root` at once, without a blend.
    ThemeHost(QWidget* root, bool desktop, const AppSettings& settings, Links links);
    ThemeHost(QWidget* root, bool desktop, const AppSettings& settings) : ThemeHost(root, desktop, settings, Links{}) {}
    ~ThemeHost() override;

    // Follows the settings of the container from now on.
    void follow(prov::Container& container);

    void settingsChanged(const AppSettings& settings);
    // Looks again at the clock and the system (a window edge, a palette change).
    void recheck();

    Brightness brightness() const { return brightness_; }
    bool blending() const { return blend_.state() == QAbstractAnimation::Running; }

    static constexpr int kBlendMs = 200;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ThemeData themeFor(Brightness b) const;
    void armTurn();

    QPointer<QWidget> root_;
    bool desktop_;
    AppSettings settings_;
    Links links_;
    Brightness brightness_ = Brightness::light;
    ThemeData from_, to_;
    QVariantAnimation blend_;
    QTimer turn_;
    prov::Listening listening_;
};
