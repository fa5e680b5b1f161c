#include "features/desktop/mouse_back.h"

#include <QCoreApplication>
#include <QInputDevice>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

std::function<void()> MouseBackTakers::add(Taker taker) {
    const quint64 id = next_++;
    takers_.push_back({id, std::move(taker)});
    return [this, id] { std::erase_if(takers_, [id](const Entry& e) { return e.id == id; }); };
}

bool MouseBackTakers::take() {
    // A taker may add or remove takers while it runs: walk a copy, skipping removed ones.
    const auto snapshot = takers_;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        const bool present =
            std::any_of(takers_.begin(), takers_.end(), [&](const Entry& e) { return e.id == it->id; });
        if (present && it->taker && it->taker()) return true;
    }
    return false;
}

namespace mouse_back {

const prov::Provider<std::shared_ptr<MouseBackTakers>> mouseBackTakersProvider{
    "mouseBackTakersProvider", [](prov::Ref) { return std::make_shared<MouseBackTakers>(); }};

BackStep back(const BackLinks& links) {
    if (links.locked && links.locked()) return BackStep::nothing;
    if (links.canPopRoot && links.canPopRoot()) {
        if (links.popRoot) links.popRoot();
        return BackStep::poppedRoot;
    }
    if (links.takers && links.takers->take()) return BackStep::taken;
    if (links.popChatPane) {
        links.popChatPane();
        return BackStep::poppedChatPane;
    }
    return BackStep::nothing;
}

MouseBackFilter::MouseBackFilter(QWidget* scope, std::function<void()> onBack)
    : QObject(scope), scope_(scope), onBack_(std::move(onBack)) {
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

MouseBackFilter::~MouseBackFilter() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool MouseBackFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
    // Only widgets: the same press also passes the window object on its way in.
    if (!watched->isWidgetType() || !scope_) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::BackButton || mouse->buttons() != Qt::BackButton) return false;
    const QPointingDevice* device = mouse->pointingDevice();
    if (device && device->type() != QInputDevice::DeviceType::Mouse &&
        device->type() != QInputDevice::DeviceType::TouchPad)
        return false;
    // Depending on the toolkit's path a quick second click arrives as a press, a double
    // click, or both with one time stamp: one step per physical press.
    if (event->type() == QEvent::MouseButtonDblClick && lastPress_ && *lastPress_ == mouse->timestamp()) return true;
    lastPress_ = mouse->timestamp();
    if (onBack_) onBack_();
    return true;
}

MouseBackFilter* installMouseBack(QWidget* scope, std::function<void()> onBack) {
    return new MouseBackFilter(scope, std::move(onBack));
}

}  // namespace mouse_back
