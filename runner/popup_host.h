#pragma once

#include "platform/engine/method_channel.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class PopupWindow;

// com.ravlen.chat/popups: the registry of popup windows by app's ids, and the events
// they send back on the same channel.
class PopupHost {
public:
    using Clock = std::function<double()>;

    PopupHost(engine::BinaryMessenger& messenger, QWidget* mainWindow, Clock clock = {});
    ~PopupHost();

    void handle(const engine::MethodCall& call, const engine::MethodReply& reply);
    PopupWindow* popup(int id) const;

private:
    void destroyPopup(int id);
    QVariant workArea() const;

    engine::MethodChannel channel_;
    QPointer<QWidget> mainWindow_;
    Clock clock_;
    std::map<int, std::unique_ptr<PopupWindow>> popups_;
};

// The high-resolution clock of the animations, in milliseconds.
double popupClockMs();
