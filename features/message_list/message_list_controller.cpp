/*
 * Forwards each request to the attached MessageListState; without one it returns false or does
 * nothing.
 */
#include "features/message_list/message_list_controller.h"

#include <algorithm>

QCoro::Task<bool> MessageListController::showMessage(QString id, bool light, std::optional<QString> part) {
    if (!state_) co_return false;
    co_return co_await state_->showMessage(std::move(id), light, std::move(part));
}

void MessageListController::scrollPage(bool up) {
    if (!state_) return;
    const double visible = state_->viewportHeight() - state_->topInset() - state_->bottomInset();
    const double page = visible > 0 ? visible * 0.9 : 300;
    scrollBy(up ? -page : page);
}

void MessageListController::scrollBy(double dy) {
    if (!state_ || !state_->hasPosition()) return;
    // A larger offset shows older messages, so dy is subtracted. The upper bound is raised to
    // minExtent so the clamp range stays valid. Example: offset 100 and dy 40 give 60.
    const double next =
        std::clamp(state_->offset() - dy, state_->minExtent(), std::max(state_->minExtent(), state_->maxExtent()));
    if (next != state_->offset()) state_->jumpTo(next);
}
