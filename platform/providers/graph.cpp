/*
 * Keeps the provider graph: nodes found by identity and ordered by creation, dependency edges,
 * listeners, and the queues that batches settle. A change marks direct dependents dirty and their
 * further dependents check; when the outermost batch leaves, settle refreshes pending nodes in
 * creation order, runs queued listener calls and drops unlistened whileListened entries, looping
 * until all three queues are empty. Refresh recomputes a dirty node; a check node first refreshes
 * its dependencies and recomputes only when one really changed. Each recomputation first ends the
 * previous one: its edges, owned listens, work and dispose hooks go, and its old Ref stops
 * working.
 */
#include "platform/providers/graph.h"

#include "platform/providers/ref.h"

#include <QDebug>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace prov {

// A Ref whose computation has ended, or whose container is disposed, throws Disposed instead of
// touching the graph.
detail::Graph& Ref::graph() const {
    if (!state_->live || !state_->graph) throw Disposed("provider computation has ended");
    state_->graph->requireLive();
    return *state_->graph;
}

detail::NodeBase& Ref::self() const {
    graph();
    return *state_->node;
}

void Ref::onDispose(std::function<void()> hook) const {
    if (!hook) return;
    // A hook added after the computation ended runs at once, so it is never lost; the others run
    // when the computation ends.
    if (!state_->live || !state_->node) {
        hook();
        return;
    }
    state_->node->disposeHooks.push_back(std::move(hook));
}

namespace detail {

namespace {
// Hook and listener failures are logged and swallowed so one bad callback does not stop the rest
// of the batch.
void runGuarded(const std::function<void()>& f, const QString& what) {
    try {
        f();
    } catch (const std::exception& e) {
        qWarning().noquote() << what << "failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << what << "failed";
    }
}
}  // namespace

Graph::~Graph() {
    dispose();
}

void Graph::requireLive() const {
    if (disposed_) throw Disposed("provider container is disposed");
}

NodeBase& Graph::locate(const void* identity, const std::function<std::shared_ptr<NodeBase>()>& make) {
    requireLive();
    if (auto it = nodes_.find(identity); it != nodes_.end()) return *it->second;
    auto node = make();
    // Creation order decides refresh order (lowest first) and disposal order (highest first).
    node->order = nextOrder_++;
    node->identity = identity;
    // A new node starts dirty so its first refresh computes it.
    node->mark = Mark::dirty;
    NodeBase& ref = *node;
    byOrder_.emplace(ref.order, &ref);
    nodes_.emplace(identity, std::move(node));
    dropCandidate(ref);  // an entry only read, never listened to, goes at the end of the batch
    return ref;
}

std::shared_ptr<const void> Graph::overrideOf(const void* identity) const {
    auto it = overrides_.find(identity);
    return it == overrides_.end() ? nullptr : it->second.second;
}

void Graph::addOverride(std::shared_ptr<const void> target, std::shared_ptr<const void> replacement,
                        const QString& name) {
    const void* key = target.get();
    if (overrides_.contains(key)) throw std::invalid_argument(QString(name + u" is overridden twice"_s).toStdString());
    overrides_.emplace(key, std::pair(std::move(target), std::move(replacement)));
}

void Graph::refresh(NodeBase& node) {
    // A node already computing is left alone (checkCycle reports that case), as is a torn-down
    // one.
    if (node.computing || node.disposed) return;
    if (node.mark == Mark::check) {
        // Only a dependency that really changed makes this node dirty.
        for (std::size_t i = 0; i < node.deps.size() && node.mark == Mark::check; ++i) refresh(*node.deps[i]->from);
        // Example: A is check and depends on B then C; if refreshing B recomputes it and it
        // changed, A turns dirty, the loop stops and C is not refreshed.
        if (node.mark == Mark::check) node.mark = Mark::clean;
    }
    if (node.mark == Mark::dirty) recompute(node);
}

void Graph::recompute(NodeBase& node) {
    // The batch holds back settling until this computation has returned.
    Batch batch(*this);
    endComputation(node);
    node.mark = Mark::clean;
    // Each computation gets a fresh RefState, so a Ref kept from an earlier computation fails once
    // endComputation clears its live flag.
    node.ref = std::make_shared<RefState>(RefState{this, &node, true});
    node.computing = true;
    computing_.push_back(&node);
    // compute reports whether the value differs; only then are dependents and listeners told.
    const bool didChange = node.compute(Ref(node.ref));
    computing_.pop_back();
    node.computing = false;
    if (didChange) changed(node);
}

// Undoes what the node's current computation set up, so the next one starts from scratch.
void Graph::endComputation(NodeBase& node) {
    if (node.ref) node.ref->live = false;
    for (auto& edge : node.deps) {
        auto& list = edge->from->dependents;
        list.erase(std::remove(list.begin(), list.end(), edge.get()), list.end());
        // A dependency no longer read may now be droppable.
        dropCandidate(*edge->from);
    }
    node.deps.clear();
    auto listens = std::move(node.ownListens);
    node.ownListens.clear();
    for (auto& l : listens) removeListener(*l);
    node.stopWork();
    auto hooks = std::move(node.disposeHooks);
    node.disposeHooks.clear();
    // Hooks run newest first.
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) runGuarded(*it, node.name + u" dispose hook"_s);
}

