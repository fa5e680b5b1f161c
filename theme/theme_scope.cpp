/*
 * Keeps one ThemeScope per view, as a direct child holding a shared ThemeData, and serves the
 * getters that views read. of makes a scope when none exists. nearest and ground walk up the
 * parents, counting only scopes that already hold a theme. setTheme swaps the stored theme and
 * pushes its palette and font onto the view.
 */
#include "theme/theme_scope.h"

#include <stdexcept>

// Because the view is the scope's parent, Qt deletes the scope with the view.
ThemeScope::ThemeScope(QWidget* view) : QObject(view), view_(view) {
    setObjectName(QStringLiteral("theme-scope"));
}

ThemeScope* ThemeScope::of(QWidget* view) {
    // Only direct children count, so a child view's scope is never taken for this view's own.
    if (auto* scope = view->findChild<ThemeScope*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
    return new ThemeScope(view);
}

const ThemeScope* ThemeScope::nearest(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        const auto* scope = w->findChild<ThemeScope*>(QString(), Qt::FindDirectChildrenOnly);
        // A scope that of has made but that was never given a theme is passed over, so theme() is
        // never called on an empty pointer here.
        if (scope && scope->theme_) return scope;
    }
    return nullptr;
}

QWidget* ThemeScope::ground(QWidget* view) {
    if (!view) return nullptr;
    QWidget* outermost = nullptr;
    // The walk stops at the window. outermost is overwritten on each match, so the highest themed
    // view wins.
    for (QWidget* w = view; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        const auto* scope = w->findChild<ThemeScope*>(QString(), Qt::FindDirectChildrenOnly);
        if (scope && scope->theme_) outermost = w;
    }
    return outermost ? outermost : view->window();
}

void ThemeScope::setTheme(ThemeData theme) {
    // An equal theme changes nothing and emits no changed signal.
    if (theme_ && *theme_ == theme) return;
    // A new shared object is made, so anyone holding shared() keeps the previous theme unchanged.
    theme_ = std::make_shared<const ThemeData>(std::move(theme));
    if (view_) {
        view_->setPalette(theme_->palette());
        view_->setFont(theme_->defaultFont());
        view_->update();
    }
    Q_EMIT changed();
}

const ThemeData& RavlenThemeContext::theme(const QWidget* view) {
    const ThemeScope* scope = ThemeScope::nearest(view);
    if (!scope) throw std::logic_error("no theme above this view");
    return scope->theme();
}

const DesktopConnectingColors& DesktopLookContext::desktopConnectingColors(const QWidget* view) {
    return RavlenThemeContext::theme(view).roles.brightness == Brightness::dark ? DesktopConnectingColors::dark()
                                                                                : DesktopConnectingColors::light();
}
