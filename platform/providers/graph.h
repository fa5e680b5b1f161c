#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

// The untyped core of the provider container: nodes, dependency edges, listeners,
// change propagation and disposal. The typed front is in provider.h and container.h.

namespace prov {

class Ref;

// How long a provider's entry is kept.
enum class Lifetime {
    container,      // from first use to the end of the container
    whileListened,  // dropped as soon as nothing watches or listens to it
};

namespace detail {

class Graph;
class NodeBase;

// What every provider definition has; the compute function lives in the typed definition.
struct DefBase {
    QString name;
    Lifetime lifetime = Lifetime::container;
    virtual ~DefBase() = default;
};

enum class Mark { clean, check, dirty };

// The part of a watched value a dependent cares about.
class SelectorState {
public:
    virtual ~SelectorState() = default;
    // Re-selects from the changed node; true when the selected part differs from before.
    virtual bool update(NodeBase& from) = 0;
};

// `to` watches `from`.
struct Edge {
    NodeBase* from = nullptr;
    NodeBase* to = nullptr;
    std::unique_ptr<SelectorState> selector;
};

class ListenerBase : public std::enable_shared_from_this<ListenerBase> {
public:
    virtual ~ListenerBase() = default;
    // After `from` changed: the call to make, or an empty function when the listened part is the same.
    virtual std::function<void()> changed(NodeBase& from) = 0;

    bool active = true;
    NodeBase* node = nullptr;  // the node listened to; null once it is gone
};

// The state behind a Ref: valid while its computation is the node's current one.
struct RefState {
    Graph* graph = nullptr;
    NodeBase* node = nullptr;
    bool live = true;
};

class NodeBase : public std::enable_shared_from_this<NodeBase> {
public:
    NodeBase(Graph& graph, const DefBase& def) : graph(graph), name(def.name), lifetime(def.lifetime) {}
    virtual ~NodeBase() = default;
    NodeBase(const NodeBase&) = delete;
    NodeBase& operator=(const NodeBase&) = delete;

    // Runs the provider's function with the given ref; catches its failures into the node's state.
    // Returns true when the value the node exposes changed.
    virtual bool compute(Ref ref) = 0;
    // Stops what the current computation started (a subscription, a running call, a notifier).
    virtual void stopWork() {}
    // Lets go of the value at disposal.
    virtual void release() {}

    bool listened() const { return !dependents.empty() || !listeners.empty(); }

    Graph& graph;
    const QString name;
    const Lifetime lifetime;
    const void* identity = nullptr;  // the definition it was located by
    std::uint64_t order = 0;         // creation order in the container
    Mark mark = Mark::dirty;
    bool computing = false;
    bool disposed = false;
    std::uint64_t visit = 0;  // cycle search stamp

    std::vector<std::unique_ptr<Edge>> deps;                // what this computation watches
    std::vector<Edge*> dependents;                          // who watches this node
    std::vector<std::shared_ptr<ListenerBase>> listeners;   // who listens to this node
    std::vector<std::shared_ptr<ListenerBase>> ownListens;  // what this computation listens to
    std::vector<std::function<void()>> disposeHooks;
    std::shared_ptr<RefState> ref;
};

class Graph {
public:
    Graph() = default;
    ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // The node of a definition, created by `make` on first use (not computed yet).
    NodeBase& locate(const void* identity, const std::function<std::shared_ptr<NodeBase>()>& make);
    std::shared_ptr<const void> overrideOf(const void* identity) const;
    void addOverride(std::shared_ptr<const void> target, std::shared_ptr<const void> replacement, const QString& name);

    // Brings a node up to date with its dependencies (computes it when it is new or dirty).
    void refresh(NodeBase& node);
    // Throws CycleError when `from` is being computed, or (with `to`) when watching it would close a loop.
    void checkCycle(NodeBase& from, NodeBase* to = nullptr);
    void addEdge(NodeBase& from, NodeBase& to, std::unique_ptr<SelectorState> selector);
    void addListener(NodeBase& from, std::shared_ptr<ListenerBase> listener, NodeBase* owner);
    void removeListener(ListenerBase& listener);
    // The node's exposed value changed: dependents become dirty and listeners are called.
    void changed(NodeBase& node);

    // Work done between enter() and the outermost leave() settles at that leave():
    // dirty nodes are recomputed, listeners called, unwatched entries dropped.
    void enter() { ++depth_; }
    void leave();

    void dispose();
    bool isDisposed() const { return disposed_; }
    void requireLive() const;

private:
    void recompute(NodeBase& node);
    void endComputation(NodeBase& node);
    void teardown(NodeBase& node);
    void markDirty(NodeBase& node);
    void markCheck(NodeBase& node);
    void dropCandidate(NodeBase& node);
    void settle();
    bool reaches(NodeBase& from, NodeBase& target, std::vector<NodeBase*>& path);
    [[noreturn]] void throwCycle(const std::vector<NodeBase*>& chain);

    std::unordered_map<const void*, std::shared_ptr<NodeBase>> nodes_;
    std::map<std::uint64_t, NodeBase*> byOrder_;
    std::unordered_map<const void*, std::pair<std::shared_ptr<const void>, std::shared_ptr<const void>>> overrides_;
    std::set<std::uint64_t> pending_;
    std::deque<std::function<void()>> calls_;
    std::vector<std::uint64_t> drops_;
    std::vector<NodeBase*> computing_;
    std::uint64_t nextOrder_ = 0;
    std::uint64_t visitStamp_ = 0;
    int depth_ = 0;
    bool disposed_ = false;
};

// Keeps a graph in one batch for a scope.
class Batch {
public:
    explicit Batch(Graph& graph) : graph_(graph) { graph_.enter(); }
    ~Batch() { graph_.leave(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    Graph& graph_;
};

}  // namespace detail
}  // namespace prov