// Two cases: from is already on the computing stack, or, with to given, from reaches to through
// its edges.
void Graph::checkCycle(NodeBase& from, NodeBase* to) {
    if (from.computing) {
        auto start = std::find(computing_.begin(), computing_.end(), &from);
        // Example: computing stack A, B, C and C reads A gives the chain A -> B -> C -> A.
        std::vector<NodeBase*> chain(start, computing_.end());
        chain.push_back(&from);
        throwCycle(chain);
    }
    if (!to) return;
    // `to` is being computed and its old edges are gone; if `from` still reaches it, watching closes a loop.
    std::vector<NodeBase*> path;
    // A new stamp marks every node unvisited without clearing them.
    ++visitStamp_;
    if (reaches(from, *to, path)) {
        std::vector<NodeBase*> chain{to};
        // path runs from to back to from; reversed after to, it reads to -> from -> ... -> to.
        chain.insert(chain.end(), path.rbegin(), path.rend());
        throwCycle(chain);
    }
}

bool Graph::reaches(NodeBase& from, NodeBase& target, std::vector<NodeBase*>& path) {
    if (from.visit == visitStamp_) return false;
    from.visit = visitStamp_;
    if (&from == &target) {
        path.push_back(&from);
        return true;
    }
    for (auto& edge : from.deps) {
        if (reaches(*edge->from, target, path)) {
            path.push_back(&from);
            return true;
        }
    }
    return false;
}

void Graph::throwCycle(const std::vector<NodeBase*>& chain) {
    QStringList names;
    for (auto* n : chain) names << n->name;
    throw CycleError(QString(u"provider cycle: "_s + names.join(u" -> "_s)).toStdString());
}

void Graph::addEdge(NodeBase& from, NodeBase& to, std::unique_ptr<SelectorState> selector) {
    // The dependent owns the edge through deps; the dependency keeps only a raw pointer in
    // dependents.
    auto edge = std::make_unique<Edge>(Edge{&from, &to, std::move(selector)});
    from.dependents.push_back(edge.get());
    to.deps.push_back(std::move(edge));
}

void Graph::addListener(NodeBase& from, std::shared_ptr<ListenerBase> listener, NodeBase* owner) {
    listener->node = &from;
    from.listeners.push_back(listener);
    // With an owner, the listen ends when the owner recomputes or is torn down.
    if (owner) owner->ownListens.push_back(std::move(listener));
}

void Graph::removeListener(ListenerBase& listener) {
    listener.active = false;
    // Clearing node first makes a second removal do nothing.
    NodeBase* node = std::exchange(listener.node, nullptr);
    if (!node) return;
    Batch batch(*this);
    auto& list = node->listeners;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& l) { return l.get() == &listener; }),
               list.end());
    dropCandidate(*node);
}

