/*
 * Implements the error type, the shared cancel state and the header lookup declared in the header.
 * Copies of a CancelToken share one State. cancel runs each registered watcher once and then drops
 * them all. watch after cancelling runs the callback at once and returns 0, which unwatch then
 * finds nothing for, since real ids start at 1.
 */
#include "platform/http/http_types.h"

#include <QMap>

namespace http {

HttpError::HttpError(FailureKind kind, QString detail, std::optional<Limit> limit)
    : std::runtime_error(detail.toStdString()), kind_(kind), detail_(std::move(detail)), limit_(limit) {}

struct CancelToken::State {
    bool cancelled = false;
    int nextId = 1;
    QMap<int, std::function<void()>> watchers;
};

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel() const {
    // A second cancel returns here, so no watcher runs twice.
    if (state_->cancelled) return;
    state_->cancelled = true;
    // A watcher may unwatch others; take them all first.
    const auto watchers = std::exchange(state_->watchers, {});
    for (const auto& w : watchers) w();
}

bool CancelToken::isCancelled() const {
    return state_->cancelled;
}

int CancelToken::watch(std::function<void()> onCancel) const {
    if (state_->cancelled) {
        onCancel();
        return 0;
    }
    const int id = state_->nextId++;
    state_->watchers.insert(id, std::move(onCancel));
    return id;
}

void CancelToken::unwatch(int id) const {
    state_->watchers.remove(id);
}

std::optional<QByteArray> Response::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

}  // namespace http
