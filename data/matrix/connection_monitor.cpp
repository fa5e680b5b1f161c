#include "data/matrix/connection_monitor.h"

struct ConnectionMonitor::State {
    Probe probe;
    ConnectionStatus status = ConnectionStatus::connecting;
    bool networkAvailable = true;
    bool disposed = false;
    bool probing = false;
    int generation = 0;  // a probe answer counts only if nothing happened since it started
    async::StreamController<ConnectionStatus> changes;

    void set(ConnectionStatus next) {
        if (disposed || next == status) return;
        status = next;
        changes.add(next);
    }
};

namespace {

QCoro::Task<void> probeOnce(std::shared_ptr<ConnectionMonitor::State> state) {
    const int generation = state->generation;
    bool answers = false;
    try {
        answers = co_await state->probe();
    } catch (...) {
        answers = false;
    }
    state->probing = false;
    if (state->disposed || generation != state->generation || !state->networkAvailable) co_return;
    state->set(answers ? ConnectionStatus::updating : ConnectionStatus::connecting);
}

}  // namespace

ConnectionMonitor::ConnectionMonitor(Probe probe) : state_(std::make_shared<State>()) {
    state_->probe = std::move(probe);
}

ConnectionMonitor::~ConnectionMonitor() {
    dispose();
}

ConnectionStatus ConnectionMonitor::status() const {
    return state_->status;
}
async::Stream<ConnectionStatus> ConnectionMonitor::changes() const {
    return state_->changes.stream();
}

void ConnectionMonitor::syncStarted(bool syncedBefore) {
    if (state_->disposed) return;
    if (!state_->networkAvailable) return state_->set(ConnectionStatus::waitingForNetwork);
    if (state_->status != ConnectionStatus::connected)
        state_->set(syncedBefore ? ConnectionStatus::updating : ConnectionStatus::connecting);
}

void ConnectionMonitor::syncAnswered() {
    ++state_->generation;
}

void ConnectionMonitor::syncSucceeded() {
    if (state_->disposed) return;
    ++state_->generation;
    state_->set(ConnectionStatus::connected);
}

void ConnectionMonitor::syncFailed() {
    if (state_->disposed) return;
    ++state_->generation;
    if (!state_->networkAvailable) return state_->set(ConnectionStatus::waitingForNetwork);
    state_->set(ConnectionStatus::connecting);
    if (state_->probe && !state_->probing) {
        state_->probing = true;
        probeOnce(state_);
    }
}

void ConnectionMonitor::setNetworkAvailable(bool available) {
    if (state_->disposed || state_->networkAvailable == available) return;
    state_->networkAvailable = available;
    ++state_->generation;
    state_->set(available ? ConnectionStatus::connecting : ConnectionStatus::waitingForNetwork);
}

void ConnectionMonitor::dispose() {
    if (state_->disposed) return;
    state_->disposed = true;
    state_->changes.close();
}
