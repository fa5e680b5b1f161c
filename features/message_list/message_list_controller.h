#pragma once

// The owner's handle on its message list: show a message, scroll a page or a distance.
// It does nothing while no list is attached.

#include "features/message_list/message_list_state.h"

#include <qcoro/qcorotask.h>

#include <optional>

class MessageListController {
public:
    void attach(MessageListState* state) { state_ = state; }
    void detach(MessageListState* state) {
        if (state_ == state) state_ = nullptr;
    }
    bool attached() const { return state_ != nullptr; }

    // Whether the row of the message was brought into view (paging back for it).
    QCoro::Task<bool> showMessage(QString id, bool light = true, std::optional<QString> part = std::nullopt);
    // 90 % of the visible height (300 when there is none), towards older messages when up.
    void scrollPage(bool up);
    // A positive distance goes towards the newest message; clamped to the list's extents.
    void scrollBy(double dy);

private:
    MessageListState* state_ = nullptr;
};
