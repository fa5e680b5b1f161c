/*
 * Works out from the settings and the battery level which effects the power saver allows, and
 * hands the result down the widget tree through a scope object that is a direct child of a view.
 * of() finds or creates a view's scope. setSwitches stores new switches, repaints the view and
 * emits changed(). The static readers walk up from any view to the nearest scope and allow
 * everything when there is none.
 */
#include "widgets/power_saving_scope.h"

namespace power_saving {

bool saving(int level, std::optional<int> battery) {
    if (level >= 100) return true;
    if (level <= 0) return false;
    // Example: level 20 saves with the battery at 15, not at 30, and not while the battery level
    // is unknown.
    return battery && *battery <= level;
}

PowerSaving switchesFor(int level, std::optional<int> battery, bool chatBlur, bool animateSpoilers) {
    const bool save = saving(level, battery);
    return {chatBlur && !save, animateSpoilers && !save, !save};
}

}  // namespace power_saving

PowerSavingScope::PowerSavingScope(QWidget* view) : QObject(view), view_(view) {
    setObjectName(QStringLiteral("power-saving-scope"));
}

PowerSavingScope* PowerSavingScope::of(QWidget* view) {
    // A view has at most one scope made here; later calls reuse it.
    if (auto* scope = view->findChild<PowerSavingScope*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
    return new PowerSavingScope(view);
}

const PowerSavingScope* PowerSavingScope::nearest(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (const auto* scope = w->findChild<PowerSavingScope*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
    return nullptr;
}

void PowerSavingScope::setSwitches(PowerSaving switches) {
    if (switches == switches_) return;
    switches_ = switches;
    if (view_) view_->update();
    Q_EMIT changed();
}

bool PowerSavingScope::blurOf(const QWidget* view) {
    const auto* scope = nearest(view);
    // With no scope at or above the view, the effect is allowed.
    return !scope || scope->switches().blur;
}

bool PowerSavingScope::spoilersOf(const QWidget* view) {
    const auto* scope = nearest(view);
    return !scope || scope->switches().spoilers;
}

bool PowerSavingScope::chatMotionOf(const QWidget* view) {
    const auto* scope = nearest(view);
    return !scope || scope->switches().chatMotion;
}
