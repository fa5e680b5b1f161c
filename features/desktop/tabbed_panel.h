#pragma once

// The floating chooser of emoji, stickers and GIFs over the lower right corner of an open
// conversation: opened by hovering or clicking the input's emoji button, closed shortly after
// the pointer leaves it. A second click docks the chooser as the third column where the
// window can make room for it; a click while docked gives the room back.

#include "features/desktop/desktop_home.h"
#include "features/desktop/third_column.h"
#include "platform/providers/container.h"

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class SettingsController;

namespace tabbed_panel {

inline constexpr double kWidth = 345, kPadding = 10, kAboveBottom = 46;
inline constexpr int kHideAfterLeaveMs = 300;

// The chooser's height for the height the panel may take: between 356 and 718.
double selectorHeight(double available);

}  // namespace tabbed_panel

// Whether the panel is to be shown, and who keeps it open.
class TabbedPanelController final {
public:
    TabbedPanelController();

    bool open() const { return open_; }
    // Set by the last hide: the panel vanishes without its fade-out.
    bool instant() const { return instant_; }
    int holders() const { return holders_; }
    bool hidePending() const { return hideTimer_.isActive(); }

    void show();
    void hide(bool instant = false);
    void toggle();
    // The pointer left the emoji button: closes at once unless held.
    void leaveButton();
    // The pointer left the panel: closes after a short wait unless held.
    void leavePanel();
    // A holder keeps the panel from closing on leave (the emoji list's skin-tone chooser).
    void keepOpen(bool hold);

    // Told after every change of open.
    int addListener(std::function<void()> listener);
    void removeListener(int id);

private:
    void notify();

    bool open_ = false, instant_ = false;
    int holders_ = 0;
    QTimer hideTimer_;
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextId_ = 0;
};

// The panel over a conversation's area (its parent): 365 wide, the chooser's height + 20,
// its right edge on the area's, 46 above the area's bottom. It grows out of its bottom right
// corner and fades; while not shown it takes no room and draws nothing.
class TabbedPanel final : public QWidget {
    Q_OBJECT

public:
    using Builder = std::function<QWidget*(QWidget* parent)>;
    TabbedPanel(TabbedPanelController* controller, Builder build, QWidget* parent);
    ~TabbedPanel() override;

    void setController(TabbedPanelController* controller);
    bool shown() const { return shown_; }
    double reveal() const { return reveal_; }
    double opacity() const { return opacity_; }
    QWidget* content() const { return content_; }
    // Follows the area's size.
    void place();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void setShown(bool shown);
    void apply();
    QRectF visibleBox() const;

    TabbedPanelController* controller_ = nullptr;
    int listener_ = -1;
    Builder build_;
    QPointer<QWidget> content_;
    bool shown_ = false;
    double reveal_ = 1, opacity_ = 0, contentHeight_ = 356;
    QVariantAnimation revealRun_, opacityRun_;
};

namespace tabbed_panel {

// Set when the emoji button has grown or narrowed the window for the column that appears or
// goes next, so that the columns do not do it a second time; taken by whoever would.
class WindowHandled final : public prov::Notifier<bool> {
public:
    WindowHandled() : Notifier(false) {}
    void mark() { setState(true); }
    bool take() {
        const bool was = state();
        setState(false);
        return was;
    }
};

extern const prov::NotifierProvider<WindowHandled> windowHandledProvider;

// What the emoji button's click reads of the desktop.
struct ClickContext {
    std::optional<DesktopColumnScope> scope;
    third_column::GrowingWindow* window = nullptr;  // none: the window cannot grow
    double windowPixelsPerAppPixel = 1;
    std::function<void()> windowHandled;  // told when the click grew or narrowed the window
};

// The desktop emoji button: opens the panel, docks it as the third column where the window
// makes room (else closes it), or closes the docked column and narrows the window again.
void emojiClick(TabbedPanelController& panel, const ClickContext& context, SettingsController& settings);

}  // namespace tabbed_panel
