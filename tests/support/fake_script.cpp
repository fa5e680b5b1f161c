/*
 * Filters the recorded call log and picks each call's outcome. An operation's queued outcomes are
 * consumed front first, then its standing outcome repeats, and otherwise an empty outcome gives
 * the empty result.
 */
#include "tests/support/fake_script.h"

namespace testsupport {

QList<FakeCall> FakeScript::callsOf(const QString& operation) const {
    QList<FakeCall> found;
    for (const auto& call : calls_)
        if (call.name == operation) found.append(call);
    return found;
}

QStringList FakeScript::callNames() const {
    QStringList names;
    for (const auto& call : calls_) names.append(call.name);
    return names;
}

FakeGate FakeScript::willHold(const QString& operation) {
    FakeGate gate;
    // No answer, only the gate's shared state, so the call waits at the gate and then gives the
    // empty result.
    queued_[operation].push_back(Outcome{nullptr, gate.state_});
    return gate;
}

FakeScript::Outcome FakeScript::take(const QString& operation) {
    if (auto it = queued_.find(operation); it != queued_.end() && !it->second.empty()) {
        Outcome next = std::move(it->second.front());
        it->second.pop_front();
        return next;
    }
    if (auto it = standing_.find(operation); it != standing_.end()) return it->second;
    return {};
}

}  // namespace testsupport