void Graph::changed(NodeBase& node) {
    Batch batch(*this);
    auto dependents = node.dependents;
    for (Edge* edge : dependents) {
        // A selected edge marks its dependent only when the selected part changed; listener calls
        // are queued and run later by settle.
        if (edge->selector && !edge->selector->update(node)) continue;
        markDirty(*edge->to);
    }
    auto listeners = node.listeners;
    for (auto& l : listeners) {
        if (!l->active) continue;
        if (auto call = l->changed(node)) calls_.push_back(std::move(call));
    }
}

void Graph::markDirty(NodeBase& node) {
    // Already dirty: its dependents were marked when it first became dirty.
    if (node.mark == Mark::dirty) return;
    const bool wasClean = node.mark == Mark::clean;
    node.mark = Mark::dirty;
    pending_.insert(node.order);
    // A node that was check already passed check to its dependents, so only a clean one does it
    // now.
    if (wasClean)
        for (Edge* edge : node.dependents) markCheck(*edge->to);
}

void Graph::markCheck(NodeBase& node) {
    if (node.mark != Mark::clean) return;
    node.mark = Mark::check;
    pending_.insert(node.order);
    for (Edge* edge : node.dependents) markCheck(*edge->to);
}

void Graph::dropCandidate(NodeBase& node) {
    // Queued only; settle checks again before dropping, since a listener may arrive meanwhile.
    if (node.lifetime == Lifetime::whileListened && !node.listened()) drops_.push_back(node.order);
}

void Graph::leave() {
    // Only the outermost batch settles, and a disposed graph never does.
    if (--depth_ == 0 && !disposed_) settle();
}

void Graph::settle() {
    // Raising depth keeps batches opened by refreshes or listener calls from settling recursively;
    // their work joins this loop.
    ++depth_;
    for (;;) {
        if (!pending_.empty()) {
            // Lowest creation order first; each step may add more pending nodes or calls, so the
            // loop starts over after every one.
            const auto order = *pending_.begin();
            pending_.erase(pending_.begin());
            if (auto it = byOrder_.find(order); it != byOrder_.end()) refresh(*it->second);
            continue;
        }
        if (!calls_.empty()) {
            auto call = std::move(calls_.front());
            calls_.pop_front();
            runGuarded(call, u"provider listener"_s);
            continue;
        }
        if (!drops_.empty()) {
            auto drops = std::move(drops_);
            drops_.clear();
            for (auto order : drops) {
                auto it = byOrder_.find(order);
                if (it == byOrder_.end()) continue;
                NodeBase& node = *it->second;
                // Skipped when a listener arrived since it was queued or it is being computed.
                if (node.listened() || node.computing) continue;
                teardown(node);
                byOrder_.erase(it);
                // Once erased, the same identity makes a new node on next use.
                nodes_.erase(node.identity);
            }
            continue;
        }
        break;
    }
    --depth_;
}

void Graph::teardown(NodeBase& node) {
    if (node.disposed) return;
    node.disposed = true;
    endComputation(node);
    // A later onDispose on this node's Ref then runs its hook at once.
    if (node.ref) node.ref->node = nullptr;
    auto listeners = std::move(node.listeners);
    node.listeners.clear();
    for (auto& l : listeners) {
        l->active = false;
        l->node = nullptr;
    }
    node.release();
}

void Graph::dispose() {
    if (disposed_) return;
    disposed_ = true;
    ++depth_;  // nothing settles while the nodes go
    for (auto it = byOrder_.rbegin(); it != byOrder_.rend(); ++it) teardown(*it->second);
    // Queued work is discarded, not run.
    pending_.clear();
    calls_.clear();
    drops_.clear();
    byOrder_.clear();
    nodes_.clear();
    --depth_;
}

}  // namespace detail
}  // namespace prov
