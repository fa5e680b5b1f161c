#pragma once

// The mouse's back button steps back through the app wherever the pointer is: it closes the
// top page of the root page stack, else lets a registered screen take it (the chat list
// closing its search), else steps back in the chat pane.

#include "platform/providers/provider.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

// The screens that handle the back button, newest first. A taker answers true when it
// handled the step.
class MouseBackTakers {
public:
    using Taker = std::function<bool()>;

    // Appends the taker; the answer removes it again (once; later calls do nothing).
    std::function<void()> add(Taker taker);
    // Asks the takers from the newest to the oldest and stops at the first that handled it.
    bool take();
    bool empty() const { return takers_.empty(); }

private:
    struct Entry {
        quint64 id;
        Taker taker;
    };
    std::vector<Entry> takers_;
    quint64 next_ = 1;
};

namespace mouse_back {

// One list per container.
extern const prov::Provider<std::shared_ptr<MouseBackTakers>> mouseBackTakersProvider;

// What one back step reaches; every link is optional.
struct BackLinks {
    std::function<bool()> locked;      // the app lock is shut
    std::function<bool()> canPopRoot;  // the root page stack has a page above its first
    std::function<void()> popRoot;     // asks its top page to close (it may refuse)
    std::shared_ptr<MouseBackTakers> takers;
    std::function<void()> popChatPane;  // the chat pane's stack, when it exists
};

// What the step did, for the caller and for tests.
enum class BackStep { nothing, poppedRoot, taken, poppedChatPane };

BackStep back(const BackLinks& links);

// The application-wide filter: a press of exactly the back button of a mouse (not touch or
// pen, not together with another button) runs `onBack` and is consumed, so that no view
// under the pointer acts on it too. It watches while the scope widget lives.
class MouseBackFilter final : public QObject {
public:
    MouseBackFilter(QWidget* scope, std::function<void()> onBack);
    ~MouseBackFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> scope_;
    std::function<void()> onBack_;
    std::optional<quint64> lastPress_;
};

// Installs the filter for the scope's lifetime (owned by the scope).
MouseBackFilter* installMouseBack(QWidget* scope, std::function<void()> onBack);

}  // namespace mouse_back
