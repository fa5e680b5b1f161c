#pragma once

// The theme in force over a view and its subtree. A view asks the nearest scope above it
// (itself included) for its colours, text styles and look; changing the scope's theme
// re-applies the palette and font of the subtree, which repaints it.

#include "theme/theme_data.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class ThemeScope final : public QObject {
    Q_OBJECT

public:
    // The scope of `view`, made on first use; it lives as long as the view.
    static ThemeScope* of(QWidget* view);
    // The nearest scope at or above `view`, or none.
    static const ThemeScope* nearest(const QWidget* view);
    // What menus, overlays and dialogs opened from `view` stand on: the outermost view of
    // its window that carries a theme, so that they find the theme, the language and the
    // container the views under them have (the window itself may be the program's host,
    // outside every scope). The window when no scope is in it.
    static QWidget* ground(QWidget* view);

    // The theme last set; replacing it sets the subtree's palette and default font.
    const ThemeData& theme() const { return *theme_; }
    std::shared_ptr<const ThemeData> shared() const { return theme_; }
    void setTheme(ThemeData theme);

Q_SIGNALS:
    void changed();

private:
    explicit ThemeScope(QWidget* view);

    QPointer<QWidget> view_;
    std::shared_ptr<const ThemeData> theme_;
};

// The getters views read. Under the root views a scope always exists; asking outside of
// one is a programming fault and throws std::logic_error. The references stay valid until
// the scope's next theme change.
struct RavlenThemeContext {
    static const ThemeData& theme(const QWidget* view);
    static const RavlenColors& colors(const QWidget* view) { return theme(view).colors; }
    static const RavlenText& textStyles(const QWidget* view) { return theme(view).textStyles; }
};

struct DesktopLookContext {
    static bool desktopLook(const QWidget* view) { return RavlenThemeContext::theme(view).desktopLook.has_value(); }
    // Chosen by the brightness of the theme's colour roles.
    static const DesktopConnectingColors& desktopConnectingColors(const QWidget* view);
};
