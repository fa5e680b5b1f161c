#pragma once

// The power saver's switches handed down the view tree: whether blur effects, spoiler
// animations and chat motion are allowed. A view asks the nearest scope at or above it;
// with none above, everything is allowed. A change of switches reaches the views of the
// subtree as the scope's changed() signal and a repaint of the subtree.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

struct PowerSaving {
    bool blur = true;
    bool spoilers = true;
    bool chatMotion = true;

    bool operator==(const PowerSaving&) const = default;
};

namespace power_saving {

// Whether the power saver is engaged: level 100 or more always; 1..99 while the battery
// level is known and at or below it; 0 never.
bool saving(int powerSaverLevel, std::optional<int> batteryLevel);

// The switches of the settings: blur and spoilers only where the user allows them, and
// none of the three while saving.
PowerSaving switchesFor(int powerSaverLevel, std::optional<int> batteryLevel, bool chatBlur, bool animateSpoilers);

}  // namespace power_saving

class PowerSavingScope final : public QObject {
    Q_OBJECT

public:
    static PowerSavingScope* of(QWidget* view);
    static const PowerSavingScope* nearest(const QWidget* view);

    const PowerSaving& switches() const { return switches_; }
    // Notifies only when a switch differs from before.
    void setSwitches(PowerSaving switches);

    static bool blurOf(const QWidget* view);
    static bool spoilersOf(const QWidget* view);
    static bool chatMotionOf(const QWidget* view);

Q_SIGNALS:
    void changed();

private:
    explicit PowerSavingScope(QWidget* view);

    QPointer<QWidget> view_;
    PowerSaving switches_;
};
